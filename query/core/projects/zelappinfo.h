#pragma once

#include "query/api/appinfo.h"
#include "query/api/iapplicationcreator.h"
#include "query/core/apploader.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AppEnvironment;
class Logger;
class QueryAPIErrorList;
class ZelCancelToken;
class ZelProjectInfo;

/// A loaded application: its folder, structure, flow version, tools folder, build support and
/// one project per project data set.
class ZelAppInfo : public AppInfo
{
public:
    explicit ZelAppInfo(IOrvaneEnv *env);

    void addProject(const std::shared_ptr<ZelProjectInfo> &project);
    AppStructure structure() const { return m_structure; }
    void setStructure(AppStructure structure) { m_structure = structure; }
    void setFlowVersion(int version) { m_flowVersion = version; }
    void setToolsDir(const QString &dir) { m_toolsDir = dir; }
    void setBuildSupport(const QString &value) { m_buildSupport = value; }
    void setDir(const QDir &dir) { m_appDir = dir; }
    const QList<std::shared_ptr<ZelProjectInfo>> &zelProjects() const { return m_projectList; }
    /// The canonical folder names of the projects, in order (empty for a missing folder).
    QStringList projectNames() const;
    /// Rewrites the application's ".zelqueryapi" unless the cache is stale by the environment.
    bool writeCacheFile() const;
    IOrvaneEnv *environment() const { return m_env; }

    // AppInfo
    QDir directory() const override { return m_appDir; }
    QList<std::shared_ptr<ProjectInfo>> projects() const override;
    int dataKind() const override { return int(m_structure); }
    QString deviceDbDirectory() const override { return assetPaths().directory(); }
    /// The environment's device path overrides, else the libraries named by the projects'
    /// asset files and the application's device database. Empty, with an error entry, for an
    /// application without projects.
    AssetPathList assetPaths() const override;
    QList<QDir> projectDirectories() const override;
    QString toolsDirectory() const override { return m_toolsDir; }
    QString buildSupport() const override { return m_buildSupport; }
    int flowVersion() const override { return m_flowVersion; }
    /// The last project whose canonical folder name equals the name exactly.
    std::shared_ptr<ProjectInfo> findProject(const QString &name) const override;
    /// The change manager of the named project (made by the project).
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors,
                                                             IOrvaneEnv *environment,
                                                             const std::shared_ptr<ManifestDb> &manifestDb,
                                                             const std::shared_ptr<IToolDb> &toolDb,
                                                             const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                             const QString &projectName, int value) override;

private:
    IOrvaneEnv *m_env;
    AppStructure m_structure = AppStructure::None;
    int m_flowVersion = 0;
    QList<std::shared_ptr<ZelProjectInfo>> m_projectList;
    QDir m_appDir;
    QString m_toolsDir;
    QString m_buildSupport;
};

/// Loads the application of a folder: runs the application environment and, when its data is
/// ready, makes the application with one scanned project per data set.
class ZelAppLoader : public AppLoader
{
    Q_OBJECT
public:
    /// The overrides map belongs to the environment and outlives the loader.
    ZelAppLoader(Logger *logger, QueryAPIErrorList *errors, const QMap<QString, QString> *overrides, IOrvaneEnv *env,
                 const QDir &toolsDir, QObject *parent = nullptr);
    ~ZelAppLoader() override;

    /// False (reported) when the folder has no "Makefile" or "makefile", or the load cannot start.
    bool findMakefile(const QDir &appDir, bool cancellable, std::shared_ptr<ZelCancelToken> cancelToken);
    bool loaded() const { return m_loaded; }
    const std::shared_ptr<ZelAppInfo> &zelAppInfo() const { return m_appInfo; }
    AppEnvironment *appEnvironment() const { return m_appEnvironment.get(); }

    // AppLoader
    bool start(const QDir &applicationDirectory, bool cancellable, std::shared_ptr<IOrvaneEnv> environment,
               std::shared_ptr<ZelCancelToken> cancelToken) override;
    /// The application once it is loaded; empty before and after a failed load.
    std::shared_ptr<AppInfo> appInfo() const override;
    /// Milliseconds spent in make runs so far.
    qint64 makeMilliseconds() const override;

private:
    void createAppInfo();

    Logger *m_logger;
    QueryAPIErrorList *m_errors;
    const QMap<QString, QString> *m_overrides;
    IOrvaneEnv *m_env;
    std::unique_ptr<AppEnvironment> m_appEnvironment;
    std::shared_ptr<ZelAppInfo> m_appInfo;
    QDir m_toolsDir;
    bool m_loaded = false;
};

} // namespace tessaly::zel::zelqueryapi
