/*
 * Creates a new application from an application source and a BSP source, then reads its structure.
 * startCreation acquires the source into the target's appName folder, and the source's appAcquired
 * signal leads to reloading the environment on that folder. For each project of the loaded
 * application, processNextProject strips template content, drops TARGET_ asset requests, applies
 * the BSP source and commits, and each commitDone moves on to the next project. completeCreation
 * ends every path once, emitting applicationCreated. m_state guards each slot against late
 * signals, and each step's connections are kept in their own list so they can be cut as a group.
 * loadAppStructure separately runs an AppEnvironment load and answers with appStructureReady.
 */
#include "query/core/projects/applicationcreator.h"

#include "query/api/iorvaneenv.h"
#include "query/api/projectchangemgr.h"
#include "query/api/queryapierror.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/content/assetmgr.h"
#include "query/core/contentpaths.h"
#include "query/core/logger.h"
#include "query/core/projects/appenvironment.h"
#include "query/core/projects/appsources.h"
#include "query/core/projects/zelappinfo.h"
#include "query/core/projects/zelprojectchangemgr.h"
#include "query/core/projects/zelprojectinfo.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvfoldertree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

// The level given to every QueryAPIError that addError records.
constexpr int kError = 4;
const QString kTargetPrefix = QStringLiteral("TARGET_");

// Every user-visible text goes through here under the "ApplicationCreator" context, and its %1
// placeholders are filled by arg afterwards.
QString message(const char *text)
{
    return QCoreApplication::translate("ApplicationCreator", text);
}

/// Drops the object once control is back in the event loop: its signal may still be running.
template <typename T>
void releaseLater(QObject *context, std::shared_ptr<T> &object)
{
    // An empty pointer has nothing to release and starts no timer.
    if (!object)
        return;
    // The moved capture holds the object's reference, so it lives until the zero-delay timer runs
    // and the lambda is destroyed.
    QTimer::singleShot(0, context, [released = std::move(object)]() {});
    object.reset();
}

/// True when the cleaned path lies strictly below the cleaned base path.
bool liesStrictlyInside(const QString &path, const QString &base)
{
    // The separator appended to the base makes base "/w/app" accept "/w/app/p" but reject "/w/app"
    // itself and the sibling "/w/apple".
    const QString cleanBase = QDir::cleanPath(base);
    return QDir::cleanPath(path).startsWith(cleanBase + QLatin1Char('/'));
}

} // namespace

// A null cancel token is replaced by a fresh one, so m_cancelToken is never null; fetchMode is
// passed on to git sources and project change managers.
ApplicationCreator::ApplicationCreator(Logger &logger, QueryAPIErrorList &errors, IOrvaneEnv *env,
                                       std::shared_ptr<GitJobCmdMgr> gitJobMgr, bool synchronous,
                                       std::shared_ptr<ZelCancelToken> cancelToken, int fetchMode)
    : m_errors(&errors), m_logger(&logger), m_env(env), m_gitJobMgr(std::move(gitJobMgr)),
      m_synchronous(synchronous),
      m_cancelToken(cancelToken ? std::move(cancelToken) : std::make_shared<ZelCancelToken>()),
      m_fetchMode(fetchMode)
{
    // Queued: a cancel from inside a step's signal must not end the creation under it.
    connect(m_cancelToken.get(), &ZelCancelToken::canceled, this, &ApplicationCreator::canceled,
            Qt::QueuedConnection);
}

// Cuts the connections of whichever step was still running, so none of its slots reaches this
// object while it is being destroyed.
ApplicationCreator::~ApplicationCreator()
{
    disconnectAll(m_sourceConnections);
    disconnectAll(m_envConnections);
    disconnectAll(m_projectConnections);
}

// Creation requests

bool ApplicationCreator::createApplication(const QDir &app, const QDir &bsp, const QDir &target,
                                           const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdk)
{
    // While a creation runs no new sources are built; startCreation receives nulls and refuses
    // with an error before it uses them. The same holds for the other three overloads.
    if (m_state == Creating)
        return startCreation(nullptr, nullptr, target, appName, sdk);
    return startCreation(std::make_shared<AppSourceFolder>(m_errors, app),
                         std::make_shared<BspSourceFolder>(m_errors, bsp, bspName), target, appName, sdk);
}

