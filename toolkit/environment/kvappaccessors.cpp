/*
 * Free accessors over the running application's environment object, which is reached through the
 * current holder; they load query-environment data on demand and answer with empty values, success
 * or translated errors when something is absent. Most of them start at appZelEnv, step to its
 * queryEnv and return early when either is null. Tool lookups go through appToolDb, which loads
 * ZEL_PACKS and TOOLS with user input excluded when they are not loaded yet. Design answers rest
 * on KvZelEnv::applicationInfo, which re-finds and reloads the application when appSetDesignFolder
 * has marked it stale or APP_INFO is not loaded. Memory models are cached in the environment
 * object, one per part id and design folder.
 */
#include "toolkit/environment/kvappaccessors.h"

#include "query/api/appinfo.h"
#include "query/api/assetrequest.h"
#include "query/api/assetinstance.h"
#include "query/api/bspinstance.h"
#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/projectinfo.h"
#include "query/api/runner.h"
#include "query/api/tool.h"
#include "query/api/version.h"
#include "query/core/projects/zelprojectinfo.h"
#include "shared/toollaunch.h"
#include "toolkit/core/ikvappenvironment.h"
#include "toolkit/core/kvversion.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/environment/ikvbspdatamodel.h"
#include "toolkit/environment/ikvsettingsmenumanager.h"
#include "toolkit/environment/izelmemorymodel.h"
#include "toolkit/environment/kvcodewriter.h"
#include "toolkit/environment/kvexcludeuserinputseventfilter.h"
#include "toolkit/environment/kvlibraryinfo.h"
#include "toolkit/environment/kvqueryassetinstance.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScopeGuard>

#include <exception>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

KvZelEnvHolder *holder()
{
    return KvZelEnvHolder::current();
}

// Uses the "KvZelEnv" context, the same context the environment adapter's texts use.
QString translate(const char *text)
{
    return QCoreApplication::translate("KvZelEnv", text);
}

/// Loads the data kinds synchronously with the user's input kept away, then logs the query
/// environment's errors whatever the outcome.
bool blockedLoad(LoadFlags flags)
{
    bool loaded = false;
    {
        // The inner block ends the filter's life before the errors are logged, so input is no
        // longer excluded while logging runs.
        KvExcludeUserInputsEventFilter filter;
        // Released on every way out: a load that throws must not leave the input blocked and
        // the wait cursor up.
        const auto release = qScopeGuard([&filter] { filter.release(); });
        // SYNCHRONOUS is added so that the load has finished before the guard lifts the exclusion.
        loaded = appLoadEnvironmentData(flags | LoadFlags::SYNCHRONOUS);
    }
    logQueryErrors(appQueryErrors());
    return loaded;
}

/// The accessor's answer; a query-layer exception is logged and answered with an empty pointer.
template<typename Call>
auto orEmpty(Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const std::exception &error) {
        qCDebug(lcLocal) << "Unexpected failure. " << error.what();
        return {};
    }
}

// Empty without a query environment; appToolDb may first load the tools with input excluded.
std::shared_ptr<const Program> programById(const QString &programId)
{
    if (!appQueryEnv())
        return {};
    const std::shared_ptr<IToolDb> tools = appToolDb();
    return tools ? tools->programById(programId) : nullptr;
}

bool startsWithFolder(const QString &path, const QDir &folder)
{
    // The appended '/' keeps sibling folders apart. Folder "/w/app" matches "/w/app/d.cfg" but not
    // "/w/apple/d.cfg", and not "/w/app" itself.
    return path.startsWith(folder.absolutePath() + QLatin1Char('/'), Qt::CaseInsensitive);
}

/// The nearest folder at or above the path named "TARGET_..." that holds "bsp.mk"; empty when none.
QStringList loadBspMpnList(const QDir &folder)
{
    // Without a registered maker there is no BSP model to load, so the list is empty.
    if (!bspDataModelMaker())
        return {};
    QueryAPIErrorList errors;
    std::unique_ptr<IKvBspDataModel> model = bspDataModelMaker()(errors);
    // Construction problems are logged even when a model was made.
    logQueryErrors(errors);
    QString message;
    QString detail;
    // The message and detail of a failed load are dropped; the caller only sees an empty list.
    if (!model || !model->loadBsp(folder, message, detail))
        return {};
    return model->mpnList();
}

