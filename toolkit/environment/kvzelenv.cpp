/*
 * Creates, relays and tears down the query environment, and keeps the state that goes with it. The
 * constructor filters the command line and fills in any missing factory hooks. It then calls
 * initialize, which creates the environment unless the marker file suppresses it and wires each of
 * its signals to a private slot. Each slot logs the signal and re-emits it on this object. The
 * free functions reach the object through appZelEnv and skip their environment work when it is
 * null.
 */
#include "toolkit/environment/kvzelenv.h"

#include "query/api/iorvaneenv.h"
#include "query/core/orvaneenvfactory.h"
#include "shared/suitesettings.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/environment/ikvsettingsmenumanager.h"
#include "toolkit/environment/izelmemorymodel.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvlibraryinfo.h"
#include "toolkit/windows/kvcommandlineoptions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <optional>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

// Fills in empty hooks. Without create, both create hooks use createOrvaneEnv, the temporary one
// with SettingsWatch::Off. A supplied create without a createTemporary serves for both. destroy
// defaults to destroyOrvaneEnv.
KvOrvaneEnvFactory withDefaults(KvOrvaneEnvFactory factory)
{
    if (!factory.create) {
        factory.create = [](int reserved, int argc, char **argv, QueryAPIErrorList &errors) {
            return createOrvaneEnv(reserved, argc, argv, errors);
        };
        if (!factory.createTemporary) {
            factory.createTemporary = [](int reserved, int argc, char **argv, QueryAPIErrorList &errors) {
                return createOrvaneEnv(reserved, argc, argv, errors, SettingsWatch::Off);
            };
        }
    }
    if (!factory.createTemporary)
        factory.createTemporary = factory.create;
    if (!factory.destroy)
        factory.destroy = [](IOrvaneEnv *env) { destroyOrvaneEnv(env); };
    return factory;
}

} // namespace

// Keeps argv's pointers, dropping the library option and its value unless passLibraryOption is
// set. For an option named "library" the forms are "-l" and "--library", so argv {"prog",
// "--library", "/x", "in"} gives arguments {"prog", "in"} and argumentCount 2. Only exact matches
// are dropped, so "--library=/x" stays.
KvZelEnv::KvZelEnv(int argc, char **argv, bool passLibraryOption, KvOrvaneEnvFactory factory)
    : passLibraryOption(passLibraryOption), m_factory(withDefaults(std::move(factory)))
{
    QString shortForm;
    QString longForm;
    {
        const KvCommandLineOptions options(QString(), true, QDir::current());
        shortForm = tr("-%1").arg(options.libraryOptionName.left(1));
        longForm = tr("--%1").arg(options.libraryOptionName);
    }
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!passLibraryOption && (argument == shortForm || argument == longForm)) {
            ++i; // the option's value goes with it
            continue;
        }
        arguments.push_back(argv[i]);
        ++argumentCount;
    }
    initialize();
}

KvZelEnv::~KvZelEnv()
{
    releaseQueryEnv();
    memoryModels.clear();
    settingsMenuManager.reset();
}

// queryEnv is nulled before destroy runs, so a repeated call finds null and returns.
void KvZelEnv::releaseQueryEnv()
{
    if (!queryEnv)
        return;
    IOrvaneEnv *env = queryEnv;
    queryEnv = nullptr;
    m_factory.destroy(env);
}

// Climbs towards the root and stops at the first folder holding props.json; cdUp fails at the root
// and leaves found false. For /opt/k/bin/tool.exe with /opt/k/props.json, the answer is whether
// /opt/k/tool.config exists.
bool KvZelEnv::markerSuppressesQueryEnv(const QString &programFilePath)
{
    const QFileInfo program(programFilePath);
    QDir folder = program.absoluteDir();
    bool found = folder.exists(QStringLiteral("props.json"));
    while (!found && folder.cdUp())
        found = folder.exists(QStringLiteral("props.json"));
    return found && folder.exists(QStringLiteral("%1.config").arg(program.completeBaseName()));
}

