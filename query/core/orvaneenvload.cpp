// Loading of suite data on request: the step driver, the packs and tools steps that run in
// place, the asynchronous steps and the one pair of end signals every request gets.
#include "query/core/orvaneenv.h"
#include "query/core/manifestpostprocessor.h"

#include "query/api/appinfo.h"
#include "query/api/globalcontentmgr.h"
#include "query/api/isettings.h"
#include "query/api/manifestdb.h"
#include "query/api/orvanepack.h"
#include "query/api/projectinfo.h"
#include "query/api/tool.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/apploader.h"
#include "query/core/assetpathlist.h"
#include "query/core/assetrefloader.h"
#include "query/core/contentpaths.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/manifests/manifestloader.h"
#include "query/core/orvaneenvloaders.h"
#include "query/core/orvanepackdb.h"
#include "query/core/packscanner.h"
#include "query/core/queryerrors.h"
#include "query/core/settings.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"
#include "shared/logginglevels.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace tessaly::zel::zelqueryapi {

namespace {

using shared_toolkit::ERROR;
using shared_toolkit::FATAL;
using shared_toolkit::INFO;
using shared_toolkit::WARNING;

// An empty flag never counts as contained. For example, has(x, NONE) is false even though every
// set trivially holds no bits.
bool has(LoadFlags set, LoadFlags flag)
{
    return flag != LoadFlags::NONE && containsAll(set, flag);
}

// Nanoseconds of one monotonic clock for the whole process.
qint64 monotonicNanoseconds()
{
    // Started on first use and shared by all environments, so stepStart values taken by different
    // calls stay comparable.
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.nsecsElapsed();
}

// Only single named flags map to text. A combined value falls out of the switch and gives an empty
// string, and asyncStepComplete only passes single step flags.
QString loadFlagName(LoadFlags flag)
{
    switch (flag) {
    case LoadFlags::NONE: return QStringLiteral("NONE");
    case LoadFlags::APP_INFO: return QStringLiteral("APP_INFO");
    case LoadFlags::MANIFEST_DATA: return QStringLiteral("MANIFEST_DATA");
    case LoadFlags::ZEL_PACKS: return QStringLiteral("ZEL_PACKS");
    case LoadFlags::TOOLS: return QStringLiteral("TOOLS");
    case LoadFlags::DEVICE_DB: return QStringLiteral("DEVICE_DB");
    case LoadFlags::ASSET_REFS: return QStringLiteral("ASSET_REFS");
    case LoadFlags::APP_INFO_SPECIAL: return QStringLiteral("APP_INFO_SPECIAL");
    case LoadFlags::MANIFEST_DATA_SDK_ONLY: return QStringLiteral("MANIFEST_DATA_SDK_ONLY");
    case LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK: return QStringLiteral("MANIFEST_DATA_IGNORE_DEFAULT_SDK");
    case LoadFlags::APP_INFO_APPLY_APP_SDK: return QStringLiteral("APP_INFO_APPLY_APP_SDK");
    case LoadFlags::SYNCHRONOUS: return QStringLiteral("SYNCHRONOUS");
    }
    return QString();
}

} // namespace

void OrvaneEnv::setLoaders(std::shared_ptr<OrvaneEnvLoaders> loaders)
{
    m_loaders = std::move(loaders);
}

// Starts one request. It refuses an overlapping one, replaces the cancel token (a fresh one if
// none is given) and records the directory and flags. Then it either blocks in loadSynchronously
// or starts the step driver and returns true at once, with the outcome arriving later through the
// end signals.
bool OrvaneEnv::request(const LoadFlags &flags, const QDir *directory, std::shared_ptr<ZelCancelToken> token)
{
    // A second request while busy is refused with an error entry but no end signal, so receivers
    // of the running request see only its own ending.
    if (busy) {
        m_errors.add(QueryAPIError(ERROR, QStringLiteral("Internal error: data loading is already in progress.")));
        return false;
    }
    cancelToken = token ? std::move(token) : std::make_shared<ZelCancelToken>();
    if (directory)
        applicationDirectory = *directory;
    setRequestedFlags(flags);
    // APP_INFO needs a directory from this very call. Without one the request ends at once with a
    // load error, even if an earlier call set applicationDirectory.
    if (!directory && has(flags, LoadFlags::APP_INFO)) {
        m_errors.add(QueryAPIError(ERROR, QStringLiteral("requested application data and used the incorrect API "
                                                         "load call, must use one that supplies an application "
                                                         "path")));
        emitLoadError();
        return false;
    }
    if (has(flags, LoadFlags::SYNCHRONOUS))
        return loadSynchronously();
    loadNextSteps();
    return true;
}

