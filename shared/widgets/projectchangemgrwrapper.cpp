/*
 * Wraps one project's change manager in a Qt object. create builds the manager through the
 * environment held by an EnvHolder and fails if that step records an error. Every forwarded
 * operation then clears the environment's errors, runs the manager call and emits errorsOccurred
 * with the project name when entries remain. The manager's output and asset signals are relayed
 * unchanged, while steps and git commands pass through the relays with the level given at
 * construction. commit is the exception to this clear, call and report pattern: its errors are
 * emitted from the commitDone handler, just before commitDone itself.
 */
#include "shared/widgets/projectchangemgrwrapper.h"

#include "query/api/iorvaneenv.h"
#include "query/api/projectinfo.h"
#include "shared/logginglevels.h"
#include "shared/suitesettings.h"
#include "shared/widgets/steprelay.h"
#include "shared/zelenv.h"

#include <type_traits>

namespace tessaly::zel::shared_toolkit {

std::shared_ptr<ProjectChangeMgrWrapper> ProjectChangeMgrWrapper::create(std::shared_ptr<const ProjectInfo> project,
                                                                         EnvHolder env, int level,
                                                                         QueryAPIErrorList &errors)
{
    // A null project, or an environment that rawEnv cannot resolve, yields an empty pointer
    // without touching errors.
    IOrvaneEnv *environment = EnvWrapper::rawEnv(env);
    if (!project || !environment)
        return nullptr;
    // Clearing first makes the errors read below belong to this creation only, so older entries
    // neither fail it nor get appended again.
    environment->clearErrors();
    const int informationLevel = informationLevelText(*environment);
    // The environment's factory takes the project unqualified; it does not change it.
    std::shared_ptr<ProjectChangeMgr> mgr =
        environment->createProjectChangeMgr(std::const_pointer_cast<ProjectInfo>(project), informationLevel);
    // Everything the environment collected is appended even when creation succeeds, so lesser
    // entries reach the caller too; only a nonzero errorCount or a null manager makes the result
    // empty.
    errors.addAll(environment->errors());
    if (environment->errors().errorCount() > 0 || !mgr)
        return nullptr;
    // The project name is taken once here and attached to every later errorsOccurred signal.
    return std::make_shared<ProjectChangeMgrWrapper>(Private(), std::move(mgr), ZelEnv::projectName(*project),
                                                     std::move(env), level);
}

ProjectChangeMgrWrapper::ProjectChangeMgrWrapper(Private, std::shared_ptr<ProjectChangeMgr> mgr, QString projectName,
                                                 EnvHolder env, int level)
    : m_mgr(std::move(mgr)), m_projectName(std::move(projectName)), m_env(std::move(env)), m_level(level)
{
    ProjectChangeMgr *m = m_mgr.get();
    // Errors are emitted before commitDone so a listener reacting to the result already has them;
    // commit itself only clears them and leaves the reporting to this point.
    connect(m, &ProjectChangeMgr::commitDone, this, [this](bool success) {
        emitEnvErrors();
        emit commitDone(success);
    });
    connect(m, &ProjectChangeMgr::standardOutReady, this, &ProjectChangeMgrWrapper::standardOutReady);
    connect(m, &ProjectChangeMgr::standardErrorReady, this, &ProjectChangeMgrWrapper::standardErrorReady);
    // Steps and git commands go through the shared relays with this level, unlike the direct
    // connections around them.
    relaySteps(m, this, m_level);
    relayGitCommands(m, this, m_level);
    connect(m, &ProjectChangeMgr::assetComplete, this, &ProjectChangeMgrWrapper::assetComplete);
    // The manager gets the same level that the relays were given.
    m_mgr->setLevel(m_level);
}

ProjectChangeMgrWrapper::~ProjectChangeMgrWrapper() = default;

// Used by every forwarding method except commit. The if constexpr split is needed because a void
// result cannot be stored in result, so void calls report errors and return nothing. Errors are
// emitted after the call but before its value is returned, so directly connected errorsOccurred
// handlers run before the caller sees the result.
template <typename Call>
auto ProjectChangeMgrWrapper::forward(Call call) -> decltype(call())
{
    if (IOrvaneEnv *environment = EnvWrapper::rawEnv(m_env))
        environment->clearErrors();
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        emitEnvErrors();
    } else {
        auto result = call();
        emitEnvErrors();
        return result;
    }
}

