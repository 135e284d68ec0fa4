/*
 * Loads an application from its Makefile folder and describes it as a list of projects.
 * ZelAppLoader::start checks for the Makefile and starts an AppEnvironment. When that environment
 * emits dataReady, createAppInfo runs and makes one ZelProjectInfo per data set, all sharing one
 * ScanCache, then emits appLoadComplete; until then appInfo() returns null. ZelAppInfo answers
 * questions over its projects: their folders and names, and where device data comes from, asked of
 * the OrvaneEnv.
 */
#include "query/core/projects/zelappinfo.h"

#include "query/api/iorvaneenv.h"
#include "query/api/manifestitems.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/appprojectdataset.h"
#include "query/core/contentpaths.h"
#include "query/core/orvaneenv.h"
#include "query/core/projects/appenvironment.h"
#include "query/core/projects/scancache.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelprojectinfo.h"
#include "query/core/queryerrors.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>

namespace tessaly::zel::zelqueryapi {

namespace {

// The one severity value this file passes, to QueryAPIError and to both numeric arguments of
// addAndLog.
constexpr int kError = 4;

QString tr(const char *text)
{
    return QCoreApplication::translate("AppLoader", text);
}

// Links are resolved before the name is taken, and a folder that cannot be resolved (for example,
// one that does not exist) has an empty name.
QString canonicalName(const QDir &dir)
{
    const QString canonical = dir.canonicalPath();
    return canonical.isEmpty() ? QString() : QFileInfo(canonical).fileName();
}

/// The request's folder against the project's folders and the environment's settings.
QString requestTarget(const AssetRequest &request, const ZelProjectInfo &project,
                      const std::shared_ptr<ISettings> &settings)
{
    // value(i) gives an empty QDir when the project has fewer than four target folders.
    const QList<QDir> dirs = project.targetDirectories();
    return request.targetPath(dirs.value(0), dirs.value(1), dirs.value(2), dirs.value(3), settings);
}

} // namespace

ZelAppInfo::ZelAppInfo(IOrvaneEnv *env) : m_env(env) {}

void ZelAppInfo::addProject(const std::shared_ptr<ZelProjectInfo> &project)
{
    m_projectList.append(project);
}

// The same projects as base pointers, in the order they were added.
QList<std::shared_ptr<ProjectInfo>> ZelAppInfo::projects() const
{
    QList<std::shared_ptr<ProjectInfo>> result;
    for (const auto &project : m_projectList)
        result.append(project);
    return result;
}

QList<QDir> ZelAppInfo::projectDirectories() const
{
    QList<QDir> result;
    for (const auto &project : m_projectList)
        result.append(project->directory());
    return result;
}

QStringList ZelAppInfo::projectNames() const
{
    QStringList names;
    for (const auto &project : m_projectList)
        names.append(canonicalName(project->directory()));
    return names;
}

// The loop does not stop at a match, so among projects with the same name the last one wins; an
// empty name matches projects whose folder cannot be resolved.
std::shared_ptr<ProjectInfo> ZelAppInfo::findProject(const QString &name) const
{
    std::shared_ptr<ProjectInfo> found;
    for (const auto &project : m_projectList) {
        if (canonicalName(project->directory()) == name)
            found = project;
    }
    return found;
}

AssetPathList ZelAppInfo::assetPaths() const
{
    AssetPathList result;
    // Only the concrete OrvaneEnv can answer; any other environment gets an empty list.
    auto *env = dynamic_cast<OrvaneEnv *>(m_env);
    if (!env)
        return result;
    const DevicePathsOverrider overrides = env->devicePathsOverrider();
    // Overridden device paths replace every lookup below.
    if (overrides.isOverridden()) {
        result.setDirectory(overrides.deviceDbPath());
        for (const QString &library : overrides.libraryDirectories())
            result.addUnique(library);
        return result;
    }

    const std::shared_ptr<ISettings> settings = env->settings();
    QStringList allFiles;
    for (const auto &project : m_projectList) {
        QStringList files;
        for (const auto &request : project->zelAssetRequests())
            files.append(request->sourceFile());
        allFiles += files;
        // addUnique drops a library folder that another project has already supplied.
        for (const auto &library : env->findDeviceSupportLibrary(files))
            result.addUnique(requestTarget(*library, *project, settings));
    }
    // Checked after the loop, which does nothing when there are no projects, so the list is still
    // empty here.
    if (m_projectList.isEmpty()) {
        env->errors().add(QueryAPIError(
            kError, tr("The application in '%1' has no projects to take device data from.").arg(m_appDir.absolutePath())));
        return result;
    }

    const ZelProjectInfo &first = *m_projectList.first();
    if (m_structure == AppStructure::Untyped) {
        const std::shared_ptr<const AppProjectDataSet> data = first.dataSet();
        const QString search = data ? data->value(QStringLiteral("ZEL_DEVICESUPPORT_SEARCH_PATH")) : QString();
        // The search path is used only when no library was found. Its parent folder is taken: a
        // project in /app/p with search "lib/devs" adds /app/lib... no: it adds "/app/p/lib".
        if (result.paths().isEmpty() && !search.isEmpty())
            result.addUnique(QFileInfo(first.directory().absoluteFilePath(search)).absolutePath());
        // The device data folder is the first path, whether it came from a library or from the
        // search path.
        if (!result.paths().isEmpty())
            result.setDirectory(result.paths().first());
        return result;
    }

    // The device database is taken from the projects' asset files first, then from the
    // environment's selection, made into a Global request.
    std::shared_ptr<AssetRequest> deviceDb = env->findDeviceDbInAssetFiles(allFiles);
    if (!deviceDb) {
        if (const std::shared_ptr<ManifestItem> item = env->selectDeviceDb())
            deviceDb = makeAssetRequest(item, ZelAssetRequest::Global, 0);
    }
    if (deviceDb)
        result.setDirectory(requestTarget(*deviceDb, first, settings));
    return result;
}

bool ZelAppInfo::writeCacheFile() const
{
    const QString path = m_appDir.absoluteFilePath(QStringLiteral(".zelqueryapi"));
    // When appInfoCacheIsStale answers true for the path, nothing is written and the call still
    // reports success.
    if (appInfoCacheIsStale(path))
        return true;
    return AppProjectDataSet::fromAppInfo(*this).writeCacheFile(path);
}

ZelAppLoader::ZelAppLoader(Logger *logger, QueryAPIErrorList *errors, const QMap<QString, QString> *overrides,
                           IOrvaneEnv *env, const QDir &toolsDir, QObject *parent)
    : AppLoader(parent), m_logger(logger), m_errors(errors), m_overrides(overrides), m_env(env),
      m_appInfo(std::make_shared<ZelAppInfo>(env)), m_toolsDir(toolsDir)
{
}

ZelAppLoader::~ZelAppLoader() = default;

bool ZelAppLoader::start(const QDir &applicationDirectory, bool cancellable, std::shared_ptr<IOrvaneEnv>,
                         std::shared_ptr<ZelCancelToken> cancelToken)
{
    // The environment argument is not passed on; m_env from construction is used instead.
    return findMakefile(applicationDirectory, cancellable, std::move(cancelToken));
}

bool ZelAppLoader::findMakefile(const QDir &appDir, bool cancellable, std::shared_ptr<ZelCancelToken> cancelToken)
{
    // Only these two spellings are accepted here, while isApplicationDirectory accepts any case.
    if (!appDir.exists(QStringLiteral("Makefile")) && !appDir.exists(QStringLiteral("makefile"))) {
        addAndLog(*m_errors, m_logger,
                  tr("the directory '%1' does not contain the file 'Makefile'").arg(appDir.absolutePath()), kError,
                  kError);
        return false;
    }
    // Each call makes a new environment, and the one from an earlier call is destroyed.
    m_appEnvironment = std::make_unique<AppEnvironment>(m_logger, m_errors, cancellable, std::move(cancelToken),
                                                        m_toolsDir, m_env ? m_env->settings() : nullptr);
    AppEnvironment *environment = m_appEnvironment.get();
    // Direct connections run createAppInfo, and the failure signal, in the emitting thread as soon
    // as the environment emits.
    connect(environment, &AppEnvironment::dataReady, environment, [this] { createAppInfo(); }, Qt::DirectConnection);
    connect(
        environment, &AppEnvironment::errorOccurred, environment, [this] { emit appLoadComplete(false); },
        Qt::DirectConnection);
    connect(environment, &AppEnvironment::startStep, this, &AppLoader::startStep);
    connect(environment, &AppEnvironment::finishStep, this, &AppLoader::finishStep);
    connect(environment, &AppEnvironment::verboseOutput, this, &AppLoader::verboseOutput);
    // When load fails here, no appLoadComplete is emitted by this method; the caller sees only
    // false.
    if (!environment->load(appDir, m_overrides ? *m_overrides : QMap<QString, QString>()))
        return false;
    // Set now so the folder is known before the data arrives; createAppInfo sets it again.
    m_appInfo->setDir(environment->rootDir());
    return true;
}

std::shared_ptr<AppInfo> ZelAppLoader::appInfo() const
{
    // Stays null until createAppInfo has succeeded, even when a load is under way.
    return m_loaded ? m_appInfo : nullptr;
}

qint64 ZelAppLoader::makeMilliseconds() const
{
    return m_appEnvironment ? m_appEnvironment->totalMakeTime() : 0;
}

void ZelAppLoader::createAppInfo()
{
    const auto started = std::chrono::steady_clock::now();
    emit startStep(1, tr("creating application information from 'get_app_info' data"));
    AppEnvironment &environment = *m_appEnvironment;
    QString toolsDir;
    // When the tools folder cannot be found, no projects are made and the load ends with false.
    bool result = environment.commonToolsDir(toolsDir);
    if (result) {
        const auto structure = AppStructure(environment.appKind());
        m_appInfo->setBuildSupport(environment.buildSupport());
        m_appInfo->setStructure(structure);
        m_appInfo->setFlowVersion(environment.flowVersion());
        m_appInfo->setToolsDir(toolsDir);
        m_appInfo->setDir(environment.rootDir());
        const QDir appDir = environment.rootDir();
        const std::shared_ptr<ISettings> settings = m_env ? m_env->settings() : nullptr;
        const QMap<QString, AppProjectDataSet> &dataSets = environment.dataSets();
        // Projects share the application's BSP folders: each folder and file is read once.
        ScanCache files;
        for (auto it = dataSets.cbegin(); it != dataSets.cend(); ++it) {
            // An untyped application, or a data set whose ZEL_TYPE is COMBINED, is a project in
            // the application folder itself; any other data set is the subfolder named by its key.
            const bool isRoot = structure == AppStructure::Untyped
                                || it->value(QStringLiteral("ZEL_TYPE")) == QLatin1String("COMBINED");
            const QDir projectDir(isRoot ? appDir.absolutePath() : appDir.absoluteFilePath(it.key()));
            // A missing project folder is logged and skipped, and result is left as it was.
            if (!projectDir.exists()) {
                addAndLog(*m_errors, m_logger,
                          tr("the project directory '%1' does not exist").arg(projectDir.absolutePath()), kError,
                          kError);
                continue;
            }
            auto project = std::make_shared<ZelProjectInfo>(m_appInfo, projectDir, int(structure), isRoot, settings);
            m_appInfo->addProject(project);
            // A failed project stays in the error list even when a later one succeeds.
            result = environment.fillProjectInfo(*project, &files);
        }
    }
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    emit finishStep(1, tr("finished creating application information from 'get_app_info' data (%1 ms)").arg(ms),
                    result);
    // Set before emitting, so a handler of appLoadComplete already gets the info from appInfo().
    m_loaded = result;
    emit appLoadComplete(result);
}

} // namespace tessaly::zel::zelqueryapi