std::shared_ptr<ProjectInfo> designProject(KvZelEnv *env)
{
    // applicationInfo may re-find and reload the application before the project is chosen.
    const std::shared_ptr<AppInfo> app = env->applicationInfo();
    return app ? findDesignProject(app, env->designFolder, env->applicationFolder) : nullptr;
}

} // namespace

const QString &defaultAnalyticsProjectId()
{
    return fixedProjectId();
}

KvZelEnv *appZelEnv()
{
    KvZelEnvHolder *h = holder();
    return h ? h->zelEnv() : nullptr;
}

IOrvaneEnv *appQueryEnv()
{
    KvZelEnv *env = appZelEnv();
    return env ? env->queryEnv : nullptr;
}

QueryAPIErrorList &appQueryErrors()
{
    // A function-local static, so the reference handed out never dangles.
    static QueryAPIErrorList empty;
    if (IOrvaneEnv *query = appQueryEnv())
        return query->errors();
    // Callers get a mutable reference and may have added to it, so it is emptied on each call.
    empty.clear(); // handed out as a reference: keep it empty
    return empty;
}

QString appStartupDirectory()
{
    KvZelEnvHolder *h = holder();
    return h ? h->startupDirectory().absolutePath() : QString();
}

bool appLoadEnvironmentData(LoadFlags flags)
{
    IOrvaneEnv *query = appQueryEnv();
    if (!query)
        return false;
    // Errors are cleared first so that later logging shows only this load's errors.
    appClearErrors();
    if (containsAll(flags, LoadFlags::MANIFEST_DATA) && query->operatingMode() != 2)
        query->manifestDbLocMgr();
    const bool loaded = query->loadEnvironmentData(flags);
    // Errors are logged here only for a synchronous load that failed.
    if (containsAll(flags, LoadFlags::SYNCHRONOUS) && !loaded)
        logQueryErrors(appQueryErrors());
    return loaded;
}

bool appLoadEnvironmentDataBlocked(LoadFlags flags)
{
    return blockedLoad(flags);
}

std::shared_ptr<IToolDb> appToolDb()
{
    IOrvaneEnv *query = appQueryEnv();
    if (!query)
        return {};
    const LoadFlags kinds = LoadFlags::ZEL_PACKS | LoadFlags::TOOLS;
    // The blocked load runs only when either kind is still missing; if it fails the answer is
    // empty rather than a partly loaded database.
    if (!query->isLoaded(kinds) && !blockedLoad(kinds))
        return {};
    // A query-layer exception from toolDb is logged and turned into an empty pointer.
    return orEmpty([query] { return query->toolDb(); });
}

QString appToolsDirectory()
{
    IOrvaneEnv *query = appQueryEnv();
    if (!query)
        return QDir(QCoreApplication::applicationDirPath()).absolutePath();
    // Tools are loaded synchronously without excluding input, unlike appToolDb, before the
    // resolved folder is read.
    query->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS);
    const QString resolved = query->resolvedToolsDir();
    // An empty text is "not found": QDir would turn it into the current folder.
    return resolved.isEmpty() ? QString() : QDir(resolved).absolutePath();
}

std::shared_ptr<IZelMemoryModel> appMemoryModel(KvDcDevice *device, const QFileInfo &designFile)
{
    KvZelEnv *env = appZelEnv();
    IKvMemoryModelMaker *maker = memoryModelMaker();
    if (!env || !maker)
        return {};
    // absolutePath is the file's folder, so design files in one folder share a model. For the same
    // part, "/w/a.cfg" and "/w/b.cfg" both give the key (part id, "/w").
    const KvZelEnv::MemoryModelKey key(maker->partId(device), designFile.absolutePath());
    const auto found = env->memoryModels.find(key);
    if (found != env->memoryModels.end())
        return found->second;
    std::shared_ptr<IZelMemoryModel> model = maker->makeModel(device, designFile);
    // A failed make is not cached, so the next call tries again.
    if (model)
        env->memoryModels.emplace(key, model);
    return model;
}

void appClearMemoryModels()
{
    if (KvZelEnv *env = appZelEnv())
        env->memoryModels.clear();
}

Version appQueryEnvVersion()
{
    if (IOrvaneEnv *query = appQueryEnv())
        return query->toolsVersion();
    return Version();
}