// Starts from a clean slate: the models are dropped, any earlier environment is destroyed and the
// notice is allowed again. When the marker suppresses creation, queryEnv stays null and
// queryEnvFailure stays success.
void KvZelEnv::initialize()
{
    memoryModels.clear();
    releaseQueryEnv();
    earlyAccessNoticeShown = false;
    queryEnvFailure = KvErrorInfo::success();

    if (!markerSuppressesQueryEnv(QCoreApplication::applicationFilePath())) {
        QueryAPIErrorList creationErrors;
        queryEnv = m_factory.create(0, argumentCount, arguments.data(), creationErrors);
        // Creation errors are logged even on success; the failure is recorded only when no
        // environment came back.
        logQueryErrors(creationErrors);
        if (!queryEnv)
            queryEnvFailure = environmentCreationFailure(creationErrors);
        if (queryEnv) {
            connect(queryEnv, &IOrvaneEnv::dataReady, this, &KvZelEnv::emitDataReady);
            connect(queryEnv, &IOrvaneEnv::dataLoadError, this, &KvZelEnv::emitDataLoadError);
            connect(queryEnv, &IOrvaneEnv::streamStdout, this, &KvZelEnv::emitStreamStdout);
            connect(queryEnv, &IOrvaneEnv::streamStderr, this, &KvZelEnv::emitStreamStderr);
            connect(queryEnv, &IOrvaneEnv::startStep, this, &KvZelEnv::emitStartStep);
            connect(queryEnv, &IOrvaneEnv::finishStep, this, &KvZelEnv::emitFinishStep);
            connect(queryEnv, &IOrvaneEnv::verboseOutput, this, &KvZelEnv::emitVerboseOutput);
            connect(queryEnv, &IOrvaneEnv::statusMessage, this, &KvZelEnv::emitStatusMessage);
            connect(queryEnv, &IOrvaneEnv::superManifestCheck, this, &KvZelEnv::emitSuperManifestCheck);
        }
    }
    // Stale exactly when a design folder is stored; with none there is nothing to refresh.
    applicationInfoStale = !designFolder.isEmpty();
    errors.clear();
}

// dataReady is relayed first. The early-access notice is tried only for loads that include
// ZEL_PACKS, and at most once per initialisation. A lookup that throws is logged and leaves the
// flag unset, as does one that finds no notice, so a later load tries again.
void KvZelEnv::emitDataReady(LoadFlags flags)
{
    emit dataReady(flags, appQueryErrors());
    if (earlyAccessNoticeShown || !containsAll(flags, LoadFlags::ZEL_PACKS))
        return;
    std::optional<QueryAPIError> notice;
    try {
        notice = tessaly::zel::shared_toolkit::earlyAccessPackNotice(appQueryEnv());
    } catch (const std::exception &error) {
        qCDebug(lcLocal) << "Unexpected failure. " << error.what();
    }
    if (notice) {
        emit statusMessage(*notice);
        earlyAccessNoticeShown = true;
    }
}

void KvZelEnv::emitDataLoadError(QueryAPIErrorList list)
{
    logQueryErrors(list);
    emit dataLoadError(list);
}

void KvZelEnv::emitStreamStdout(QString msg)
{
    qCDebug(lcLocal) << msg;
    emit streamStdout(msg);
}

void KvZelEnv::emitStreamStderr(QString msg)
{
    qCDebug(lcLocal) << msg;
    emit streamStderr(msg);
}

void KvZelEnv::emitStartStep(int level, QString step)
{
    qCDebug(lcLocal) << level << tr(": started ") << step << Qt::endl;
    emit startStep(level, step);
}

void KvZelEnv::emitLevelZeroStartStep(QString step)
{
    emitStartStep(0, step);
}

void KvZelEnv::emitFinishStep(int level, QString step, bool success)
{
    qCDebug(lcLocal) << level << tr(": finished ") << step << (success ? tr(" succeeded") : tr(" failed")) << Qt::endl;
    emit finishStep(level, step, success);
}

void KvZelEnv::emitLevelZeroFinishStep(QString step, bool success)
{
    emitFinishStep(0, step, success);
}

void KvZelEnv::emitVerboseOutput(int level, QString step)
{
    qCDebug(lcLocal) << level << tr(": ") << step << Qt::endl;
    emit verboseOutput(level, step);
}

void KvZelEnv::emitDownloadComplete(QString asset, QString commit, QString dir, bool success)
{
    emit downloadComplete(errors, asset, commit, dir, success);
}

void KvZelEnv::emitRunnerFinished(std::shared_ptr<const Program>, bool success)
{
    emit runnerFinished(success);
}

// Program output shares streamStdout with the environment's own output, so listeners cannot tell
// the two sources apart.
void KvZelEnv::emitProgramStreamStdout(std::shared_ptr<const Program>, QString text)
{
    qCDebug(lcLocal) << text;
    emit streamStdout(text);
}

