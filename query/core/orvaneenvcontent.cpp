// The environment's content stores, manifest services and application services.
#include "query/core/orvaneenv.h"

#include "query/api/appinfo.h"
#include "query/api/globalcontentmgr.h"
#include "query/api/iapplicationcreator.h"
#include "query/api/ilocalcontentstorage.h"
#include "query/api/imanifestwriter.h"
#include "query/api/projectchangemgr.h"
#include "query/api/projectinfo.h"
#include "query/api/tool.h"
#include "query/core/contentpaths.h"
#include "query/core/contentservices.h"
#include "query/core/orvaneenvloaders.h"
#include "query/core/macroevaluator.h"
#include "query/core/manifests/manifestdblocmgr.h"
#include "query/core/settings.h"
#include "shared/logginglevels.h"

#include <QFileInfo>
#include <QMutex>

namespace tessaly::zel::zelqueryapi {

namespace {

// Guards installedServices: the setter and the getter both lock it, so a replacement from one
// thread and a read from another never overlap.
QMutex servicesMutex;
// Process-wide content makers, null until setContentServices installs some; while null, each
// environment falls back to its own m_contentMakers.
std::shared_ptr<ContentServices> installedServices;

} // namespace

// Objects that an environment has already made and cached (global content manager, local content
// storage, manifest locator) stay in use after a replacement; only later creations see the new
// services.
void setContentServices(std::shared_ptr<ContentServices> services)
{
    const QMutexLocker lock(&servicesMutex);
    installedServices = std::move(services);
}

// Hands out a copy of the shared pointer taken under the lock, so the caller keeps the services
// alive even if they are replaced right after.
std::shared_ptr<ContentServices> contentServices()
{
    const QMutexLocker lock(&servicesMutex);
    return installedServices;
}

// Installed services take priority; the environment's own makers serve only when nothing is
// installed process-wide.
std::shared_ptr<ContentServices> OrvaneEnv::contentMakers() const
{
    std::shared_ptr<ContentServices> services = contentServices();
    return services ? services : m_contentMakers;
}

// Needs MANIFEST_DATA loaded, then builds the manager once and caches it. The makers differ from
// contentMakers(): installed services first, otherwise the load steps' m_loaders, never
// m_contentMakers.
std::shared_ptr<GlobalContentMgr> OrvaneEnv::globalContentMgr(QueryAPIErrorList &errors)
{
    if (!isLoaded(LoadFlags::MANIFEST_DATA)) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, tr("Unable to initialize global content directory because "
                                                           "the manifest data is not loaded.")));
        return {};
    }
    if (!globalContent) {
        // The installed content services make it; without them, the load steps' makers.
        if (const std::shared_ptr<ContentServices> services = contentServices())
            globalContent = services->makeGlobalContentMgr(logger, m_manifestDb, gitJobManager, m_settings);
        else if (m_loaders)
            globalContent = m_loaders->createGlobalContentMgr(logger, errors, m_manifestDb, gitJobManager, m_settings,
                                                              m_operatingMode);
        // Nothing is cached on this path, so the next call tries to create the manager again.
        if (!globalContent) {
            reportUnavailable(errors, tr("The global content manager"));
            return {};
        }
        // The forwarding is connected only when a manager is created, so each cached manager is
        // connected exactly once.
        connect(globalContent.get(), &GlobalContentMgr::standardOutReady, this, &IOrvaneEnv::streamStdout);
        connect(globalContent.get(), &GlobalContentMgr::standardErrorReady, this, &IOrvaneEnv::streamStderr);

        // An application without projects has no project folder to take: the settings' folder serves.
        QString path;
        // The first project's folder wins; with no projects, a null first project or an empty
        // folder, the settings' global content path is used.
        if (m_appInfo) {
            const QList<std::shared_ptr<ProjectInfo>> projects = m_appInfo->projects();
            if (!projects.isEmpty() && projects.constFirst())
                path = projects.constFirst()->globalContentDirectory();
        }
        if (path.isEmpty())
            path = globalContentPath(m_settings);
        const QDir directory(path);
        // On a failed initialize the manager is dropped, so a later call builds a fresh one
        // instead of returning a half-initialized one.
        if (!globalContent->initialize(directory)) {
            errors.add(QueryAPIError(shared_toolkit::ERROR, tr("Failed to initialize global content directory at %1")
                                                                .arg(directory.absolutePath())));
            globalContent.reset();
        }
    }
    // Applied on every call, so a mode changed through setOperatingMode reaches the cached manager
    // too.
    if (globalContent)
        globalContent->setOperatingMode(m_operatingMode);
    return globalContent;
}