std::shared_ptr<ManifestDb> appManifestDb()
{
    IOrvaneEnv *query = appQueryEnv();
    if (!query)
        return {};
    // Same exception handling as appToolDb: a throwing manifestDb call gives an empty pointer.
    return orEmpty([query] { return query->manifestDb(); });
}

QString appAnalyticsProjectId()
{
    KvZelEnv *env = appZelEnv();
    // Falls back to the fixed id when the environment, query environment or project is missing, or
    // when the project's id is empty.
    if (!env || !env->queryEnv)
        return defaultAnalyticsProjectId();
    const std::shared_ptr<ProjectInfo> project = designProject(env);
    if (!project || project->projectId().isEmpty())
        return defaultAnalyticsProjectId();
    return project->projectId();
}

KvResultOrError<QDir> appProgramFolder(const QString &programId)
{
    const std::shared_ptr<const Program> program = programById(programId);
    // The program holds its tool weakly; a tool that no longer exists counts as "not found".
    const std::shared_ptr<Tool> tool = program ? program->tool().lock() : nullptr;
    if (!tool)
        return makeErrorInfo(translate("Program not found: %1.").arg(programId));
    // The answer is the tool's folder; every program of one tool shares it.
    return tool->directory();
}

std::optional<QFileInfo> appProxyToolFile()
{
    const QString name = QStringLiteral("fernlink");
    const KvResultOrError<QDir> folder = appProgramFolder(name);
    const KvResultOrError<QString> exe = appToolExecutable(name);
    if (!folder.hasValue() || !exe.hasValue())
        return std::nullopt;
    // Found only when both the folder and the executable resolve. The executable text is joined to
    // the folder, so a relative name ends up under the tool's folder.
    return QFileInfo(folder.value().absoluteFilePath(exe.value()));
}

QueryAPIErrorList appLoadProxySettings()
{
    const QueryAPIErrorList list = tessaly::zel::shared_toolkit::loadProxySettings(appProxyToolFile());
    // The list is logged here and still returned for the caller to show.
    logQueryErrors(list);
    return list;
}

KvErrorInfo appRunProgram(const QString &programId, const QStringList &arguments)
{
    KvZelEnv *env = appZelEnv();
    // No environment or no tools database is not an error: nothing runs and success is returned.
    if (!env || !env->queryEnv)
        return KvErrorInfo::success();
    const std::shared_ptr<IToolDb> tools = appToolDb();
    if (!tools)
        return KvErrorInfo::success();
    const std::shared_ptr<const Program> program = tools->programById(programId);
    if (!program)
        return makeErrorInfo(translate("Tool 'EXE' not found for: %1.").arg(programId));
    std::shared_ptr<ProgramRunner> runner;
    // A throwing createRunner is logged and ends as the "cannot be initialized" error below.
    try {
        runner = program->createRunner(arguments);
    } catch (const std::exception &error) {
        qCDebug(lcLocal) << "Unexpected failure. " << error.what();
    }
    if (!runner)
        return makeErrorInfo(translate("Program runner cannot be initialized"));
    if (Runner *inner = runner->runner())
        inner->setOutputMode(true, false);
    // Qt::UniqueConnection keeps each relay connected at most once, even if one runner object is
    // connected again.
    QObject::connect(runner.get(), &ProgramRunner::finished, env, &KvZelEnv::emitRunnerFinished,
                     Qt::UniqueConnection);
    QObject::connect(runner.get(), &ProgramRunner::standardOutReady, env, &KvZelEnv::emitProgramStreamStdout,
                     Qt::UniqueConnection);
    QObject::connect(runner.get(), &ProgramRunner::standardErrorReady, env, &KvZelEnv::emitProgramStreamStderr,
                     Qt::UniqueConnection);
    runner->run(true);
    return KvErrorInfo::success();
}

QString appToolDisplayText(const QString &programId)
{
    const std::shared_ptr<const Program> program = programById(programId);
    const std::shared_ptr<Tool> tool = program ? program->tool().lock() : nullptr;
    if (!tool) {
        qCDebug(lcLocal) << "Tool not found" << programId;
        return QString();
    }
    // A tool without a name is shown as "Orvane". The build part is -1, so the text is "<name>
    // <major.minor.patch as versionToString gives it>".
    const QString name = tool->name().isEmpty() ? QStringLiteral("Orvane") : tool->name();
    const Version &v = tool->version();
    const KvVersion version(int(v.major()), int(v.minor()), int(v.patch()), -1);
    return QStringLiteral("%1 %2").arg(name, versionToString(version, true));
}

