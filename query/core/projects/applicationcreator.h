#pragma once

#include "query/api/iapplicationcreator.h"
#include "query/api/loadflags.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/sdkidentity.h"

#include <QDir>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {

class AppEnvironment;
class AppSource;
class BspSource;
class GitJobCmdMgr;
class IOrvaneEnv;
class Logger;
class ProjectChangeMgr;
class ZelCancelToken;
class ZelProjectInfo;

/// Creates an application from a template and a BSP: acquires the template into the new
/// folder, has the environment load it, then prepares each project in turn (fresh id, the
/// template's BSPs and libraries removed, the BSP applied, a commit). One creation at a time;
/// the end is one applicationCreated. Also reads the structure of an application folder.
class ApplicationCreator : public IApplicationCreator
{
    Q_OBJECT
public:
    /// 0 creating, 1 idle after a success, 2 idle before the first creation or after a failure.
    enum State : int { Creating = 0, Succeeded = 1, Idle = 2 };

    /// The logger, the error list and the environment outlive the creator. A null token is
    /// replaced by one of its own.
    ApplicationCreator(Logger &logger, QueryAPIErrorList &errors, IOrvaneEnv *env,
                       std::shared_ptr<GitJobCmdMgr> gitJobMgr, bool synchronous,
                       std::shared_ptr<ZelCancelToken> cancelToken, int fetchMode);
    ~ApplicationCreator() override;

    bool createApplication(const QDir &app, const QDir &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const std::optional<SdkIdentity> &sdk) override;
    /// Throws std::runtime_error when the environment's manifest data are not loaded.
    bool createApplication(const ItemPtr &app, const QDir &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const std::optional<SdkIdentity> &sdk) override;
    bool createApplication(const QDir &app, const ItemPtr &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const std::optional<SdkIdentity> &sdk) override;
    /// Throws std::runtime_error when the environment's manifest data are not loaded.
    bool createApplication(const ItemPtr &app, const ItemPtr &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const std::optional<SdkIdentity> &sdk) override;
    bool loadAppStructure(const QDir &directory) override;

    int state() const { return m_state; }
    const std::shared_ptr<ZelCancelToken> &cancelToken() const { return m_cancelToken; }

private slots:
    void appAcquired(bool success);
    void appLoaded(tessaly::zel::zelqueryapi::LoadFlags f);
    void appLoadError(tessaly::zel::zelqueryapi::QueryAPIErrorList errors);
    void commitDone(const QString &project, bool success);
    void appEnvDone();
    void appEnvError();

private:
    std::shared_ptr<AppSource> makeGitSource(const ItemPtr &item);
    bool startCreation(std::shared_ptr<AppSource> appSource, std::shared_ptr<BspSource> bspSource,
                       const QDir &target, const QString &appName, const std::optional<SdkIdentity> &sdk);
    void acquisitionFailed();
    void processNextProject();
    /// False (reported) when a folder the creation writes to leads out of the new application.
    bool writtenFoldersInside(const ZelProjectInfo &project, const QString &name);
    /// False (reported) when the project's removals failed or were refused.
    bool removeTemplateContent(ZelProjectInfo &project, const QString &name);
    /// Removes the folder only when it lies strictly inside the new application, also with the
    /// links of the folders above it resolved, and is not the project's own folder.
    bool removeInside(const QDir &directory, const QDir &projectDir);
    void projectFailed(const QString &name);
    void canceled();
    void completeCreation();
    void disconnectAll(QList<QMetaObject::Connection> &connections);
    void logText(int type, const QString &text);
    void reportStart(int level, const QString &text);
    void reportFinish(int level, const QString &text, bool success);
    void addError(const QString &text);

    QString m_appName;
    std::shared_ptr<AppSource> m_appSource;
    std::shared_ptr<BspSource> m_bspSource;
    QueryAPIErrorList *m_errors;
    Logger *m_logger;
    QDir m_appDir;
    QStringList m_pendingProjects;
    std::shared_ptr<ProjectChangeMgr> m_changeMgr;
    IOrvaneEnv *m_env;
    std::shared_ptr<GitJobCmdMgr> m_gitJobMgr;
    bool m_synchronous;
    std::shared_ptr<ZelCancelToken> m_cancelToken;
    std::shared_ptr<AppEnvironment> m_structureEnv;
    int m_fetchMode;
    int m_state = Idle;
    std::optional<SdkIdentity> m_sdkIdentity;
    /// Set by every failure of the running creation; its outcome alone decides success.
    bool m_failed = false;
    QList<QMetaObject::Connection> m_sourceConnections;
    QList<QMetaObject::Connection> m_envConnections;
    QList<QMetaObject::Connection> m_projectConnections;
};

} // namespace tessaly::zel::zelqueryapi
