/*
 * Implements the bool property: values from variants, from raw unsigned numbers and as code text.
 * Raw writes assign the field directly, so unlike setFromVariant they emit no valueChanged.
 */
#include "toolkit/core/kvpropertybool.h"

namespace velden::config_toolkit {

KvPropertyBool::KvPropertyBool(QString id, QString name, bool value, QObject *parent)
    : KvPropertyImpl<bool>(std::move(id), std::move(name), value, parent)
{
}

bool KvPropertyBool::setFromVariant(const QVariant &value)
{
    if (!value.canConvert<bool>())
        return false;
    setValue(value.toBool());
    return true;
}

QVariant KvPropertyBool::value() const
{
    return QVariant(m_value);
}

QVariant KvPropertyBool::defaultValue() const
{
    return QVariant(m_default);
}

void KvPropertyBool::setRawValue(unsigned int raw)
{
    // Any nonzero raw value reads as true, e.g. 2 gives true, and rawValue then reports 1 for it.
    m_value = raw != 0;
}

unsigned int KvPropertyBool::rawValue() const
{
    return m_value ? 1u : 0u;
}

QString KvPropertyBool::codeText() const
{
    return QStringLiteral("%1%2").arg(m_codePrefix, m_value ? QLatin1String("ENABLE") : QLatin1String("DISABLE"));
}

} // namespace velden::config_toolkit