bool ApplicationCreator::createApplication(const ItemPtr &app, const QDir &bsp, const QDir &target,
                                           const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdk)
{
    if (m_state == Creating)
        return startCreation(nullptr, nullptr, target, appName, sdk);
    return startCreation(makeGitSource(app), std::make_shared<BspSourceFolder>(m_errors, bsp, bspName), target,
                         appName, sdk);
}

bool ApplicationCreator::createApplication(const QDir &app, const ItemPtr &bsp, const QDir &target,
                                           const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdk)
{
    if (m_state == Creating)
        return startCreation(nullptr, nullptr, target, appName, sdk);
    return startCreation(std::make_shared<AppSourceFolder>(m_errors, app),
                         std::make_shared<BspSourceGit>(m_errors, bsp, bspName), target, appName, sdk);
}

bool ApplicationCreator::createApplication(const ItemPtr &app, const ItemPtr &bsp, const QDir &target,
                                           const QString &appName, const QString &bspName,
                                           const std::optional<SdkIdentity> &sdk)
{
    if (m_state == Creating)
        return startCreation(nullptr, nullptr, target, appName, sdk);
    return startCreation(makeGitSource(app), std::make_shared<BspSourceGit>(m_errors, bsp, bspName), target, appName,
                         sdk);
}

// The fetcher is built from the environment's manifest data, the shared git job manager, the
// offline content path and the global content path of the environment's settings.
std::shared_ptr<AppSource> ApplicationCreator::makeGitSource(const ItemPtr &item)
{
    // Raises the environment's error when the manifest data are not loaded.
    const std::shared_ptr<ManifestDb> db = m_env->manifestDb();
    const std::shared_ptr<ISettings> settings = m_env->settings();
    auto fetcher = std::make_shared<AssetMgr>(*m_logger, *m_errors, db, m_gitJobMgr, QString(), QString(), QString(),
                                              lcsOfflinePath(), globalContentPath(settings));
    fetcher->setLogLevel(m_env->assetMgrLevel());
    return std::make_shared<AppSourceGit>(m_errors, item, std::move(fetcher), m_fetchMode, settings);
}

// Returns whether acquisition started when asynchronous; when synchronous it blocks in a local
// event loop until applicationCreated and returns whether the creation succeeded.
bool ApplicationCreator::startCreation(std::shared_ptr<AppSource> appSource, std::shared_ptr<BspSource> bspSource,
                                       const QDir &target, const QString &appName,
                                       const std::optional<SdkIdentity> &sdk)
{
    if (m_state == Creating) {
        addError(message("Unable to create application because an application is already being created"));
        return false;
    }
    m_appName = appName;
    // For example, target "/w" and appName "demo" give the application folder "/w/demo".
    m_appDir = QDir(target.absoluteFilePath(appName));
    m_sdkIdentity = sdk;
    m_appSource = std::move(appSource);
    m_bspSource = std::move(bspSource);
    // Clears the project queue and failure flag left by an earlier creation.
    m_pendingProjects.clear();
    m_failed = false;

    const QString appPath = m_appDir.absolutePath();
    reportStart(0, message("Starting application creation for '%1'.").arg(appPath));
    logText(shared_toolkit::DEBUG,
            message("ApplicationCreator: creating application\n")
                + message("                  : BSP '%1'\n").arg(m_bspSource->description())
                + message("                  : application template '%1'\n").arg(m_appSource->description())
                + message("                  : appName '%1'\n").arg(appName)
                + message("                  : targetDir %1\n").arg(target.absolutePath()));
    reportStart(1, message("Acquiring the application source '%1'.").arg(m_appSource->description()));

    AppSource *source = m_appSource.get();
    // Kept in m_sourceConnections so acquisitionFailed, appAcquired and canceled can cut them
    // together.
    m_sourceConnections << connect(source, &AppSource::appAcquired, this, &ApplicationCreator::appAcquired)
                        << connect(source, &AppSource::streamStdout, this, &IApplicationCreator::streamStdout)
                        << connect(source, &AppSource::streamStderr, this, &IApplicationCreator::streamStderr);

    // Set before acquire: the source may emit appAcquired inside acquire, and appAcquired ignores
    // any signal that arrives while the state is not Creating.
    m_state = Creating;
    QEventLoop loop;
    // Queued, so the quit is delivered by the loop itself once the emitting code has returned,
    // even if the signal comes before exec starts.
    connect(this, &IApplicationCreator::applicationCreated, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    // The source may end the creation (and be released) before acquire returns.
    const std::shared_ptr<AppSource> keep = m_appSource;
    bool result = keep->acquire(m_appDir, m_cancelToken);
    // A refusal that did not end the creation itself is finished here as a failure; when the state
    // has already left Creating, completeCreation has already run.
    if (!result && m_state == Creating)
        acquisitionFailed();
    if (result && m_synchronous) {
        // The waiting form answers the creation's outcome, also when it ended inside acquire.
        if (m_state == Creating)
            loop.exec();
        // completeCreation leaves Succeeded on success and Idle on failure.
        result = m_state == Succeeded;
    }
    return result;
}

// The creation's steps

void ApplicationCreator::acquisitionFailed()
{
    // Shared end of a failed acquisition, a failed release of the old application and a refused
    // environment load: all three end the creation as failed.
    disconnectAll(m_sourceConnections);
    logText(shared_toolkit::ERROR, QStringLiteral("ApplicationCreator: app not acquired - failed"));
    reportFinish(1, message("Application acquisition failed."), false);
    m_failed = true;
    completeCreation();
}

void ApplicationCreator::appAcquired(bool success)
{
    if (m_state != Creating)
        return;
    disconnectAll(m_sourceConnections);
    if (!success) {
        acquisitionFailed();
        return;
    }
    reportFinish(1, message("Acquired application source successfully."), true);
    const QString appPath = m_appDir.absolutePath();
    // The environment must drop the application it holds before the new folder is loaded into it;
    // if it cannot, the creation ends as failed.
    if (!m_env->releaseApplication()) {
        addError(message("ApplicationCreator: Unable to flush the application information. ")
                 + message("Application Directory: %1.").arg(appPath));
        acquisitionFailed();
        return;
    }
    reportStart(1, message("Loading the application."));
    // Connected before loadEnvironmentData, since the load may signal before it returns.
    m_envConnections << connect(m_env, &IOrvaneEnv::dataReady, this, &ApplicationCreator::appLoaded)
                     << connect(m_env, &IOrvaneEnv::dataLoadError, this, &ApplicationCreator::appLoadError);
    if (!m_env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::APP_INFO_SPECIAL, m_appDir, m_cancelToken)) {
        // A refused load may already have reported its error and ended the creation.
        if (m_state != Creating)
            return;
        disconnectAll(m_envConnections);
        addError(message("ApplicationCreator: Unable to load the application information. ")
                 + message("Application Directory: %1.").arg(appPath));
        acquisitionFailed();
    }
}