void appSettingsMenuFlag(bool flag)
{
    KvZelEnv *env = appZelEnv();
    // Does nothing when no settings menu manager has been made.
    if (env && env->settingsMenuManager)
        env->settingsMenuManager->setFlag(flag);
}

// Design path and application information.

void appSetDesignFolder(const QString &path)
{
    // Without an environment or query environment the path is not even stored.
    KvZelEnv *env = appZelEnv();
    if (!env || !env->queryEnv)
        return;
    // Only the first change after fresh application info marks it stale. The check uses the old
    // folder: moving from "/apps/x/design" to "/tmp/d" rebuilds the environment through
    // initialize() when "/apps/x/design" lies under an application root. While the info is already
    // stale, only the path is stored.
    if (!env->applicationInfoStale && env->designFolder != path) {
        env->applicationInfoStale = true;
        QString ignored;
        if (env->queryEnv->findApplicationRoot(env->designFolder, ignored))
            env->initialize();
    }
    env->designFolder = path;
}

std::shared_ptr<AppInfo> KvZelEnv::applicationInfo()
{
    if (!queryEnv)
        return {};
    // Reloads when the info is stale, and also when no application is loaded. So while no
    // application can be found, every call searches again.
    if (applicationInfoStale || !queryEnv->isLoaded(LoadFlags::APP_INFO)) {
        if (designFolder.isEmpty()) {
            // An empty design folder means no application: the folder is cleared and any loaded
            // application is released.
            applicationFolder.clear();
            if (queryEnv->isLoaded(LoadFlags::APP_INFO))
                queryEnv->releaseApplication();
        } else {
            auto filter = std::make_unique<KvExcludeUserInputsEventFilter>();
            // The design folder is tried first, then the folder that was current at start-up.
            bool found = queryEnv->findApplicationRoot(designFolder, applicationFolder);
            if (!found)
                found = queryEnv->findApplicationRoot(appStartupDirectory(), applicationFolder);
            const bool loaded = queryEnv->isLoaded(LoadFlags::APP_INFO);
            bool current = false;
            if (found && loaded) {
                IOrvaneEnv *query = queryEnv;
                const std::shared_ptr<AppInfo> app = orEmpty([query] { return query->appInfo(); });
                // The application counts as current only when a loaded one has the same folder as
                // the one just found; then no reload is needed.
                current = app && QDir(applicationFolder) == app->directory();
            }
            if (current) {
                // the right application is loaded
            } else if (found) {
                appClearErrors();
                const bool ok = queryEnv->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS,
                                                              QDir(applicationFolder));
                logQueryErrors(appQueryErrors());
                // A failed load is released so that the check below answers empty instead of
                // returning old data.
                if (!ok)
                    queryEnv->releaseApplication();
            } else if (loaded) {
                queryEnv->releaseApplication();
            }
            filter->release();
        }
        // The stale mark is cleared whatever happened, so a stale reload is attempted once per
        // marking.
        applicationInfoStale = false;
    }
    if (!queryEnv->isLoaded(LoadFlags::APP_INFO))
        return {};
    IOrvaneEnv *query = queryEnv;
    return orEmpty([query] { return query->appInfo(); });
}

std::shared_ptr<ProjectInfo> findDesignProject(const std::shared_ptr<AppInfo> &app, const QString &designPath,
                                               const QString &applicationFolder)
{
    if (!app)
        return {};
    const QList<std::shared_ptr<ProjectInfo>> projects = app->projects();
    if (!applicationFolder.isEmpty()) {
        for (const auto &project : projects) {
            // An exact match is compared on absolute path text, so it is case-sensitive, unlike
            // the prefix test below.
            if (project && project->directory().absolutePath() == applicationFolder)
                return project;
        }
    }
    if (!designPath.isEmpty()) {
        for (const auto &project : projects) {
            // The first project in the application's order whose folder is a prefix wins. With
            // projects "/w/app" then "/w/app/sub", a design at "/w/app/sub/d.cfg" takes "/w/app".
            if (project && startsWithFolder(designPath, project->directory()))
                return project;
        }
    }
    return projects.isEmpty() ? nullptr : projects.first();
}