// Runs the step driver inside a local event loop until an internal end signal or the time limit.
// It returns true only if internalDataReady fired during this call.
bool OrvaneEnv::loadSynchronously()
{
    QEventLoop loop;
    bool result = false;
    // The direct connection sets result at emission time, before any queued quit, so the result is
    // right even when the loop never runs.
    const QMetaObject::Connection ready =
        connect(this, &OrvaneEnv::internalDataReady, this, [&result] { result = true; }, Qt::DirectConnection);
    // Queued: an end signal emitted before the loop runs still ends it.
    connect(this, &OrvaneEnv::internalDataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(this, &OrvaneEnv::internalDataLoadError, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    connect(&limit, &QTimer::timeout, &loop, [&loop, &timedOut] {
        timedOut = true;
        loop.quit();
    });
    // endedRequests counts end signals. Comparing it after the loop shows whether this request
    // ended by itself.
    const quint64 endsBefore = endedRequests;
    const bool ok = loadNextSteps();
    // The loop runs only while data is missing and the driver did not fail. For example, when
    // every requested step ran in place, loaded equals requested and the call returns at once.
    if (requested != loaded && ok) {
        limit.start(m_synchronousLoadLimitMs);
        loop.exec();
    }
    disconnect(ready);
    // All three tests are needed. A timeout that races with a late end signal, or a request that
    // has already ended, must not get a second end signal.
    if (timedOut && busy && endedRequests == endsBefore) {
        // The steps still running are canceled; their late answers find the request ended.
        m_errors.add(QueryAPIError(ERROR, tr("The data load did not end within %1 seconds and was canceled.")
                                              .arg(QString::number(m_synchronousLoadLimitMs / 1000.0))));
        emitLoadError();
        cancelToken->cancel();
    }
    return result;
}

// XOR rather than a subset test, so a bit that is loaded but not requested also counts. For
// example, requested APP_INFO|TOOLS with loaded TOOLS leaves APP_INFO, which gives false.
bool OrvaneEnv::allRequestedLoaded(bool skipDeviceDb) const
{
    LoadFlags difference = LoadFlags(std::uint32_t(loaded) ^ std::uint32_t(requested));
    // When the device db step decided to skip, its bit is masked out so the request can finish
    // without it.
    if (skipDeviceDb)
        difference = difference & ~LoadFlags::DEVICE_DB;
    return difference == LoadFlags::NONE;
}

void OrvaneEnv::startStepTimer(const QString &text)
{
    stepStart = monotonicNanoseconds();
    emit startStep(0, text);
}

// Whole milliseconds since the last startStepTimer, truncated. For example, 2,500,000 ns gives 2.
qint64 OrvaneEnv::stepMilliseconds() const
{
    return (monotonicNanoseconds() - stepStart) / 1000000;
}

// The step driver. Each pass picks the first missing data kind in a fixed order: application,
// packs, tools, asset refs, manifests, device db. Packs and tools load in place and the loop goes
// on. Steps that start asynchronous work stop the loop, and their completion goes through
// asyncStepComplete, which marks the bits and calls this again. Returns false once this call has
// emitted a load error.
bool OrvaneEnv::loadNextSteps()
{
    busy = true;
    // A loader that answers inside its own start ends the request from there (and may even
    // let a receiver start the next one): this call then has nothing left to end.
    const quint64 endsBefore = endedRequests;
    // Set by the device db step when no db directory is found and missing it is tolerated. The
    // loop and the final check then ignore DEVICE_DB.
    bool skipDeviceDb = false;
    bool keepGoing = true;
    bool result = true;
    while (keepGoing && !allRequestedLoaded(skipDeviceDb) && !cancelToken->isCanceled()) {
        // Because of the branch order, TOOLS waits for ZEL_PACKS when both are missing. The pack
        // tool folders and external directories are therefore known when tools are scanned.
        const LoadFlags missing = requested & ~loaded;
        if (has(missing, LoadFlags::APP_INFO)) {
            keepGoing = runAppInfoStep(result);
        } else if (has(missing, LoadFlags::ZEL_PACKS)) {
            startStepTimer(QStringLiteral("Loading the Orvane Technology Packs and Early Access Packs"));
            result = loadPacks();
            // The early-access choices are refreshed even when pack loading failed. Without a pack
            // db they become an empty list.
            m_settings->setChoices(SettingEnabledEap,
                                   m_orvanePackDb ? m_orvanePackDb->earlyAccessFeatureIds() : QStringList());
            emit finishStep(0,
                            QStringLiteral("Finished loading the Orvane Technology Packs and Early Access Packs "
                                           "(%1 ms)")
                                .arg(stepMilliseconds()),
                            result);
        } else if (has(missing, LoadFlags::TOOLS)) {
            startStepTimer(QStringLiteral("Loading the tools information"));
            result = loadTools();
            emit finishStep(0, QStringLiteral("Finished loading the tools information (%1 ms)").arg(stepMilliseconds()),
                            result);
        } else if (has(missing, LoadFlags::ASSET_REFS)) {
            keepGoing = runAssetRefsStep(result);
        } else if (has(missing, LoadFlags::MANIFEST_DATA)) {
            // The manifest step never continues this loop. The next pass runs from
            // onManifestsLoaded through asyncStepComplete.
            keepGoing = false;
            result = runManifestStep();
        } else if (has(missing, LoadFlags::DEVICE_DB) && !skipDeviceDb) {
            keepGoing = runDeviceDbStep(result, skipDeviceDb);
        } else {
            // Only modifier bits are left, and no step loads them by themselves.
            m_errors.add(QueryAPIError(ERROR, QStringLiteral("The load request names flags that no data kind of the "
                                                             "request loads (0x%1).")
                                                  .arg(std::uint32_t(missing), 0, 16)));
            result = false;
        }
        // An end signal emitted during the step means the request was already finished from inside
        // it, perhaps with a new one started. Going on would act on the wrong request.
        if (endedRequests != endsBefore)
            return result;
        // A failing in-place step stops the loop, and the failure is reported below.
        if (!result)
            break;
    }

    // Even with all data present, the early-access check can still turn the outcome into a load
    // error.
    if (allRequestedLoaded(skipDeviceDb)) {
        const bool ok = checkEarlyAccessPack();
        if (ok)
            emitDataReady(loaded);
        else
            emitLoadError();
        return ok;
    }
    if (!result) {
        emitLoadError();
        return false;
    }
    // Cancellation without a step failure is reported as a FATAL entry.
    if (cancelToken->isCanceled()) {
        m_errors.add(QueryAPIError(FATAL, QStringLiteral("Operation canceled")));
        emitLoadError();
        return false;
    }
    return true; // an asynchronous step runs; it ends the request or drives the next steps
}

// Starts the asynchronous application load and always returns false, so the driver waits. result
// becomes false only when the step cannot start. The queued completion keeps the app info and make
// time, then hands over to asyncStepComplete.
bool OrvaneEnv::runAppInfoStep(bool &result)
{
    const QString path = applicationDirectory.absolutePath();
    startStepTimer(isRequested(LoadFlags::APP_INFO_SPECIAL)
                       ? QStringLiteral("Loading the application in directory '%1' for creating a new one").arg(path)
                       : QStringLiteral("Loading the application in directory '%1'").arg(path));
    QString tools;
    QString sourceName;
    // Without a tools directory no loader is created. sourceName is filled but not used here.
    if (!findToolsDirectory(tools, sourceName)) {
        emit finishStep(0, QStringLiteral("Finished loading the application directory with error"), false);
        result = false;
        return false;
    }
    AppLoader *loader = m_loaders ? m_loaders->createAppLoader(logger, m_errors, *m_makeVariables, appLoaderTimeout,
                                                               this, QDir(tools), this)
                                  : nullptr;
    if (!loader) {
        m_errors.add(QueryAPIError(ERROR, tr("The application loader is not available.")));
        result = false;
        return false;
    }
    // appLoader tracks the running loader. The completion clears it only if no newer loader has
    // replaced it.
    appLoader = loader;
    connect(
        loader, &AppLoader::appLoadComplete, this,
        [this, loader](bool success) {
            // Taken before the loader goes: a new request may start from the end signals.
            pendingAppInfo = loader->appInfo();
            appLoaderMakeMs = loader->makeMilliseconds();
            if (appLoader == loader)
                appLoader = nullptr;
            loader->deleteLater();
            // If the request has already ended, the app info is kept in pendingAppInfo but not
            // applied.
            if (busy)
                asyncStepComplete(LoadFlags::APP_INFO, success);
        },
        Qt::QueuedConnection);
    connect(loader, &AppLoader::startStep, this, &IOrvaneEnv::startStep);
    connect(loader, &AppLoader::finishStep, this, &IOrvaneEnv::finishStep);
    connect(loader, &AppLoader::verboseOutput, this, &IOrvaneEnv::verboseOutput);
    // selfPointer gives the loader a shared pointer even when no shared owner of this environment
    // exists.
    if (!loader->start(applicationDirectory, cancelMode == 1, selfPointer(), cancelToken)) {
        // A loader that fails to start is freed through deleteLater, and appLoader is cleared so
        // no stale pointer is left.
        loader->deleteLater();
        appLoader = nullptr;
        result = false;
    }
    return false;
}

// Starts one reference loader per project and returns false while any is pending. With no app info
// or no projects the step finishes in place, and the driver continues.
bool OrvaneEnv::runAssetRefsStep(bool &result)
{
    startStepTimer(QStringLiteral("Loading asset repository references"));
    if (m_appInfo) {
        for (const std::shared_ptr<ProjectInfo> &project : m_appInfo->projects()) {
            AssetRefLoader *loader =
                m_loaders ? m_loaders->createAssetRefLoader(gitJobManager, project, m_errors, this) : nullptr;
            if (!loader) {
                m_errors.add(QueryAPIError(ERROR, tr("The asset reference loader is not available.")));
                result = false;
                return false;
            }
            loader->setParent(this);
            connect(
                loader, &AssetRefLoader::loadReferencesFinished, this,
                [this, loader] {
                    loader->storeReferences();
                    loader->deleteLater();
                    // Only the last answer brings the counter to zero. For example, three projects
                    // give three decrements and a single asyncStepComplete.
                    if (--pendingAssetRefLoads == 0 && busy)
                        asyncStepComplete(LoadFlags::ASSET_REFS, true);
                },
                Qt::QueuedConnection);
            // Counted before load(), so the count already covers this loader whenever its
            // completion is handled.
            ++pendingAssetRefLoads;
            loader->load();
        }
    }
    if (pendingAssetRefLoads != 0)
        return false;
    loaded = loaded | LoadFlags::ASSET_REFS;
    emit finishStep(0, QStringLiteral("Finished loading asset repository references"), true);
    return true;
}

// Resolves the tools directory, creates the manifest db for the tools version, rejects operating
// mode 0, then builds the loader and starts the super-manifest load. The return value only says
// whether the start succeeded; completion arrives through manifestLoadComplete.
bool OrvaneEnv::runManifestStep()
{
    startStepTimer(QStringLiteral("Loading the manifest data"));
    if (!resolveToolsDirectory()) {
        emit finishStep(0, QStringLiteral("Finished loading the manifest data with error"), false);
        return false;
    }
    // Replaced before the mode check, so a rejected request still leaves the newly created db in
    // place.
    m_manifestDb = m_loaders ? m_loaders->createManifestDb(m_toolsVersion) : nullptr;
    if (m_operatingMode == 0) {
        m_errors.add(QueryAPIError(ERROR, QStringLiteral("OFFLINE mode is no longer supported. Use Local Content "
                                                         "instead.")));
        return false;
    }
    ManifestLoaderSetup setup{logger,
                              downloadManager,
                              m_errors,
                              m_orvanePackDb,
                              m_manifestDb,
                              m_operatingMode,
                              m_settings,
                              toolHelpLocation(QStringLiteral("stashel-cli"), m_toolDb.get()),
                              isRequested(LoadFlags::MANIFEST_DATA_SDK_ONLY)};
    std::unique_ptr<ManifestLoader> loader =
        m_loaders && m_manifestDb ? m_loaders->createManifestLoader(setup) : nullptr;
    // Assigning destroys any previous manifest loader held here.
    manifestLoader = std::move(loader);
    if (!manifestLoader) {
        m_errors.add(QueryAPIError(ERROR, tr("The manifest loader is not available.")));
        return false;
    }
    connect(manifestLoader.get(), &ManifestLoader::startStep, this, &IOrvaneEnv::startStep);
    connect(manifestLoader.get(), &ManifestLoader::finishStep, this, &IOrvaneEnv::finishStep);
    connect(manifestLoader.get(), &ManifestLoader::verboseOutput, this, &IOrvaneEnv::verboseOutput);
    connect(manifestLoader.get(), &ManifestLoader::statusMessage, this, &IOrvaneEnv::statusMessage);
    // The direct connection makes onManifestsLoaded run inside the emitter's call. That handler
    // checks busy to ignore loaders of requests that have ended.
    connect(
        manifestLoader.get(), &ManifestLoader::manifestLoadComplete, this,
        [this](bool success) { onManifestsLoaded(LoadFlags::MANIFEST_DATA, success); }, Qt::DirectConnection);
    return manifestLoader->loadSuperManifests(cancelToken);
}

// Takes the db directory from the app info, or from the default library paths without one. An
// empty directory is an error only when the app's data kind is 2; otherwise it is an INFO and the
// db is skipped. Both cases return true so the driver decides. Otherwise the download is requested
// and the step waits for onDeviceDbDownloaded.
bool OrvaneEnv::runDeviceDbStep(bool &result, bool &skipDeviceDb)
{
    startStepTimer(QStringLiteral("Loading the device db"));
    const QString directory = m_appInfo ? m_appInfo->deviceDbDirectory() : libraryPaths(QString()).directory();
    if (directory.isEmpty()) {
        const QString text = m_appInfo ? QStringLiteral("Unable to identify a DeviceDb for the application.")
                                       : QStringLiteral("Unable to find a default DeviceDb in the ManifestDb.");
        if (m_appInfo && m_appInfo->dataKind() == 2) {
            m_errors.add(QueryAPIError(ERROR, text));
            result = false;
        } else {
            m_errors.add(QueryAPIError(INFO, text));
            skipDeviceDb = true;
        }
        return true;
    }
    const std::shared_ptr<GlobalContentMgr> manager = globalContentMgr(m_errors);
    if (!manager) {
        result = false;
        return true;
    }
    // UniqueConnection stops a repeated step from connecting the slot twice to the shared manager.
    connect(manager.get(), &GlobalContentMgr::downloadComplete, this, &OrvaneEnv::onDeviceDbDownloaded,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // Stored so onDeviceDbDownloaded can tell this download's answer from others on the same
    // manager.
    deviceDbDirectory = directory;
    manager->requestAssetDownload(directory, m_errors, false);
    return false;
}

// Rebuilds the pack db from scratch and scans the user data directory, then the system one. A
// failed user scan skips the system scan and leaves ZEL_PACKS unset. m_packDb aliases the same db.
bool OrvaneEnv::loadPacks()
{
    if (isLoaded(LoadFlags::ZEL_PACKS))
        return true;
    m_orvanePackDb = std::make_shared<OrvanePackDb>();
    m_packDb = m_orvanePackDb;
    // The scanner refills this list, and loadTools reads it afterwards.
    externalToolDirectories.clear();
    PackScanner scanner(logger, m_errors, m_orvanePackDb, externalToolDirectories);
    logger.logMessage(INFO, 0, QStringLiteral("OrvaneEnv: loading Orvane packs"));
    const std::shared_ptr<ISettings> settings = m_settings;
    if (!scanner.scan(userDataDirectory(), settings) || !scanner.scan(systemDataDirectory(), settings))
        return false;
    loaded = loaded | LoadFlags::ZEL_PACKS;
    return true;
}

// Scans the base tools, then each pack's tools folder, then the external directories into a new
// ToolDb. Scan results are ignored, so only a missing base tools directory fails the step.
bool OrvaneEnv::loadTools()
{
    if (!resolveToolsDirectory()) {
        addAndLog(m_errors, &logger, QStringLiteral("Could not find the base tools directory"), ERROR, ERROR);
        return false;
    }
    logger.logMessage(INFO, 0, QStringLiteral("OrvaneEnv: loading tool data"));
    auto db = std::make_shared<ToolDb>();
    m_toolDb = db;
    ToolsScanner scanner(logger, m_errors, db);
    // A rejected base tool is reported by the scanner with its file; the pack and external
    // tools are read all the same, so that one broken tool does not hide the others.
    scanner.scan(QDir(toolsDirectory), ToolSource{QString(), m_toolsVersion, QString(), BaseTools}, true,
                 ToolsScanner::BaseToolsMode);
    if (m_orvanePackDb) {
        for (const std::shared_ptr<OrvanePack> &pack : m_orvanePackDb->packs()) {
            // Early-access packs are tagged apart from regular packs in the tool source.
            const ToolSource source{pack->title(), pack->version(), pack->guid(),
                                    pack->earlyAccess() ? EarlyAccessPack : Pack};
            scanner.scan(QDir(pack->path().filePath(QStringLiteral("tools"))), source, true,
                         ToolsScanner::PackToolsMode);
        }
    }
    for (const QString &directory : std::as_const(externalToolDirectories)) {
        // External tools carry no title or guid, and version zero.
        scanner.scan(QDir(directory), ToolSource{QString(), Version(0), QString(), ExternalDirectory}, true,
                     ToolsScanner::ExternalDirectoryMode);
    }
    loaded = loaded | LoadFlags::TOOLS;
    return true;
}

// Common end of the asynchronous steps. On failure it reports and emits the load error. On success
// it finishes the step message and adds the step's bit plus any requested modifier bits of that
// kind to loaded. It applies SDK filtering once app info and manifests are both present, then
// reenters the driver.
void OrvaneEnv::asyncStepComplete(LoadFlags flag, bool success)
{
    if (!success) {
        const QString text = QStringLiteral("The asyncStepComplete failed for LoadFlag %1.").arg(loadFlagName(flag));
        // Application and manifest failures go to verbose output at level 5 instead of the error
        // list.
        if (flag == LoadFlags::APP_INFO || flag == LoadFlags::MANIFEST_DATA)
            emit verboseOutput(5, QStringLiteral("Error: ") + text);
        else
            m_errors.add(QueryAPIError(ERROR, text));
        emitLoadError();
        return;
    }
    LoadFlags bits = flag;
    if (flag == LoadFlags::APP_INFO) {
        m_appInfo = std::move(pendingAppInfo);
        pendingAppInfo.reset();
        // The tools directory depends on the new app info. If it cannot be resolved, the app info
        // is dropped and the request ends.
        if (!resolveToolsDirectory()) {
            m_appInfo.reset();
            emit finishStep(0, QStringLiteral("Finished loading the application data with error"), false);
            emitLoadError();
            return;
        }
        emit finishStep(0,
                        QStringLiteral("Finished loading the application data (%1 ms total, %2 make)")
                            .arg(stepMilliseconds())
                            .arg(appLoaderMakeMs),
                        true);
        // Modifier bits are marked loaded with APP_INFO only if they were requested, keeping the
        // exact match in allRequestedLoaded.
        for (LoadFlags modifier : {LoadFlags::APP_INFO_SPECIAL, LoadFlags::APP_INFO_APPLY_APP_SDK}) {
            if (isRequested(modifier))
                bits = bits | modifier;
        }
        // Filters by the application SDK here only if the manifests arrived first. For example, a
        // plain app load after manifests filters, while APP_INFO_SPECIAL without
        // APP_INFO_APPLY_APP_SDK does not.
        if (isLoaded(LoadFlags::MANIFEST_DATA)
            && (!isRequested(LoadFlags::APP_INFO_SPECIAL) || isRequested(LoadFlags::APP_INFO_APPLY_APP_SDK)))
            filterManifestsByApplicationSdk();
    } else if (flag == LoadFlags::ASSET_REFS) {
        emit finishStep(0,
                        QStringLiteral("Finished loading the asset repository references (%1 ms)")
                            .arg(stepMilliseconds()),
                        true);
    } else if (flag == LoadFlags::MANIFEST_DATA) {
        emit finishStep(0, QStringLiteral("Finished loading the manifest data (%1 ms)").arg(stepMilliseconds()), true);
        for (LoadFlags modifier : {LoadFlags::MANIFEST_DATA_SDK_ONLY, LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK}) {
            if (isRequested(modifier))
                bits = bits | modifier;
        }
        // Mirror of the app-info case, tested on loaded bits. App info already present means
        // filtering by its SDK; otherwise the settings SDK applies unless the request ignores the
        // default SDK.
        if (isLoaded(LoadFlags::APP_INFO)
            && (!isLoaded(LoadFlags::APP_INFO_SPECIAL) || isLoaded(LoadFlags::APP_INFO_APPLY_APP_SDK)))
            filterManifestsByApplicationSdk();
        else if (!isRequested(LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK))
            filterManifestsBySettingsSdk();
    } else if (flag == LoadFlags::DEVICE_DB) {
        emit finishStep(0, QStringLiteral("Finished loading the device db (%1 ms)").arg(stepMilliseconds()), true);
    }
    // Bits are added before reentering the driver, so the next pass sees this step as done.
    loaded = loaded | bits;
    loadNextSteps();
}

// Post-processes in a fixed order: pack locations first, then the temporary Git config for local
// repositories when the setting reads Turn On in any case, then removal of local file items. Only
// after that is the result passed to asyncStepComplete.
void OrvaneEnv::onManifestsLoaded(LoadFlags flag, bool success)
{
    if (!busy)
        return; // a loader of a request that has ended already
    if (m_manifestDb)
        ManifestPostProcessor(*this).resolveAllPackLocations();
    // A failed Git setup only adds a warning and does not fail the step.
    if (m_manifestDb
        && m_settings->value(SettingGitSafeDirectory).toString().compare(QLatin1String("Turn On"), Qt::CaseInsensitive)
               == 0
        && !gitJobManager->setupTemporaryGlobalGitConfig(m_manifestDb->localRepositoryGitDirs(), m_errors)) {
        m_errors.add(QueryAPIError(WARNING, QStringLiteral("The temporary Git configuration was created with errors. "
                                                           "Some Git commands might not work correctly. If you run "
                                                           "into problems, check Git-related error messages and "
                                                           "update your Git settings if needed.")));
    }
    if (m_manifestDb)
        ManifestPostProcessor(*this).dropAllLocalFileItems();
    if (!success)
        m_errors.add(QueryAPIError(ERROR, QStringLiteral("Manifest loading completed with error.")));
    asyncStepComplete(flag, success);
}

void OrvaneEnv::onDeviceDbDownloaded(const QueryAPIErrorList &, const QString &asset, const QString &commit,
                                     const QString &directory, bool success)
{
    // An answer matches if its directory is the one requested, or if its asset and commit match
    // the stored ones. Other downloads on the shared manager are ignored and keep the connection.
    if (directory != deviceDbDirectory && (asset != deviceDbAsset || commit != deviceDbCommit))
        return;
    // Disconnects on the matching answer, even when the request has ended, so the slot fires once
    // per request.
    if (auto *manager = qobject_cast<GlobalContentMgr *>(sender()))
        disconnect(manager, &GlobalContentMgr::downloadComplete, this, &OrvaneEnv::onDeviceDbDownloaded);
    if (!busy)
        return; // the request that asked for it has ended
    if (!success) {
        m_errors.add(
            QueryAPIError(ERROR, QStringLiteral("Global asset download of %1 loading completed with error.").arg(asset)));
    }
    asyncStepComplete(LoadFlags::DEVICE_DB, success);
}

// Returns the owning shared pointer when one exists. Otherwise it returns an aliasing pointer with
// an empty owner that points at this and never deletes it.
std::shared_ptr<OrvaneEnv> OrvaneEnv::selfPointer()
{
    if (std::shared_ptr<OrvaneEnv> owned = weak_from_this().lock())
        return owned;
    // Made by createOrvaneEnv, no shared pointer owns it: a non-owning one, since the loaders
    // it hands this to are its own members and end before it.
    return std::shared_ptr<OrvaneEnv>(std::shared_ptr<OrvaneEnv>(), this);
}

// endedRequests is raised before the signals. Receivers that start a new request, and callers
// comparing counts, then already see this request as ended.
void OrvaneEnv::emitDataReady(LoadFlags flags)
{
    ++endedRequests;
    emit internalDataReady(flags);
    emit dataReady(flags);
}

// Delegates to a temporary ManifestPostProcessor, as do the two filters below.
bool OrvaneEnv::checkEarlyAccessPack()
{
    return ManifestPostProcessor(*this).checkEarlyAccessPack();
}

void OrvaneEnv::filterManifestsByApplicationSdk()
{
    ManifestPostProcessor(*this).filterManifestsByApplicationSdk();
}

void OrvaneEnv::filterManifestsBySettingsSdk()
{
    ManifestPostProcessor(*this).filterManifestsBySettingsSdk();
}

} // namespace tessaly::zel::zelqueryapi
