#pragma once

#include "query/api/settingentry.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace tessaly::zel::zelqueryapi {

/// Ids of the suite settings; their keys in the settings file follow each name. Id 8 is not used.
enum SettingId : int {
    SettingOperatingMode = 0,       ///< "operating_mode"
    SettingProxyMode = 1,           ///< "proxy_mode"
    SettingProxyServer = 2,         ///< "proxy_server" (may hold a password: never logged)
    SettingLcsPath = 3,             ///< "lcs_path"
    SettingInformationLevel = 4,    ///< "information_level": "low", "medium" or "high"
    SettingManifestDbSystemUrl = 5, ///< "manifestdb_system_url"
    SettingGitInsteadOf = 6,        ///< "git_insteadof"
    SettingEnabledEap = 7,          ///< "enabled_eap": feature id of the enabled early access pack
    SettingGlobalPath = 9,          ///< "global_path"
    SettingManifestLocPath = 10,    ///< "manifest_loc_path"
    SettingToolsPaths = 11,         ///< "tools_paths" (environment or default only)
    SettingSdkId = 12,              ///< "sdk_id"
    SettingSdkVersion = 13,         ///< "sdk_version"
    SettingGitSafeDirectory = 14,   ///< "git_safe_directory"
    SettingCheckEapOnAppLoad = 15,  ///< "check_eap_on_app_load"
    SettingCustomGitPath = 16,      ///< "custom_git_path"
};

/// The suite settings store, addressed by setting id.
class ISettings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ISettings() override = default;

    /// The current value; a null QVariant for an unknown id.
    virtual QVariant value(int id) = 0;
    /// A copy of the row after a refresh from the settings file; a default row for an unknown id.
    virtual SettingEntry entry(int id) = 0;
    /// Whether the table has the id.
    virtual bool contains(int id) const = 0;
    /// Sets the value and writes the settings file; true on success, also when the value is unchanged.
    virtual bool setValue(int id, const QVariant &value) = 0;
    /// Replaces the choices of a known setting; nothing is written.
    virtual void setChoices(int id, const QStringList &choices) = 0;
    virtual QStringList choices(int id) = 0;
    virtual SettingValueSource valueSource(int id) = 0;
    /// Copies of every row in ascending id order.
    virtual QList<SettingEntry> entries() const = 0;

signals:
    /// The settings file was modified by another writer.
    void settingsChanged();
};

} // namespace tessaly::zel::zelqueryapi
