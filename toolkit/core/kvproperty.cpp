/*
 * Holds the grid attributes shared by every property type and leaves the value itself to
 * subclasses.
 */
#include "toolkit/core/kvproperty.h"

namespace velden::config_toolkit {

KvProperty::KvProperty(QString id, QString name, QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_name(std::move(name)), m_status(KvErrorInfo::success())
{
}

KvProperty::~KvProperty() = default;

QString KvProperty::valueText() const
{
    // Both text forms come from QVariant::toString of the subclass's value, so a value it cannot
    // convert gives empty text.
    return value().toString();
}

void KvProperty::resetToDefault() {}

QString KvProperty::defaultText() const
{
    return defaultValue().toString();
}

void KvProperty::clearStatus()
{
    m_status = KvErrorInfo::success();
}

void KvProperty::assign(const KvProperty &other)
{
    m_readOnlyText = other.m_readOnlyText;
    m_visible = other.m_visible;
    m_editable = other.m_editable;
    m_choices = other.m_choices;
    m_selectedChoices = other.m_selectedChoices;
    m_thirdFlag = other.m_thirdFlag;
    m_fourthFlag = other.m_fourthFlag;
    m_description = other.m_description;
    // The attributes are already copied when copyFrom runs, so a std::bad_cast from a mismatched
    // type leaves them changed.
    copyFrom(other);
}

} // namespace velden::config_toolkit
