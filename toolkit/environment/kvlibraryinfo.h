#pragma once

#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kverrorinfo.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {
class QueryAPIErrorList;
}

namespace velden::config_toolkit {

/// The device-support libraries of a design as the query environment reports them.
struct KvLibraryInfo
{
    /// The device database folder; empty when unknown.
    QString deviceDbDirectory;
    QStringList libraryDirectories;
    /// The library paths were given explicitly (command line or ZEL_DEVICE_LIBRARY_PATHS).
    bool pathsOverridden = false;
    /// Success, or code -1 with the query environment's error and fatal entries.
    KvErrorInfo error = KvErrorInfo::success();
};

/// Code -1 with the lines of every error and fatal entry, each entry's lines ended by a
/// line feed; success when there is no such entry.
KvErrorInfo fromQueryErrors(const tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);

/// Why making a query environment failed: fromQueryErrors of its errors, else a plain cause.
KvErrorInfo environmentCreationFailure(const tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);

/// The description files of the information's folders: "devicesupport.xml", else
/// "props.json"; each folder once.
QStringList libraryFilePaths(const KvLibraryInfo &info);

/// The libraries of a design, exported to ZEL_DEVICE_LIBRARY_PATHS for the back end; the
/// failure of noLibraryInfoError when no device database folder is known.
KvResultOrError<KvDeviceLibraries> appLoadLibraryInfo(const QString &designPath);
/// The device database folder for the stored design path; "Failed to obtain latest device-db."
KvResultOrError<QDir> obtainLatestDeviceDb();
/// The design's device database folder, with ZEL_DEVICE_LIBRARY_PATHS exported.
KvResultOrError<QString> appDeviceDbPath(const QString &designPath);
/// Hands a download of a commit of an asset to the global content manager.
void appDownloadAsset(const QString &asset, const QString &commit, const QString &destination, bool flag);
/// Reports a local copy as downloaded at once unless force is set; otherwise downloads it.
void appObtainAsset(const QString &asset, const QString &commit, bool flag, bool force);
/// Sets ZEL_DEVICE_LIBRARY_PATHS to the paths joined with ",".
void appExportLibraryPaths(const QStringList &paths);

/// "No 'device support library' information found." with the suggested solutions.
KvErrorInfo noLibraryInfoError(const QString &designPath);
/// The library hint paths of the design file's root element, resolved against its folder.
QStringList readLibraryHintPaths(const QString &designFile);
/// Help for entering library locations by hand.
QString libraryLocationsHelpText();

/// Whether an asset name or commit can name a folder below the content folder: not empty,
/// not "." or "..", no separator, not absolute.
bool isUsableAssetComponent(const QString &component);

} // namespace velden::config_toolkit