void KvZelEnv::emitProgramStreamStderr(std::shared_ptr<const Program>, QString text)
{
    qCDebug(lcLocal) << text;
    emit streamStderr(text);
}

void KvZelEnv::emitStatusMessage(QueryAPIError message)
{
    emit statusMessage(QueryAPIError(message));
}

// When the check reports unavailable, a status message is emitted before
// superManifestCheck(false).
void KvZelEnv::emitSuperManifestCheck(bool isAvailable)
{
    if (!isAvailable)
        emitStatusMessage(makeSuperManifestLoadError(false));
    emit superManifestCheck(isAvailable);
}

// The variable is read once, at the first call. Severity 1 is logged as debug, 3 as warning, 4 as
// critical, 5 as critical with a fatal-error preface, and any other value as info.
void logQueryErrors(const QueryAPIErrorList &list)
{
    static const bool fatalWarningsSet = qEnvironmentVariableIsSet("QT_FATAL_WARNINGS");
    static const QByteArray fatalWarnings = qgetenv("QT_FATAL_WARNINGS");
    for (const QueryAPIError &entry : list) {
        const QString text = QString::fromUtf8(entry.what());
        switch (entry.severity()) {
        case 1:
            qCDebug(lcLocal).noquote() << text;
            break;
        case 3:
            // QT_FATAL_WARNINGS makes Qt abort on a warning, so it is lifted for this one write
            // and then restored to its first-seen value.
            if (fatalWarningsSet)
                qunsetenv("QT_FATAL_WARNINGS");
            qCWarning(lcLocal).noquote() << text;
            if (fatalWarningsSet)
                qputenv("QT_FATAL_WARNINGS", fatalWarnings);
            break;
        case 4:
            qCCritical(lcLocal).noquote() << text;
            break;
        case 5:
            qCCritical(lcLocal).noquote()
                << QCoreApplication::translate("KvZelEnv",
                                               "A fatal internal error has occurred that cannot be recovered from. %1")
                       .arg(text);
            break;
        default:
            qCInfo(lcLocal).noquote() << text;
            break;
        }
    }
}

// A manager is built only when an environment object, its query environment and a maker all exist.
// The provider stays empty unless followEnvironment is set; then it reads env->queryEnv at each
// call, so it follows later reloads. The menu is shown only if it holds an action, whether added
// here or before.
void addSettingsMenu(QMenu *menu, QStatusBar *statusBar, const std::function<bool(int, QString &)> &,
                     const std::function<bool(OperatingMode)> &, const std::function<void()> &, bool followEnvironment,
                     const std::function<void()> &)
{
    KvZelEnv *env = appZelEnv();
    if (env && env->queryEnv && settingsMenuManagerMaker()) {
        env->settingsMenuManager = settingsMenuManagerMaker()();
        if (IKvSettingsMenuManager *manager = env->settingsMenuManager.get()) {
            IKvSettingsMenuManager::EnvironmentProvider provider;
            if (followEnvironment)
                provider = [env] { return env->queryEnv; };
            manager->addSettingsMenu(menu, statusBar, provider);
            QObject::connect(manager, &IKvSettingsMenuManager::settingsChanged, env, &KvZelEnv::settingsChanged);
            QObject::connect(manager, &IKvSettingsMenuManager::statusMessage, env, &KvZelEnv::statusMessage);
        }
    }
    if (menu)
        menu->menuAction()->setVisible(!menu->actions().isEmpty());
}

void appClearErrors()
{
    KvZelEnv *env = appZelEnv();
    if (!env)
        return;
    env->errors.clear();
    if (env->queryEnv)
        env->queryEnv->clearErrors();
}

void appForgetDesignFolder()
{
    KvZelEnv *env = appZelEnv();
    if (!env)
        return;
    // Computed before the folder is cleared, so a second call leaves the flag false.
    env->applicationInfoStale = !env->designFolder.isEmpty();
    env->designFolder.clear();
}

// The settings manager survives the reload and then refreshes its actions for the new environment.
void appReloadEnvironment()
{
    KvZelEnv *env = appZelEnv();
    if (!env)
        return;
    env->initialize();
    if (env->settingsMenuManager)
        env->settingsMenuManager->updateActionState();
}

} // namespace velden::config_toolkit