void ApplicationCreator::appLoadError(QueryAPIErrorList)
{
    if (m_state != Creating)
        return;
    logText(shared_toolkit::ERROR, QStringLiteral("ApplicationCreator: environment data load failed"));
    disconnectAll(m_envConnections);
    reportFinish(1, message("Application load failed."), false);
    m_failed = true;
    completeCreation();
}

// appInfo may throw; its message is then recorded, and a missing application or one that is not a
// ZelAppInfo ends the creation as failed.
void ApplicationCreator::appLoaded(LoadFlags)
{
    if (m_state != Creating)
        return;
    reportFinish(1, message("Loaded the application successfully."), true);
    disconnectAll(m_envConnections);
    std::shared_ptr<ZelAppInfo> app;
    try {
        app = std::dynamic_pointer_cast<ZelAppInfo>(m_env->appInfo());
    } catch (const std::exception &e) {
        addError(e.what());
    }
    if (!app) {
        m_failed = true;
        reportFinish(1, message("Application load failed."), false);
        completeCreation();
        return;
    }
    // Projects are handled one at a time in this order; each commitDone starts the next one.
    m_pendingProjects = app->projectNames();
    processNextProject();
}

// Example with application "/w/app" and project "/w/app/p": "/w/app/p/bsps" is removed, while
// "/w/app", "/w/app/p" and any folder whose parent resolves outside "/w/app" through a link are
// refused with an error.
bool ApplicationCreator::removeInside(const QDir &directory, const QDir &projectDir)
{
    const QString path = QDir::cleanPath(directory.absolutePath());
    // The folder itself may be a link (it goes as a link), the folder it is in must not lead out.
    if (!liesStrictlyInside(path, m_appDir.absolutePath())
        || path == QDir::cleanPath(projectDir.absolutePath())
        || !velden::config_toolkit::pathResolvesInside(QFileInfo(path).absolutePath(), m_appDir.absolutePath())) {
        addError(message("Refusing to remove '%1': it does not lie inside the new application '%2'.")
                     .arg(path, m_appDir.absolutePath()));
        return false;
    }
    const velden::config_toolkit::KvErrorInfo removed = velden::config_toolkit::removeFolderTree(path);
    if (removed.isError()) {
        addError(message("Failed to remove '%1': %2").arg(directory.path(), removed.message()));
        return false;
    }
    return true;
}

