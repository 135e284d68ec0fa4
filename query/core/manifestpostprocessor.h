#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;
class IOrvanePackDb;
class ManifestDb;
class ManifestGroup;

/// Splits a "techpack:" location (case-sensitive prefix): the pack name runs to the first "/",
/// the rest from that "/" on is the subpath (empty without "/"). False, nothing set, for any
/// other text.
bool parseTechpackUrl(const QString &url, QString &packName, QString &subpath);

/// Fits a freshly built manifest database to the machine and the application: pack locations,
/// local-file items in operating mode 3, the SDK filter and the early-access check. Reads
/// everything through the environment; used on the environment's thread.
class ManifestPostProcessor
{
public:
    explicit ManifestPostProcessor(IOrvaneEnv &env);

    /// resolvePackLocations for every group, in the database's order (first at the end of the
    /// manifest step).
    void resolveAllPackLocations();
    /// In operating mode 3, dropLocalFileItems for every group (after the git configuration
    /// of the manifest step); nothing in other modes.
    void dropAllLocalFileItems();
    /// Points a group's and its items' "techpack:" locations at the installed packs, or marks
    /// them unavailable; locations missing in an installed pack drop the group or item.
    void resolvePackLocations(const std::shared_ptr<ManifestGroup> &group);
    /// Removes the group's local-file items, and the group when none are left.
    void dropLocalFileItems(const std::shared_ptr<ManifestGroup> &group);
    /// Filters the manifest database by the SDK that the application's first project names.
    void filterManifestsByApplicationSdk();
    /// Filters the manifest database by the SDK that the settings name.
    void filterManifestsBySettingsSdk();
    /// False (with a fatal error) when the early access check applies and no asset of the
    /// application is content of the enabled early access pack.
    bool checkEarlyAccessPack();

private:
    std::shared_ptr<ManifestDb> manifestDb() const;
    std::shared_ptr<IOrvanePackDb> packDb() const;
    /// The pack folder followed by the subpath; empty when the subpath leads out of the folder.
    static QString locationInPack(const QString &packDirectory, const QString &subpath);
    void reportMissing(const char *text, const QString &groupName, const QString &path, const QString &packName);

    IOrvaneEnv &env;
};

} // namespace tessaly::zel::zelqueryapi