// Stores nothing: before resolution it runs the search and returns its answer. The version is
// reset first and the directory is cleared when the search fails, so the caller gets empty text
// and a default version, not leftovers.
void OrvaneEnv::currentOrSearchedToolsDirectory(QString &directory, Version &version)
{
    if (!toolsDirectory.isEmpty()) {
        directory = toolsDirectory;
        version = m_toolsVersion;
        return;
    }
    directory.clear();
    version = Version();
    QString source;
    if (findToolsDirectory(directory, source))
        toolsVersionFromDirectoryName(directory, version);
    else
        directory.clear();
}

// Created once and cached; level takes effect only on the call that creates the storage, and later
// calls return the same object whatever level they pass. While creation keeps failing, every call
// adds another error to m_errors.
std::shared_ptr<ILocalContentStorage> OrvaneEnv::localContentStorage(int level)
{
    if (!localContent) {
        const std::shared_ptr<ContentServices> services = contentMakers();
        if (services) {
            QString directory;
            Version version;
            currentOrSearchedToolsDirectory(directory, version);
            localContent = services->makeLocalContentStorage(logger, m_errors, version, localContentDirectory(),
                                                             downloadManager, gitJobManager, level, m_settings);
        }
        if (!localContent)
            reportUnavailable(m_errors, tr("The local content storage"));
    }
    return localContent;
}

// The answer arrives through the superManifestCheck signal, not a return value. The locator is
// created and connected once; each call starts a new check, and without a locator the signal
// reports false immediately.
void OrvaneEnv::manifestDbLocMgr()
{
    if (!superManifestLocator) {
        const std::shared_ptr<ContentServices> services = contentMakers();
        if (services)
            superManifestLocator = services->makeManifestDbLocMgr(m_operatingMode, QDir(QString()), m_settings);
        // Without a locator the check cannot start: the answer is no, at once.
        if (!superManifestLocator) {
            emit superManifestCheck(false);
            return;
        }
        connect(superManifestLocator.get(), &ManifestDbLocMgr::superManifestCheckResult, this,
                &IOrvaneEnv::superManifestCheck);
    }
    superManifestLocator->checkSuperManifest();
}

// Makes a new writer on every call, with nothing cached; a null result comes with an error in
// m_errors.
std::unique_ptr<IManifestWriter> OrvaneEnv::createManifestWriter()
{
    const std::shared_ptr<ContentServices> services = contentMakers();
    std::unique_ptr<IManifestWriter> writer = services ? services->makeManifestWriter() : nullptr;
    if (!writer)
        reportUnavailable(m_errors, tr("The manifest writer"));
    return writer;
}

// Looks for a docs folder next to the tools folder, named after its major and minor version: for
// /opt/x/tools_3.2 at version 3.2 the candidate is /opt/x/docs_3.2, because absolutePath() gives
// the parent folder. Empty text when no tools folder is known or the candidate is not a directory.
QString OrvaneEnv::docsDirectory()
{
    QString directory;
    Version version;
    currentOrSearchedToolsDirectory(directory, version);
    if (directory.isEmpty())
        return QString();
    const QString candidate = QStringLiteral("%1/docs_%2.%3")
                                  .arg(QFileInfo(directory).absolutePath(), QString::number(version.major()),
                                       QString::number(version.minor()));
    return QFileInfo(candidate).isDir() ? candidate : QString();
}

// An empty QFileInfo means either there is no docs folder or it has no landing page.
QFileInfo OrvaneEnv::docLandingPage()
{
    const QString docs = docsDirectory();
    if (!docs.isEmpty()) {
        const QFileInfo page(docs + QLatin1String("/doc_landing.html"));
        if (page.exists())
            return page;
    }
    return QFileInfo();
}

// Project choice: with exactly one project and an empty name, that project; otherwise a lookup by
// name, which may give null. Without application info, macros are evaluated with no project. On
// failure the message goes into errors with trailing newlines removed, and the result is empty
// text.
QString OrvaneEnv::evaluateMacros(QueryAPIErrorList &errors, std::shared_ptr<Tool> tool, const QString &text,
                                  const QString &projectName)
{
    std::shared_ptr<ProjectInfo> project;
    if (m_appInfo) {
        const QList<std::shared_ptr<ProjectInfo>> projects = m_appInfo->projects();
        if (projects.size() == 1 && projectName.isEmpty())
            project = projects.constFirst();
        else
            project = m_appInfo->findProject(projectName);
    }
    const MacroEvaluator evaluator(this, project.get());
    QString output;
    QString message;
    if (evaluator.evaluate(tool, text, output, message) != MacroEvaluator::Ok) {
        while (message.endsWith(QLatin1Char('\n')))
            message.chop(1);
        errors.add(QueryAPIError(shared_toolkit::ERROR, message));
        return QString();
    }
    return output;
}

