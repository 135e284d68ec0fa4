#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tessaly::zel::zelqueryapi {

/// Where a setting's current value came from.
struct SettingValueSource
{
    enum Kind : int {
        Default = 0,      ///< origin empty
        SettingsFile = 1, ///< origin: the settings file's path
        Environment = 2,  ///< origin: the environment variable's name
    };

    int kind = Default;
    QString origin;

    bool operator==(const SettingValueSource &other) const
    {
        return kind == other.kind && origin == other.origin;
    }
    bool operator!=(const SettingValueSource &other) const { return !(*this == other); }
};

/// One row of the suite settings table: the setting's identity, its texts, the environment
/// variables that override it, and its current value with the place that value came from.
/// A default row has id 17, type 0, a null value and a default source.
class SettingEntry
{
public:
    SettingEntry() = default;
    /// The form every row of the settings store is built with: the value starts as the default text.
    SettingEntry(int id, int type, const QString &displayName, const QString &key, bool flag, const QString &note,
                 const QString &description, const QStringList &suggestedValues, const QString &defaultValue,
                 const QStringList &environmentVariables);
    SettingEntry(const QString &displayName, const QVariant &value, bool readOnly);
    SettingEntry(int id, int type, const QString &displayName, const QString &key, const QString &description,
                 const QString &defaultValue);

    int id() const { return m_id; }
    int type() const { return m_type; }
    QString key() const { return m_key; }
    const QString &displayName() const { return m_displayName; }
    const QString &defaultValue() const { return m_defaultValue; }
    const QStringList &suggestedValues() const { return m_suggestedValues; }
    const QString &description() const { return m_description; }
    const QStringList &environmentVariables() const { return m_environmentVariables; }
    const QString &note() const { return m_note; }
    bool readOnly() const { return m_readOnly; }
    bool flag() const { return m_flag; }
    const QVariant &value() const { return m_value; }
    const SettingValueSource &valueSource() const { return m_valueSource; }

    void setSuggestedValues(const QStringList &values) { m_suggestedValues = values; }
    /// Makes the row read-only for good.
    void setReadOnly() { m_readOnly = true; }

    /// Refused (false, nothing changed) on a read-only row unless forced.
    bool setValue(const QVariant &newValue, bool force);
    /// Stores the source first, also when the value is then refused.
    bool setValueFrom(const QVariant &newValue, const SettingValueSource &source, bool force);

private:
    int m_type = 0;
    int m_id = 17;
    QString m_displayName;
    QString m_key;
    QString m_defaultValue;
    QStringList m_suggestedValues;
    QString m_description;
    QStringList m_environmentVariables;
    QString m_note;
    bool m_readOnly = false;
    bool m_flag = false;
    QVariant m_value;
    SettingValueSource m_valueSource;
};

/// The name under which the shared toolkit reads a settings row.
using SettingDefinition = SettingEntry;

} // namespace tessaly::zel::zelqueryapi
