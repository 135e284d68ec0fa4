#pragma once

#include "query/api/loadflags.h"
#include "toolkit/core/ikvappenvironment.h"
#include "toolkit/core/kverrorinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {
class AppInfo;
class AssetInstance;
class IOrvaneEnv;
class IToolDb;
class ManifestDb;
class ProjectInfo;
class QueryAPIErrorList;
class Version;
}

namespace velden::config_toolkit {

class IZelMemoryModel;
namespace devicedb {
class KvDcDevice;
} // namespace devicedb
using devicedb::KvDcDevice;
class KvZelEnv;

/// The fixed project id of usage analytics when the design has no project.
const QString &defaultAnalyticsProjectId();

/// The environment object of the running application (GUI or console), or null.
KvZelEnv *appZelEnv();
/// Its query environment, or null.
tessaly::zel::zelqueryapi::IOrvaneEnv *appQueryEnv();
/// The query environment's error list, or an empty list without one.
tessaly::zel::zelqueryapi::QueryAPIErrorList &appQueryErrors();
/// Loads data kinds of the query environment; false without one.
bool appLoadEnvironmentData(tessaly::zel::zelqueryapi::LoadFlags flags);
/// Loads data kinds synchronously with the user's input blocked, then logs the query
/// environment's errors whatever the outcome.
bool appLoadEnvironmentDataBlocked(tessaly::zel::zelqueryapi::LoadFlags flags);
/// The tools database, loaded on demand with input blocked; empty when it cannot be had.
std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> appToolDb();
/// The suite's tools folder (absolute path); the program's folder without a query environment.
/// An empty text means the query environment found none: never the current folder.
QString appToolsDirectory();
/// The cached memory model of the device for designs in the design file's folder.
std::shared_ptr<IZelMemoryModel> appMemoryModel(KvDcDevice *device, const QFileInfo &designFile);
void appClearMemoryModels();
/// The query environment's version; every part -1 without one.
tessaly::zel::zelqueryapi::Version appQueryEnvVersion();
std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDb> appManifestDb();
/// The design's project id, or the fixed one.
QString appAnalyticsProjectId();
// appToolExecutable and appToolFolder are toolkit/core's, answered through the registered
// environment (see kvenvironmentadapter.h).
KvResultOrError<QDir> appProgramFolder(const QString &programId);
std::optional<QFileInfo> appProxyToolFile();
tessaly::zel::zelqueryapi::QueryAPIErrorList appLoadProxySettings();
/// Starts a program of the tools database and relays its output through the environment object.
KvErrorInfo appRunProgram(const QString &programId, const QStringList &arguments);
QString appToolDisplayText(const QString &programId);
/// Absolute path of the folder that was current at start-up; empty without an application object.
QString appStartupDirectory();
void appSettingsMenuFlag(bool flag);

/// Stores the design path; leaving a design that lay in an application rebuilds the query
/// environment once.
void appSetDesignFolder(const QString &path);
/// The design's project: exact application folder first, then the case-insensitive folder
/// prefix of the design path, then the first project.
std::shared_ptr<tessaly::zel::zelqueryapi::ProjectInfo> findDesignProject(
    const std::shared_ptr<tessaly::zel::zelqueryapi::AppInfo> &app, const QString &designPath,
    const QString &applicationFolder);
/// The MPNs of the design's board-support package; empty when none is found.
QStringList appBspMpnList(const QString &path);
QList<std::shared_ptr<tessaly::zel::zelqueryapi::ProjectInfo>> appProjects();
/// The asset instances of the design's project; an empty list without environment, application or project.
KvResultOrError<QList<std::shared_ptr<tessaly::zel::zelqueryapi::AssetInstance>>> appProjectAssetInstances();
KvResultOrError<QStringList> appProjectComponents();
/// The code-generation licence templates of the design's assets, or of the libraries of the
/// path when no application is loaded; empty without an environment object.
QSet<QString> appCodegenLicenseTemplates(const QString &path);
/// Writes the sentinel file "kvcfg.timestamp" of the directory through the registered code
/// writer when the application is known; success without doing anything otherwise.
KvErrorInfo appWriteGeneratedFile(const QString &directory, const QStringList &lines, const QString &licenseSource);

} // namespace velden::config_toolkit