// Checks all five folders and reports every offending one, not just the first.
bool ApplicationCreator::writtenFoldersInside(const ZelProjectInfo &project, const QString &name)
{
    const QString appPath = m_appDir.absolutePath();
    bool inside = true;
    // A template may carry links: what the creation writes or removes must stay in the new
    // application once they are resolved.
    for (const QDir &folder : {project.directory(), project.bspsRoot(), project.libsDir(), project.depsDir(),
                               project.importsDir()}) {
        // A folder equal to QDir(QString()) counts as unset and is skipped.
        if (folder == QDir(QString()))
            continue;
        if (!velden::config_toolkit::pathResolvesInside(folder.absolutePath(), appPath)) {
            addError(message("Refusing to write to '%1' for '%2': through a link it leads outside the new "
                             "application '%3'.")
                         .arg(folder.absolutePath(), name, appPath));
            inside = false;
        }
    }
    return inside;
}

// Order: the link check, then the project ID, then the BSP folders, then the library subfolders. A
// failed project ID still lets the BSP removal run, but stops before the libraries are touched.
bool ApplicationCreator::removeTemplateContent(ZelProjectInfo &project, const QString &name)
{
    if (!writtenFoldersInside(project, name))
        return false;
    bool usable = true;
    if (!project.createProjectId()) {
        addError(message("Unable to add project ID to '%1'").arg(name));
        usable = false;
    }
    const QDir projectDir = project.directory();
    // Untyped applications keep their bsps folder.
    if (project.appKind() != int(AppStructure::Untyped)) {
        const QDir bsps = project.bspsRoot();
        if (bsps != QDir(QString()) && bsps.exists() && !removeInside(bsps, projectDir))
            usable = false;
    }
    if (!usable)
        return false;
    const QDir libs = project.libsDir();
    if (libs == QDir(QString()) || !libs.exists())
        return true;
    // The libs folder itself must lie inside the new application, apart from the project folder.
    const QString libsPath = QDir::cleanPath(libs.absolutePath());
    if (!liesStrictlyInside(libsPath, m_appDir.absolutePath())
        || libsPath == QDir::cleanPath(projectDir.absolutePath())) {
        addError(message("Refusing to remove the libraries of '%1': the folder '%2' does not lie inside the new "
                         "application '%3'.")
                     .arg(name, libsPath, m_appDir.absolutePath()));
        return false;
    }
    // Only real subfolders, hidden ones included, are removed; links and plain files at the top of
    // libs stay. Removal goes on after a failure, so every failure is reported.
    const QStringList children = libs.entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &child : children) {
        if (!removeInside(QDir(libs.absoluteFilePath(child)), projectDir))
            usable = false;
    }
    return usable;
}

