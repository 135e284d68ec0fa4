/*
 * Keeps the wrappers behind the shared environment singleton and wires their signals to it.
 * replaceEnvironment makes the environment wrapper through the stored factory and
 * connectEnvironment forwards its signals to the ZelEnv; the two factory methods make application
 * creator wrappers and one change manager wrapper per project on the shared environment, connected
 * to ZelEnv slots as well. Project wrappers are held strongly, application creator wrappers only
 * weakly. releaseWrappers throws std::runtime_error while anyone else still holds one, and a
 * reload of application info and asset references drops the project wrappers when none is held
 * elsewhere.
 */
#include "shared/widgets/zelenvwrappers.h"

#include "query/api/iorvaneenv.h"
#include "query/api/isettings.h"
#include "shared/logginglevels.h"
#include "shared/widgets/appcreatorwrapper.h"
#include "shared/widgets/projectchangemgrwrapper.h"
#include "toolkit/core/logcategories.h"

#include <stdexcept>

namespace tessaly::zel::shared_toolkit {

ZelEnvWrappers::ZelEnvWrappers(EnvWrapper::EnvFactory factory) : m_factory(std::move(factory)) {}

ZelEnvWrappers::~ZelEnvWrappers()
{
    // The change manager wrappers keep environment handles: they go before the environment.
    m_projectWrappers.clear();
    m_envWrapper.reset();
}

void ZelEnvWrappers::releaseWrappers()
{
    // Project wrappers go first because they were made on the shared environment that the check
    // below counts; a throw at any step stops the later ones.
    ensureProjectChangeMgrWrappersReleased();
    ensureEnvReleased();
    ensureAppCreatorWrappersReleased();
}

void ZelEnvWrappers::ensureProjectChangeMgrWrappersReleased()
{
    for (const auto &entry : m_projectWrappers) {
        // The map holds one reference itself, so a count above one means a caller still keeps this
        // wrapper; the throw comes before the clear, leaving the map whole.
        if (entry.second.use_count() > 1)
            throw std::runtime_error("pcmw.use_count() > 1");
    }
    m_projectWrappers.clear();
}

void ZelEnvWrappers::ensureEnvReleased() const
{
    // Only checks: the wrapper is not reset here, so after a successful release the environment
    // stays in place.
    if (m_envWrapper.use_count() > 1 || (m_envWrapper && m_envWrapper->sharedEnvUseCount() > 1))
        throw std::runtime_error("env.use_count() > 1");
}

void ZelEnvWrappers::ensureAppCreatorWrappersReleased()
{
    for (const std::weak_ptr<AppCreatorWrapper> &wrapper : m_appCreatorWrappers) {
        // The list holds weak references only, so any live count means an owner outside this
        // class; only when every entry has expired is the list emptied.
        if (wrapper.use_count() > 0)
            throw std::runtime_error("acw.use_count() > 0");
    }
    m_appCreatorWrappers.clear();
}

void ZelEnvWrappers::replaceEnvironment(const ZelEnv &env, QueryAPIErrorList &errors)
{
    // The new environment is made while the old one still exists.
    std::shared_ptr<EnvWrapper> wrapper =
        EnvWrapper::create(env.defaultOperatingMode(), env.loggingLevel(), errors, m_factory);
    // If create failed and returned null, the old wrapper is still dropped and environment() then
    // returns nullptr.
    m_envWrapper = std::move(wrapper);
}

void ZelEnvWrappers::connectEnvironment(ZelEnv &env)
{
    EnvWrapper *wrapper = m_envWrapper.get();
    if (!wrapper)
        return;
    // A direct connection runs the lambda in the emitting thread at once; reportEnvErrors is read
    // at each emission, so errors are filtered while it is false, not queued.
    QObject::connect(
        wrapper, &EnvWrapper::errorsOccurred, wrapper,
        [&env](const QueryAPIErrorList &errors) {
            if (env.reportEnvErrors())
                env.addErrors(errors);
        },
        Qt::DirectConnection);
    // The lambda uses this, so it relies on the extension outliving the wrapper's dataReady
    // emissions; the env context ends the connection when env goes.
    QObject::connect(wrapper, &EnvWrapper::dataReady, &env, [this, &env](LoadFlags f) { onDataReady(env, f); });
    QObject::connect(wrapper, &EnvWrapper::dataLoadError, &env, &ZelEnv::envDataLoadError);
    QObject::connect(wrapper, &EnvWrapper::streamStdout, &env, &ZelEnv::envStreamStdout);
    QObject::connect(wrapper, &EnvWrapper::streamStderr, &env, &ZelEnv::envStreamStderr);
    QObject::connect(wrapper, &EnvWrapper::startStep, &env, &ZelEnv::envStartStep);
    QObject::connect(wrapper, &EnvWrapper::finishStep, &env, &ZelEnv::envFinishStep);
    QObject::connect(wrapper, &EnvWrapper::verboseOutput, &env, &ZelEnv::envVerboseOutput);
    QObject::connect(wrapper, &EnvWrapper::operatingModeChanged, &env, &ZelEnv::operatingModeChanged);
    QObject::connect(wrapper, &EnvWrapper::statusMessage, &env, &ZelEnv::statusMessage);
    // Settings changes are forwarded only when the environment and its settings object both exist
    // at connect time.
    IOrvaneEnv *environment = wrapper->env();
    if (environment) {
        if (const std::shared_ptr<zelqueryapi::ISettings> settings = environment->settings())
            QObject::connect(settings.get(), &zelqueryapi::ISettings::settingsChanged, &env, &ZelEnv::settingsChanged);
    }
}

void ZelEnvWrappers::onDataReady(ZelEnv &env, LoadFlags flags)
{
    // Only a reload carrying both APP_INFO and ASSET_REFS drops project wrappers; flags with
    // APP_INFO alone skip straight to envDataLoaded.
    if (zelqueryapi::containsAll(flags, LoadFlags::APP_INFO | LoadFlags::ASSET_REFS)) {
        // The reloaded projects get new wrappers on request; one still held keeps them all.
        try {
            ensureProjectChangeMgrWrappersReleased();
        } catch (const std::exception &e) {
            qCWarning(lcLocal, "The project change manager wrappers are kept after the reload: %s", e.what());
            env.addError(QueryAPIError(ERROR, QStringLiteral("A project change manager is still in use; the projects "
                                                             "keep their change managers (%1).")
                                                  .arg(QString::fromUtf8(e.what()))));
        }
    }
    // Reached on both paths, so the ZelEnv learns of the load even when the wrappers were kept.
    env.envDataLoaded(flags);
}

IOrvaneEnv *ZelEnvWrappers::environment() const
{
    return m_envWrapper ? m_envWrapper->env() : nullptr;
}

std::shared_ptr<AppCreatorWrapper> ZelEnvWrappers::createAppCreatorWrapper(ZelEnv &env, bool flag,
                                                                           ZelCancelToken::ptr_t token)
{
    // Without an environment nothing is made and no error is added.
    if (!m_envWrapper)
        return nullptr;
    QueryAPIErrorList errors;
    std::shared_ptr<AppCreatorWrapper> wrapper =
        AppCreatorWrapper::create(m_envWrapper->sharedEnv(), env.loggingLevel(), errors, flag, std::move(token));
    // Errors from create are reported even when it returned null.
    env.addErrors(errors);
    if (!wrapper)
        return nullptr;
    // Entries stay in the list, expired or not, until ensureAppCreatorWrappersReleased finds all
    // of them expired; the returned pointer is the only strong owner.
    m_appCreatorWrappers.push_back(wrapper);
    AppCreatorWrapper *w = wrapper.get();
    QObject::connect(
        w, &AppCreatorWrapper::errorsOccurred, w,
        [&env](const QueryAPIErrorList &errors, const std::optional<QString> &name) { env.addErrors(errors, name); },
        Qt::DirectConnection);
    QObject::connect(w, &AppCreatorWrapper::applicationCreated, &env, &ZelEnv::acApplicationCreated);
    QObject::connect(w, &AppCreatorWrapper::streamStdout, &env, &ZelEnv::acStreamStdout);
    QObject::connect(w, &AppCreatorWrapper::streamStderr, &env, &ZelEnv::acStreamStderr);
    QObject::connect(w, &AppCreatorWrapper::startStep, &env, &ZelEnv::acStartStep);
    QObject::connect(w, &AppCreatorWrapper::finishStep, &env, &ZelEnv::acFinishStep);
    QObject::connect(w, &AppCreatorWrapper::verboseOutput, &env, &ZelEnv::acVerboseOutput);
    QObject::connect(w, &AppCreatorWrapper::startingGitCommand, &env, &ZelEnv::acStartingGitCommand);
    QObject::connect(w, &AppCreatorWrapper::finishedGitCommand, &env, &ZelEnv::acFinishedGitCommand);
    QObject::connect(w, &AppCreatorWrapper::appStructureReady, &env, &ZelEnv::acAppStructureReady);
    return wrapper;
}

std::shared_ptr<ProjectChangeMgrWrapper>
ZelEnvWrappers::projectChangeMgrWrapper(ZelEnv &env, const std::shared_ptr<const ProjectInfo> &project)
{
    if (!project || !m_envWrapper)
        return nullptr;
    // The map compares the shared pointers, so lookup is by ProjectInfo object, not by contents:
    // two equal copies get separate wrappers.
    const auto found = m_projectWrappers.find(project);
    if (found != m_projectWrappers.end())
        return found->second;
    QueryAPIErrorList errors;
    std::shared_ptr<ProjectChangeMgrWrapper> wrapper =
        ProjectChangeMgrWrapper::create(project, m_envWrapper->sharedEnv(), env.loggingLevel(), errors);
    // Creation errors are tagged with the project name; a cached wrapper returned above adds none.
    env.addErrors(errors, ZelEnv::projectName(*project));
    if (!wrapper)
        return nullptr;
    ProjectChangeMgrWrapper *w = wrapper.get();
    QObject::connect(
        w, &ProjectChangeMgrWrapper::errorsOccurred, w,
        [&env](const QueryAPIErrorList &errors, const QString &name) { env.addErrors(errors, name); },
        Qt::DirectConnection);
    QObject::connect(w, &ProjectChangeMgrWrapper::commitDone, &env, &ZelEnv::pcmCommitDone);
    QObject::connect(w, &ProjectChangeMgrWrapper::standardOutReady, &env, &ZelEnv::pcmStandardOutReady);
    QObject::connect(w, &ProjectChangeMgrWrapper::standardErrorReady, &env, &ZelEnv::pcmStandardErrorReady);
    QObject::connect(w, &ProjectChangeMgrWrapper::startStep, &env, &ZelEnv::pcmStartStep);
    QObject::connect(w, &ProjectChangeMgrWrapper::finishStep, &env, &ZelEnv::pcmFinishStep);
    QObject::connect(w, &ProjectChangeMgrWrapper::verboseOutput, &env, &ZelEnv::pcmVerboseOutput);
    QObject::connect(w, &ProjectChangeMgrWrapper::startingGitCommand, &env, &ZelEnv::pcmStartingGitCommand);
    QObject::connect(w, &ProjectChangeMgrWrapper::finishedGitCommand, &env, &ZelEnv::pcmFinishedGitCommand);
    QObject::connect(w, &ProjectChangeMgrWrapper::assetComplete, &env, &ZelEnv::pcmAssetComplete);
    // Only a wrapper that was made is stored, so a failed create is tried again on the next
    // request.
    m_projectWrappers.emplace(project, wrapper);
    return wrapper;
}

void ZelEnvWrappers::checkSuperManifest()
{
    if (m_envWrapper)
        m_envWrapper->checkSuperManifest();
}

void installZelEnvWrappers(EnvWrapper::EnvFactory factory)
{
    ZelEnv::instance()->setExtension(std::make_unique<ZelEnvWrappers>(std::move(factory)));
}

} // namespace tessaly::zel::shared_toolkit