// The checks run in this order, and the first one that fails adds a single error to m_errors and
// returns null. The wording for missing application info depends on whether APP_INFO was ever
// requested.
std::shared_ptr<ProjectChangeMgr> OrvaneEnv::createProjectChangeMgr(std::shared_ptr<ProjectInfo> project, int value)
{
    if (!m_appInfo) {
        m_errors.add(QueryAPIError(shared_toolkit::ERROR, isRequested(LoadFlags::APP_INFO)
                                                              ? tr("The application information was not loaded "
                                                                   "successfully")
                                                              : tr("No application data has been loaded")));
        return {};
    }
    if (!m_manifestDb) {
        m_errors.add(QueryAPIError(shared_toolkit::ERROR,
                                   tr("The manifest db is not loaded but it is needed for the ProjectChangeMgr. "
                                      "Unable to create a ProjectChangeMgr for this project.")));
        return {};
    }
    if (m_appInfo->flowVersion() == 1) {
        m_errors.add(QueryAPIError(
            shared_toolkit::ERROR,
            tr("the application '%1' uses a build flow that is not supported by this version of Orvane. "
               "Please update the application's build flow to the current version and open it again.")
                .arg(m_appInfo->directory().absolutePath())));
        return {};
    }
    if (!project) {
        m_errors.add(QueryAPIError(shared_toolkit::ERROR, tr("No project was given for the ProjectChangeMgr.")));
        return {};
    }
    // The manager is named after the last component of the project's canonical path;
    // canonicalPath() is empty for a folder that does not exist, which makes the name empty.
    const QString name = QFileInfo(project->directory().canonicalPath()).fileName();
    std::shared_ptr<ProjectChangeMgr> manager = m_appInfo->createProjectChangeMgr(
        logger, m_errors, this, m_manifestDb, m_toolDb, gitJobManager, name, value);
    if (manager)
        manager->setOperatingMode(m_operatingMode);
    return manager;
}

// Makes a new creator per call and passes the cancel token on to the maker.
std::shared_ptr<IApplicationCreator> OrvaneEnv::createApplicationCreator(bool flag,
                                                                         std::shared_ptr<ZelCancelToken> token,
                                                                         int level)
{
    const std::shared_ptr<ContentServices> services = contentMakers();
    std::shared_ptr<IApplicationCreator> creator =
        services ? services->makeApplicationCreator(logger, m_errors, this, gitJobManager, flag, std::move(token), level)
                 : nullptr;
    if (!creator)
        reportUnavailable(m_errors, tr("The application creator"));
    return creator;
}

// With no application loaded, there is nothing to release and the result is true. Every manager is
// asked before any is flushed, so a single refusal returns false and leaves the application, the
// flags and the tools folder untouched.
bool OrvaneEnv::releaseApplication()
{
    if (!m_appInfo)
        return true;
    // Keep the application alive while the managers' receivers run.
    const std::shared_ptr<AppInfo> application = m_appInfo;
    // Collecting first makes the asking pass and the flushing pass walk the same list of managers.
    QList<std::shared_ptr<ProjectChangeMgr>> managers;
    for (const std::shared_ptr<ProjectInfo> &project : application->projects()) {
        if (project) {
            if (std::shared_ptr<ProjectChangeMgr> manager = project->changeMgr())
                managers.append(std::move(manager));
        }
    }
    for (const std::shared_ptr<ProjectChangeMgr> &manager : std::as_const(managers)) {
        if (!manager->askOkToFlush())
            return false;
    }
    for (const std::shared_ptr<ProjectChangeMgr> &manager : std::as_const(managers))
        emit manager->flushing();

    m_appInfo.reset();
    // Only the application's flags are cleared; other loaded data, such as manifests, stays marked
    // as loaded.
    loaded = loaded & ~(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS);
    // Clearing comes first because resolveToolsDirectory resolves only once; the later call
    // searches again, and its result is not checked.
    toolsDirectory.clear();
    resolveToolsDirectory();
    return true;
}

} // namespace tessaly::zel::zelqueryapi
