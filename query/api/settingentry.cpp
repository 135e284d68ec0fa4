/*
 * Builds setting rows and changes their current value. The constructors differ in which fields
 * they fill, the rest keeping the header's defaults, and the two forms that take a default text
 * start the value at it. Every value change passes through setValue, which a read-only row refuses
 * unless forced; setValueFrom records where the value came from before handing off to it.
 */
#include "query/api/settingentry.h"

namespace tessaly::zel::zelqueryapi {

SettingEntry::SettingEntry(int id, int type, const QString &displayName, const QString &key, bool flag,
                           const QString &note, const QString &description, const QStringList &suggestedValues,
                           const QString &defaultValue, const QStringList &environmentVariables)
    : m_type(type),
      m_id(id),
      m_displayName(displayName),
      m_key(key),
      m_defaultValue(defaultValue),
      m_suggestedValues(suggestedValues),
      m_description(description),
      m_environmentVariables(environmentVariables),
      m_note(note),
      m_flag(flag),
      m_value(defaultValue)
{
}

// A display row: id, type, key and texts keep their defaults, and the value is taken as given
// rather than from a default text.
SettingEntry::SettingEntry(const QString &displayName, const QVariant &value, bool readOnly)
    : m_displayName(displayName), m_readOnly(readOnly), m_value(value)
{
}

SettingEntry::SettingEntry(int id, int type, const QString &displayName, const QString &key,
                           const QString &description, const QString &defaultValue)
    : m_type(type),
      m_id(id),
      m_displayName(displayName),
      m_key(key),
      m_defaultValue(defaultValue),
      m_description(description),
      m_value(defaultValue)
{
}

bool SettingEntry::setValue(const QVariant &newValue, bool force)
{
    if (m_readOnly && !force)
        return false;
    m_value = newValue;
    return true;
}

bool SettingEntry::setValueFrom(const QVariant &newValue, const SettingValueSource &source, bool force)
{
    m_valueSource = source;
    return setValue(newValue, force);
}

} // namespace tessaly::zel::zelqueryapi
