/*
 * Implements the text property: any variant that converts to text is stored through setValue, the
 * text itself is its code text, and it has no raw form.
 */
#include "toolkit/core/kvpropertystring.h"

namespace velden::config_toolkit {

KvPropertyString::KvPropertyString(QString id, QString name, QString value, QObject *parent)
    : KvPropertyImpl<QString>(std::move(id), std::move(name), std::move(value), parent)
{
}

bool KvPropertyString::setFromVariant(const QVariant &value)
{
    if (value.canConvert<QString>()) {
        setValue(value.toString());
        return true;
    }
    // A null variant that cannot convert still clears the text and counts as accepted.
    if (value.isNull()) {
        setValue(QString());
        return true;
    }
    return false;
}

QVariant KvPropertyString::value() const
{
    return QVariant(m_value);
}

QVariant KvPropertyString::defaultValue() const
{
    return QVariant(m_default);
}

void KvPropertyString::setRawValue(unsigned int) {}

unsigned int KvPropertyString::rawValue() const
{
    return 0;
}

QString KvPropertyString::codeText() const
{
    return m_value;
}

} // namespace velden::config_toolkit