QStringList appBspMpnList(const QString &path)
{
    KvZelEnv *env = appZelEnv();
    if (!env || !env->queryEnv)
        return {};
    // A board-support folder found from the given path takes precedence over the project's data.
    const QString bsp = findBspDirectory(path);
    if (!bsp.isEmpty())
        return loadBspMpnList(QDir(bsp));
    const std::shared_ptr<ProjectInfo> project = designProject(env);
    if (!project)
        return {};
    for (const std::shared_ptr<BspInstance> &instance : project->bspInstances()) {
        // The match uses the stored design folder, not the path passed in.
        if (instance && startsWithFolder(env->designFolder, instance->directory()))
            return loadBspMpnList(instance->directory());
    }
    QStringList mpns = project->mpnList();
    // The device and the additional devices are used only when the project lists no MPNs. With
    // device "X1" and additional ["X2"] the answer is ["X1", "X2"].
    if (mpns.isEmpty()) {
        if (!project->device().isEmpty())
            mpns.append(project->device());
        mpns.append(project->additionalDevices());
    }
    return mpns;
}

QList<std::shared_ptr<ProjectInfo>> appProjects()
{
    KvZelEnv *env = appZelEnv();
    const std::shared_ptr<AppInfo> app = env ? env->applicationInfo() : nullptr;
    return app ? app->projects() : QList<std::shared_ptr<ProjectInfo>>();
}

KvResultOrError<QList<std::shared_ptr<AssetInstance>>> appProjectAssetInstances()
{
    KvZelEnv *env = appZelEnv();
    const std::shared_ptr<ProjectInfo> project = env ? designProject(env) : nullptr;
    // A missing project gives an empty list, not an error, unlike appProjectComponents.
    if (!project)
        return QList<std::shared_ptr<AssetInstance>>();
    return project->assetInstances();
}

KvResultOrError<QStringList> appProjectComponents()
{
    KvZelEnv *env = appZelEnv();
    const std::shared_ptr<ProjectInfo> project = env ? designProject(env) : nullptr;
    if (!project)
        return makeErrorInfo(translate("Information about components not found."));
    return project->components();
}

QSet<QString> appCodegenLicenseTemplates(const QString &path)
{
    QSet<QString> templates;
    KvZelEnv *env = appZelEnv();
    if (!env)
        return templates;
    QueryAPIErrorList errors;
    // Adds the instance's template unless the list holds an error or fatal entry by then.
    const auto take = [&errors, &templates](const std::shared_ptr<AssetInstance> &instance) {
        QList<KvAssetMessage> messages;
        const QString file = KvQueryAssetInstance(instance).codegenLicenseTemplate(messages);
        for (const KvAssetMessage &message : std::as_const(messages))
            errors.add(QueryAPIError(message.severity, message.text));
        if (errors.errorCount() > 0) {
            logQueryErrors(errors);
            return;
        }
        if (!file.isEmpty())
            templates.insert(QFileInfo(file).absoluteFilePath());
    };

    IOrvaneEnv *query = env->queryEnv;
    // Only an application that is already loaded is used; no application load starts here, though
    // applicationInfo may still refresh a stale one.
    const std::shared_ptr<AppInfo> app =
        query && query->isLoaded(LoadFlags::APP_INFO) ? env->applicationInfo() : nullptr;
    if (app) {
        for (const std::shared_ptr<ProjectInfo> &project : app->projects()) {
            if (!project)
                continue;
            for (const std::shared_ptr<AssetInstance> &instance : project->assetInstances()) {
                if (instance)
                    take(instance);
            }
        }
        return templates;
    }
    // Without an application, each library folder of the path's design is made into an asset
    // instance.
    const KvLibraryInfo info = env->loadLibraryInfo(path);
    for (const QString &folder : info.libraryDirectories) {
        const int before = errors.errorCount();
        const std::shared_ptr<AssetInstance> instance = createAssetInstance(errors, QDir(folder));
        // An instance whose creation added errors is skipped.
        if (!instance || errors.errorCount() > before)
            continue;
        take(instance);
    }
    return templates;
}

KvErrorInfo appWriteGeneratedFile(const QString &directory, const QStringList &lines, const QString &licenseSource)
{
    KvZelEnv *env = appZelEnv();
    // Success without writing when there is no environment, no application or no registered
    // writer.
    if (!env || !env->applicationInfo() || !codeWriter())
        return KvErrorInfo::success();
    return codeWriter()(directory, lines, licenseSource, QStringLiteral("kvcfg"));
}

} // namespace velden::config_toolkit
