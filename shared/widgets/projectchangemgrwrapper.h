#pragma once

#include "query/api/projectchangemgr.h"
#include "shared/widgets/envwrapper.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {
class AssetRequest;
class BspInstance;
class ProjectInfo;
} // namespace tessaly::zel::zelqueryapi

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::AssetRequest;
using zelqueryapi::BspImport;
using zelqueryapi::BspInstance;
using zelqueryapi::ProjectChangeMgr;
using zelqueryapi::ProjectInfo;

/// A Qt object in front of the change manager of one project: forwards its operations with the
/// environment's errors collected around each call and reported with the project's name, and
/// relays its signals (steps filtered by a level).
class ProjectChangeMgrWrapper : public QObject
{
    Q_OBJECT
    struct Private
    {
    };

public:
    using RequestPtr = std::shared_ptr<AssetRequest>;

    /// Empty for a null project or holder, or when making the manager raised an ERROR or FATAL
    /// entry; the environment's errors are appended to errors.
    static std::shared_ptr<ProjectChangeMgrWrapper> create(std::shared_ptr<const ProjectInfo> project, EnvHolder env,
                                                           int level, QueryAPIErrorList &errors);
    ProjectChangeMgrWrapper(Private, std::shared_ptr<ProjectChangeMgr> mgr, QString projectName, EnvHolder env,
                            int level);
    ~ProjectChangeMgrWrapper() override;

    bool addAsset(RequestPtr request, int value);
    bool addBspAsset(RequestPtr request, const QString &name, int value);
    bool updateAsset(RequestPtr request, int value);
    bool removeAsset(RequestPtr request, int value);
    bool changeActiveTarget(const QString &target, int value);
    void removeBsp(const QDir &bsp);
    bool renameBsp(std::shared_ptr<BspInstance> bsp, const QString &newName);
    bool importCustomBsp(const QDir &source, const QString &name);
    void addCustomBspImport(const QDir &source, const QString &name);
    bool refreshDependencies(int value);
    /// Reports no errors itself: they follow with commitDone.
    bool commit(bool wait, ZelCancelToken::ptr_t token);
    QStringList changeReport();
    QString activeTarget();
    QList<std::shared_ptr<BspInstance>> assetList();
    QList<RequestPtr> assetRequestsFlagSet();
    QList<RequestPtr> assetRequestsFlagClear();
    QList<BspImport> customBspImports();
    void setRequestOption(int value) { m_mgr->setRequestOption(value); }
    std::shared_ptr<ProjectChangeMgr> projectChangeMgr() const { return m_mgr; }
    const QString &projectName() const { return m_projectName; }

signals:
    void commitDone(bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startStep(QString step);
    void finishStep(QString step, bool success);
    void verboseOutput(QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void assetComplete(QString asset);
    void errorsOccurred(tessaly::zel::zelqueryapi::QueryAPIErrorList errors, QString projectName) const;

private:
    /// Empties the environment's errors, runs the call, then reports what it collected.
    template <typename Call>
    auto forward(Call call) -> decltype(call());
    void emitEnvErrors();

    std::shared_ptr<ProjectChangeMgr> m_mgr;
    QString m_projectName;
    EnvHolder m_env;
    int m_level;
};

} // namespace tessaly::zel::shared_toolkit