// An empty queue does nothing; both callers check it first, so completeCreation is not reached
// from here.
void ApplicationCreator::processNextProject()
{
    if (m_pendingProjects.isEmpty())
        return;
    const QString name = m_pendingProjects.takeFirst();
    reportStart(1, message("Processing project '%1'.").arg(name));

    std::shared_ptr<ZelProjectInfo> project;
    try {
        if (const std::shared_ptr<AppInfo> app = m_env->appInfo())
            project = std::dynamic_pointer_cast<ZelProjectInfo>(app->findProject(name));
    } catch (const std::exception &e) {
        addError(e.what());
    }
    if (!project) {
        projectFailed(name);
        return;
    }
    const bool usable = removeTemplateContent(*project, name);
    // The manager is created before the template result is checked; either failure ends the
    // creation.
    m_changeMgr = m_env->createProjectChangeMgr(project, m_fetchMode);
    if (m_changeMgr)
        m_changeMgr->setLevel(2);
    if (!usable || !m_changeMgr) {
        projectFailed(name);
        return;
    }
    // The token is read directly here; the queued canceled slot, arriving later, finds the
    // creation already ended and returns.
    if (m_cancelToken->isCanceled()) {
        addError(message("%1: Operation canceled").arg(name));
        projectFailed(name);
        return;
    }
    ProjectChangeMgr *manager = m_changeMgr.get();
    // Only the project's own requests are scanned, and each TARGET_ one is removed before the BSP
    // source is applied.
    for (const ProjectChangeMgr::RequestPtr &request : manager->assetRequests(ZelProjectChangeMgr::DirectOnly)) {
        if (request && request->assetName().startsWith(kTargetPrefix))
            manager->removeAsset(request, 0);
    }
    if (auto *zelManager = qobject_cast<ZelProjectChangeMgr *>(manager))
        zelManager->setSdkIdentity(m_sdkIdentity);
    // Connected before apply, so the git commands the BSP source may start are forwarded.
    m_projectConnections
        << connect(manager, &ProjectChangeMgr::startingGitCommand, this, &IApplicationCreator::startingGitCommand)
        << connect(manager, &ProjectChangeMgr::finishedGitCommand, this, &IApplicationCreator::finishedGitCommand);
    if (!m_bspSource || !m_bspSource->apply(m_changeMgr)) {
        projectFailed(name);
        return;
    }
    // Direct, so commitDone runs inside the manager's emission; the lambda captures the project
    // name by value.
    m_projectConnections
        << connect(
               manager, &ProjectChangeMgr::commitDone, this, [this, name](bool success) { commitDone(name, success); },
               Qt::DirectConnection)
        << connect(manager, &ProjectChangeMgr::standardOutReady, this, &IApplicationCreator::streamStdout)
        << connect(manager, &ProjectChangeMgr::standardErrorReady, this, &IApplicationCreator::streamStderr)
        << connect(manager, &ProjectChangeMgr::startStep, this, &IApplicationCreator::startStep)
        << connect(manager, &ProjectChangeMgr::finishStep, this, &IApplicationCreator::finishStep)
        << connect(manager, &ProjectChangeMgr::verboseOutput, this, &IApplicationCreator::verboseOutput);
    // A false return from a commit that already ran commitDone is told apart by its traces: the
    // state left Creating, a new manager was created for the next project, or the connection list
    // was emptied.
    if (!manager->commit(false, m_cancelToken)) {
        // A commit that ended at once has already moved on.
        if (m_state == Creating && m_changeMgr.get() == manager && !m_projectConnections.isEmpty())
            projectFailed(name);
    }
}

void ApplicationCreator::projectFailed(const QString &name)
{
    // A single failed project ends the whole creation, and the projects still queued are not
    // processed.
    disconnectAll(m_projectConnections);
    const QString text = message("Processing project failed for '%1'.").arg(name);
    reportFinish(1, text, false);
    // The creation ends here: make sure the list names why.
    addError(text);
    m_failed = true;
    completeCreation();
}

// A failed commit is recorded, but the remaining projects are still processed; completeCreation
// then reports the creation as failed.
void ApplicationCreator::commitDone(const QString &project, bool success)
{
    if (m_state != Creating)
        return;
    disconnectAll(m_projectConnections);
    QString appPath;
    // When appInfo throws, the new application's folder is named instead; when it returns null,
    // the path stays empty in the log text.
    try {
        if (const std::shared_ptr<AppInfo> app = m_env->appInfo())
            appPath = app->directory().absolutePath();
    } catch (const std::exception &) {
        appPath = m_appDir.absolutePath();
    }
    if (success) {
        reportFinish(1, message("Project \"%1\" created successfully.").arg(project), true);
        logText(shared_toolkit::DEBUG,
                message("Project '%1' in application directory '%2' - the fetchlibs operation was successful")
                    .arg(project, appPath));
    } else {
        reportFinish(1, message("Failed to process project '%1'.").arg(project), false);
        const QString text =
            message("Project '%1' in application directory '%2' - the fetchlibs operation failed").arg(project, appPath);
        logText(shared_toolkit::ERROR, text);
        addError(text);
        m_failed = true;
    }
    if (!m_pendingProjects.isEmpty())
        processNextProject();
    else
        completeCreation();
}

// Runs queued after the token's canceled signal. The queue is cleared so no further project
// starts.
void ApplicationCreator::canceled()
{
    if (m_state != Creating)
        return;
    // Whatever step is running, the creation ends now; late signals of its parts are ignored.
    disconnectAll(m_sourceConnections);
    disconnectAll(m_envConnections);
    disconnectAll(m_projectConnections);
    m_pendingProjects.clear();
    addError(message("%1: Operation canceled").arg(m_appName));
    m_failed = true;
    completeCreation();
}

