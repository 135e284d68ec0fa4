/*
 * Builds the query environment through a factory or the library's default creator, then wraps it
 * in a Qt object that relays its load, output, step, status and super-manifest signals and
 * controls when it is destroyed. create must be used: it drops an environment that reports fatal
 * errors and only then passes the holder to the constructor, which wires the relays. loadData sets
 * the loading flag, and the dataReady and dataLoadError relays clear it. Mode and
 * information-level calls go straight to the held environment.
 */
#include "shared/widgets/envwrapper.h"

#include "query/api/iorvaneenv.h"
#include "query/api/isettings.h"
#include "query/core/orvaneenvfactory.h"
#include "shared/logginglevels.h"
#include "shared/suitesettings.h"
#include "shared/widgets/steprelay.h"

#include <QCoreApplication>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::ISettings;
using zelqueryapi::SettingOperatingMode;

namespace {
// Operating mode values as the environment reports them; isLocalContentMode compares only against
// the local value, so any other mode counts as not local.
constexpr int kLocalContent = 2;
constexpr int kOnlineContent = 1;
} // namespace

std::shared_ptr<EnvWrapper> EnvWrapper::create(bool defaultOperatingMode, int loggingLevel,
                                               QueryAPIErrorList &errors, const EnvFactory &factory)
{
    // The deleter is destroyOrvaneEnv, so on either early return below a created environment is
    // destroyed before create returns empty.
    std::unique_ptr<IOrvaneEnv, void (*)(IOrvaneEnv *)> env(factory ? factory() : zelqueryapi::createOrvaneEnv(0),
                                                            &zelqueryapi::destroyOrvaneEnv);
    if (!env) {
        errors.add(QueryAPIError(
            FATAL, QCoreApplication::translate("tessaly::zel::shared_toolkit::EnvWrapper",
                                               "Failed to load Orvane environment.")));
        return nullptr;
    }
    errors.addAll(env->errors());
    // Errors are copied into the caller's list before the fatal check, so the caller still sees
    // why creation failed.
    if (env->errors().countOfType(FATAL) > 0)
        return nullptr;
    // The environment's own operating mode after construction is 0; the other choice is 1.
    env->setGitCancelMode(defaultOperatingMode ? 0 : 1);
    errors.addAll(env->errors());
    // The unique_ptr moves into a shared holder. Other objects can share the handle, but only the
    // wrapper's destructor resets it.
    auto holder = std::make_shared<std::unique_ptr<IOrvaneEnv, void (*)(IOrvaneEnv *)>>(std::move(env));
    // Private is a private tag type. Only members such as create can name it, yet make_shared can
    // still reach the public constructor.
    return std::make_shared<EnvWrapper>(Private(), std::move(holder), loggingLevel);
}

EnvWrapper::EnvWrapper(Private, EnvHolder env, int loggingLevel) : m_env(std::move(env)), m_loggingLevel(loggingLevel)
{
    IOrvaneEnv *environment = rawEnv(m_env);
    // Each relay clears the loading flag before forwarding. Listeners of dataReady or
    // dataLoadError therefore already see isLoading false. The environment is fetched again
    // through the holder, which yields null once the wrapper has reset it.
    connect(environment, &IOrvaneEnv::dataReady, this, [this](LoadFlags f) {
        m_loading = false;
        if (IOrvaneEnv *current = rawEnv(m_env))
            emitErrorsIfAny(current->errors());
        emit dataReady(f);
    });
    connect(environment, &IOrvaneEnv::dataLoadError, this, [this](const QueryAPIErrorList &errors) {
        m_loading = false;
        emitErrorsIfAny(errors);
        emit dataLoadError(errors);
    });
    connect(environment, &IOrvaneEnv::streamStdout, this, &EnvWrapper::streamStdout);
    connect(environment, &IOrvaneEnv::streamStderr, this, &EnvWrapper::streamStderr);
    // Step signals go through relaySteps with the wrapper's logging level.
    relaySteps(environment, this, m_loggingLevel);
    connect(environment, &IOrvaneEnv::statusMessage, this, &EnvWrapper::statusMessage);
    connect(environment, &IOrvaneEnv::superManifestCheck, this, &EnvWrapper::superManifestCheck);
}

EnvWrapper::~EnvWrapper()
{
    // The environment ends with its wrapper; holder copies elsewhere see an empty pointer.
    if (m_env)
        const_cast<std::unique_ptr<IOrvaneEnv, void (*)(IOrvaneEnv *)> &>(*m_env).reset();
}

IOrvaneEnv *EnvWrapper::rawEnv(EnvHolder env)
{
    return env ? env->get() : nullptr;
}

// Errors are cleared first, so the relays report only this load's errors. The flag is set before
// the call, so a relay fired during the call leaves it false. The four branches pick the overload
// that matches which optionals are set.
bool EnvWrapper::loadData(LoadFlags &flags, const std::optional<QDir> &applicationDirectory,
                          const std::optional<ZelCancelToken::ptr_t> &token)
{
    IOrvaneEnv *environment = env();
    environment->clearErrors();
    m_loading = true;
    if (applicationDirectory && token)
        return environment->loadEnvironmentData(flags, *applicationDirectory, *token);
    if (applicationDirectory)
        return environment->loadEnvironmentData(flags, *applicationDirectory);
    if (token)
        return environment->loadEnvironmentData(flags, *token);
    return environment->loadEnvironmentData(flags);
}

bool EnvWrapper::isLocalContentMode() const
{
    return env()->operatingMode() == kLocalContent;
}

bool EnvWrapper::isModeSwitchable() const
{
    const std::shared_ptr<ISettings> settings = env()->settings();
    return settings && !settings->entry(SettingOperatingMode).readOnly();
}

// The mode is read before and after the change, so operatingModeChanged fires only on a real
// change. With persist, the setting stores "local" or "direct", and only when the environment has
// settings.
void EnvWrapper::setLocalContentMode(bool localContent, bool persist)
{
    const bool before = isLocalContentMode();
    env()->setOperatingMode(localContent ? kLocalContent : kOnlineContent);
    if (persist) {
        if (const std::shared_ptr<ISettings> settings = env()->settings())
            settings->setValue(SettingOperatingMode, localContent ? QStringLiteral("local") : QStringLiteral("direct"));
    }
    const bool after = isLocalContentMode();
    if (after != before)
        emit operatingModeChanged(after, isModeSwitchable());
}

int EnvWrapper::informationLevel() const
{
    return informationLevelText(*env());
}

void EnvWrapper::setInformationLevel(int level)
{
    shared_toolkit::setInformationLevel(*env(), level);
}

void EnvWrapper::checkSuperManifest()
{
    // Calling manifestDbLocMgr starts the check; the answer arrives through the superManifestCheck
    // relay.
    env()->manifestDbLocMgr();
}

void EnvWrapper::emitErrorsIfAny(const QueryAPIErrorList &errors)
{
    if (!errors.isEmpty())
        emit errorsOccurred(errors);
}

} // namespace tessaly::zel::shared_toolkit