void ProjectChangeMgrWrapper::emitEnvErrors()
{
    IOrvaneEnv *environment = EnvWrapper::rawEnv(m_env);
    // Nothing is emitted when the environment is gone or has no entries; otherwise every collected
    // entry is sent, whatever its severity.
    if (environment && !environment->errors().isEmpty())
        emit errorsOccurred(environment->errors(), m_projectName);
}

bool ProjectChangeMgrWrapper::addAsset(RequestPtr request, int value)
{
    // The lambda captures by reference and forward runs it exactly once, so request is moved only
    // once.
    return forward([&] { return m_mgr->addAsset(std::move(request), value); });
}

bool ProjectChangeMgrWrapper::addBspAsset(RequestPtr request, const QString &name, int value)
{
    return forward([&] { return m_mgr->addBspAsset(std::move(request), name, value); });
}

bool ProjectChangeMgrWrapper::updateAsset(RequestPtr request, int value)
{
    return forward([&] { return m_mgr->updateAsset(std::move(request), value); });
}

bool ProjectChangeMgrWrapper::removeAsset(RequestPtr request, int value)
{
    return forward([&] { return m_mgr->removeAsset(std::move(request), value); });
}

bool ProjectChangeMgrWrapper::changeActiveTarget(const QString &target, int value)
{
    return forward([&] { return m_mgr->changeActiveTarget(target, value); });
}

void ProjectChangeMgrWrapper::removeBsp(const QDir &bsp)
{
    forward([&] { m_mgr->removeBsp(bsp); });
}

bool ProjectChangeMgrWrapper::renameBsp(std::shared_ptr<BspInstance> bsp, const QString &newName)
{
    return forward([&] { return m_mgr->renameBsp(std::move(bsp), newName); });
}

bool ProjectChangeMgrWrapper::importCustomBsp(const QDir &source, const QString &name)
{
    return forward([&] { return m_mgr->importCustomBsp(source, name); });
}

void ProjectChangeMgrWrapper::addCustomBspImport(const QDir &source, const QString &name)
{
    forward([&] { m_mgr->addCustomBspImport(source, name); });
}

bool ProjectChangeMgrWrapper::refreshDependencies(int value)
{
    return forward([&] { return m_mgr->refreshDependencies(value); });
}

bool ProjectChangeMgrWrapper::commit(bool wait, ZelCancelToken::ptr_t token)
{
    // Errors are only cleared here; the errors of this commit are emitted by the commitDone
    // handler set up in the constructor.
    if (IOrvaneEnv *environment = EnvWrapper::rawEnv(m_env))
        environment->clearErrors();
    return m_mgr->commit(wait, std::move(token));
}

QStringList ProjectChangeMgrWrapper::changeReport()
{
    return forward([&] { return m_mgr->changeReport(); });
}

QString ProjectChangeMgrWrapper::activeTarget()
{
    return forward([&] { return m_mgr->activeTarget(); });
}

QList<std::shared_ptr<BspInstance>> ProjectChangeMgrWrapper::assetList()
{
    return forward([&] { return m_mgr->assetList(); });
}

QList<ProjectChangeMgrWrapper::RequestPtr> ProjectChangeMgrWrapper::assetRequestsFlagSet()
{
    return forward([&] { return m_mgr->assetRequests(0); });
}

QList<ProjectChangeMgrWrapper::RequestPtr> ProjectChangeMgrWrapper::assetRequestsFlagClear()
{
    return forward([&] { return m_mgr->assetRequests(1); });
}

QList<BspImport> ProjectChangeMgrWrapper::customBspImports()
{
    return forward([&] { return m_mgr->customBspImports(); });
}

} // namespace tessaly::zel::shared_toolkit