// The state guard makes this run at most once per creation, whichever path calls it first.
void ApplicationCreator::completeCreation()
{
    if (m_state != Creating)
        return;
    const int errorCount = m_errors->errorCount();
    // The total is that of the shared error list, so it also counts errors that were there before
    // this creation.
    logText(shared_toolkit::ERROR, QStringLiteral("ApplicationCreator: all project processed, ")
                                       + QString::number(errorCount) + QStringLiteral(" total errors seen"));
    if (m_failed) {
        reportFinish(0, message("Application creation failed."), false);
    } else {
        std::shared_ptr<ZelAppInfo> app;
        try {
            app = std::dynamic_pointer_cast<ZelAppInfo>(m_env->appInfo());
        } catch (const std::exception &) {
        }
        // The cache file is written only for a typed application whose first project lies in a
        // folder of its own.
        if (app && app->structure() == AppStructure::Typed && !app->zelProjects().isEmpty()
            && app->zelProjects().first()->directory() != app->directory())
            app->writeCacheFile();
        reportFinish(0, message("Successfully created \"%1\" application.").arg(m_appName), true);
    }
    // Both Idle and Succeeded leave Creating, so a new creation may start.
    m_state = m_failed ? Idle : Succeeded;
    // Released later because this may be running inside a signal of these sources.
    releaseLater(this, m_appSource);
    releaseLater(this, m_bspSource);
    m_changeMgr.reset();
    emit applicationCreated(!m_failed);
}

// Application structure

bool ApplicationCreator::loadAppStructure(const QDir &directory)
{
    // Runs a separate, non-cancellable AppEnvironment on the folder; the answer comes through
    // appStructureReady.
    const QString tools = m_env->toolsDirText();
    // An empty text is the current folder to QDir: make would be looked for there.
    if (tools.isEmpty()) {
        addError(message("Unable to read the structure of the application '%1': the tools directory is not known.")
                     .arg(directory.absolutePath()));
        return false;
    }
    // An earlier structure environment is dropped before it is replaced.
    releaseLater(this, m_structureEnv);
    m_structureEnv =
        std::make_shared<AppEnvironment>(m_logger, m_errors, false, nullptr, QDir(tools), m_env->settings());
    AppEnvironment *environment = m_structureEnv.get();
    connect(environment, &AppEnvironment::dataReady, this, &ApplicationCreator::appEnvDone);
    connect(environment, &AppEnvironment::errorOccurred, this, &ApplicationCreator::appEnvError);
    connect(environment, &AppEnvironment::startStep, this, &IApplicationCreator::startStep);
    connect(environment, &AppEnvironment::finishStep, this, &IApplicationCreator::finishStep);
    connect(environment, &AppEnvironment::verboseOutput, this, &IApplicationCreator::verboseOutput);
    // An empty map runs make or reads the cache. On true, exactly one of dataReady or
    // errorOccurred follows; on false, none does, so the environment is dropped at once.
    if (environment->load(directory, {}))
        return true;
    releaseLater(this, m_structureEnv);
    return false;
}

void ApplicationCreator::appEnvDone()
{
    // The kind is read before the environment is released; without an environment it is None.
    const auto kind = m_structureEnv ? AppStructure(m_structureEnv->appKind()) : AppStructure::None;
    releaseLater(this, m_structureEnv);
    emit appStructureReady(true, kind);
}

void ApplicationCreator::appEnvError()
{
    releaseLater(this, m_structureEnv);
    emit appStructureReady(false, AppStructure::None);
}

// Helpers

void ApplicationCreator::disconnectAll(QList<QMetaObject::Connection> &connections)
{
    // Each connection is cut and the list emptied, so a second call does nothing.
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        disconnect(connection);
    connections.clear();
}

void ApplicationCreator::logText(int type, const QString &text)
{
    // DEBUG texts are logged at level 1, all other types at level 0.
    m_logger->logMessage(type, type == shared_toolkit::DEBUG ? 1 : 0, text);
}

// The same text and level go to the log and to startStep.
void ApplicationCreator::reportStart(int level, const QString &text)
{
    m_logger->logMessage(shared_toolkit::DEBUG, level, text);
    emit startStep(level, text);
}

// The same text and level go to the log and to finishStep, along with the outcome.
void ApplicationCreator::reportFinish(int level, const QString &text, bool success)
{
    m_logger->logMessage(shared_toolkit::DEBUG, level, text);
    emit finishStep(level, text, success);
}

void ApplicationCreator::addError(const QString &text)
{
    // Every error this class reports lands in the shared list at kError.
    m_errors->add(QueryAPIError(kError, text));
}

} // namespace tessaly::zel::zelqueryapi
