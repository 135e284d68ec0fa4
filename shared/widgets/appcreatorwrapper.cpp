/*
 * Wraps an IApplicationCreator from the environment so that callers get Qt signals and per-call
 * error reports. create clears the environment's errors, asks it for a creator at the suite's
 * information level, and refuses when the environment then reports errors. Each synchronous call
 * goes through forward, which clears the errors, runs the call and emits errorsOccurred with the
 * application name. The creator's completion signals arrive in private slots. These report errors
 * again under the name stored by the last call, then pass the result on.
 */
#include "shared/widgets/appcreatorwrapper.h"

#include "query/api/iorvaneenv.h"
#include "shared/logginglevels.h"
#include "shared/suitesettings.h"
#include "shared/widgets/steprelay.h"

namespace tessaly::zel::shared_toolkit {

std::shared_ptr<AppCreatorWrapper> AppCreatorWrapper::create(EnvHolder env, int level, QueryAPIErrorList &errors,
                                                             bool wait, ZelCancelToken::ptr_t token)
{
    IOrvaneEnv *environment = EnvWrapper::rawEnv(env);
    // A null environment yields no wrapper and leaves errors untouched.
    if (!environment)
        return nullptr;
    // Cleared first so that only entries raised while making the creator are counted below.
    environment->clearErrors();
    const int informationLevel = informationLevelText(*environment);
    std::shared_ptr<IApplicationCreator> creator =
        environment->createApplicationCreator(wait, std::move(token), informationLevel);
    // The entries are appended to the caller's list even when the wrapper is refused.
    errors.addAll(environment->errors());
    if (environment->errors().errorCount() > 0 || !creator)
        return nullptr;
    // Private is a private tag type, so only members can name it; the public constructor it guards
    // is the one make_shared needs.
    return std::make_shared<AppCreatorWrapper>(Private(), std::move(creator), std::move(env), level);
}

AppCreatorWrapper::AppCreatorWrapper(Private, std::shared_ptr<IApplicationCreator> creator, EnvHolder env, int level)
    : m_creator(std::move(creator)), m_env(std::move(env)), m_level(level)
{
    IApplicationCreator *c = m_creator.get();
    // Qt removes these connections when either object is destroyed; m_creator keeps the creator
    // alive for as long as the wrapper.
    connect(c, &IApplicationCreator::applicationCreated, this, &AppCreatorWrapper::slot_applicationCreated);
    connect(c, &IApplicationCreator::streamStdout, this, &AppCreatorWrapper::streamStdout);
    connect(c, &IApplicationCreator::streamStderr, this, &AppCreatorWrapper::streamStderr);
    // The step and git command signals are relayed by the step relay helpers, which receive
    // m_level.
    relaySteps(c, this, m_level);
    relayGitCommands(c, this, m_level);
    connect(c, &IApplicationCreator::appStructureReady, this, &AppCreatorWrapper::slot_appStructureReady);
}

AppCreatorWrapper::~AppCreatorWrapper() = default;

template <typename Call>
bool AppCreatorWrapper::forward(const std::optional<QString> &name, Call call)
{
    if (IOrvaneEnv *environment = EnvWrapper::rawEnv(m_env))
        environment->clearErrors();
    // The call's result is returned unchanged; errors are reported whether it succeeded or not.
    const bool result = call();
    emitEnvErrors(name);
    return result;
}

void AppCreatorWrapper::emitEnvErrors(const std::optional<QString> &name)
{
    IOrvaneEnv *environment = EnvWrapper::rawEnv(m_env);
    // Nothing is emitted for an empty list, so listeners see errorsOccurred only when there is
    // something to report.
    if (environment && !environment->errors().isEmpty())
        emit errorsOccurred(environment->errors(), name);
}

bool AppCreatorWrapper::createApplication(const QDir &app, const QDir &bsp, const QDir &target,
                                          const QString &appName, const QString &bspName, const Sdk &sdk)
{
    // Stored before the call so that slot_applicationCreated can name the same application when
    // the creator finishes. The four overloads differ only in whether app and bsp are folders or
    // items.
    m_userAppName = appName;
    return forward(appName, [&] { return m_creator->createApplication(app, bsp, target, appName, bspName, sdk); });
}

bool AppCreatorWrapper::createApplication(const ItemPtr &app, const QDir &bsp, const QDir &target,
                                          const QString &appName, const QString &bspName, const Sdk &sdk)
{
    m_userAppName = appName;
    return forward(appName, [&] { return m_creator->createApplication(app, bsp, target, appName, bspName, sdk); });
}

bool AppCreatorWrapper::createApplication(const QDir &app, const ItemPtr &bsp, const QDir &target,
                                          const QString &appName, const QString &bspName, const Sdk &sdk)
{
    m_userAppName = appName;
    return forward(appName, [&] { return m_creator->createApplication(app, bsp, target, appName, bspName, sdk); });
}

bool AppCreatorWrapper::createApplication(const ItemPtr &app, const ItemPtr &bsp, const QDir &target,
                                          const QString &appName, const QString &bspName, const Sdk &sdk)
{
    m_userAppName = appName;
    return forward(appName, [&] { return m_creator->createApplication(app, bsp, target, appName, bspName, sdk); });
}

bool AppCreatorWrapper::loadAppStructure(const QString &directory, const std::optional<QString> &appName)
{
    // Kept apart from m_userAppName so that a structure load and an application creation each
    // report under their own name.
    m_structureAppName = appName;
    return forward(appName, [&] { return m_creator->loadAppStructure(QDir(directory)); });
}

void AppCreatorWrapper::slot_applicationCreated(bool success)
{
    // Errors are emitted before the result, so a listener that reacts to completion already has
    // them.
    emitEnvErrors(m_userAppName);
    emit applicationCreated(success);
}

void AppCreatorWrapper::slot_appStructureReady(bool success, AppStructure appStructure)
{
    // Same order as slot_applicationCreated: errors first, then the result.
    emitEnvErrors(m_structureAppName);
    emit appStructureReady(success, appStructure);
}

} // namespace tessaly::zel::shared_toolkit
