#pragma once

#include <QString>

namespace velden::config_hw::rpcapi {
class PersonalityTemplate;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

class ZelParamChoiceEntryView;

/// A personality template: its id ("name-version"), the back end's file and a display text
/// made of the back end's display name and the version of the id ("UART-2.1").
class KvPersonalityTemplate
{
public:
    KvPersonalityTemplate() = default;
    explicit KvPersonalityTemplate(const velden::config_hw::rpcapi::PersonalityTemplate &personalityTemplate);
    KvPersonalityTemplate(const QString &id, const QString &displayName, const QString &file);

    QString id() const { return m_id; }
    const QString &file() const { return m_file; }
    QString displayName() const { return m_displayName; }

    /// The template offered as an enabled choice without guidance or location.
    ZelParamChoiceEntryView toChoiceEntry() const;

    bool operator==(const KvPersonalityTemplate &other) const;
    bool operator!=(const KvPersonalityTemplate &other) const { return !(*this == other); }

private:
    QString m_id;
    QString m_file;
    QString m_displayName;
};

/// The name part of the template's id ("a-b" of "a-b-1.2"); empty when the id is no "name-version".
QString personalityNameFromId(const KvPersonalityTemplate &personalityTemplate);
/// The version part of the template's id in full form ("2.0" of "uart-2"); empty when unreadable.
QString personalityVersionFromId(const KvPersonalityTemplate &personalityTemplate);

} // namespace velden::config_toolkit
