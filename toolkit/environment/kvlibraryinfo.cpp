/*
 * Finds a design's device-support library folders through the query environment and turns them
 * into file lists, environment variables, download requests and errors. loadLibraryInfo does the
 * core work: it switches to the design's folder, takes paths from explicit overrides, the
 * enclosing application or a search, asks to download folders it found by search, then restores
 * the folder. The app functions wrap it for callers. Every download request is checked first by
 * checkDownloadFolder or isUsableAssetComponent, and a refusal is reported through the
 * downloadComplete signal with success false.
 */
#include "toolkit/environment/kvlibraryinfo.h"

#include "query/api/appinfo.h"
#include "query/api/globalcontentmgr.h"
#include "query/api/iorvaneenv.h"
#include "query/core/assetpathlist.h"
#include "query/core/contentpaths.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvzelenv.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("KvZelEnv", text);
}

/// One debug entry, written to the log at once.
QueryAPIError logDebug(const QString &text)
{
    // Severity 1, which fromQueryErrors skips, so these entries are logged but never turn a result
    // into an error.
    const QueryAPIError entry(1, text);
    logQueryErrors(QueryAPIErrorList{entry});
    return entry;
}

/// Publishes the library files; a folder that cannot be told apart in the list is named in
/// the query environment's log.
void exportLibraryFiles(KvZelEnv *env, const QStringList &files)
{
    setDeviceLibraryPathsEnv(files, env->queryEnv ? env->queryEnv->queryLogger() : nullptr);
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    // Both sides are made absolute and cleaned, and the root gets a trailing '/' so a sibling
    // sharing its prefix does not count: /c/content holds /c/content/a/b but not /c/content2/x.
    // The folder itself is not inside, and an empty folder holds nothing.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    return !folder.isEmpty() && cleaned.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

/// The folder a download may write to: its last two components name the asset and the commit,
/// nothing in it climbs, and a folder still to be made lies in the global content folder.
bool checkDownloadFolder(IOrvaneEnv *query, const QString &assetPath, QueryAPIErrorList &errors)
{
    // Native separators are converted first, so backslash paths split too. Example:
    // 'store/mylib/abc123' passes on 'mylib' and 'abc123', 'x/../abc' fails on '..', and a single
    // part like 'abc' fails for having fewer than two.
    const QStringList parts = QDir::fromNativeSeparators(assetPath).split(QLatin1Char('/'));
    const bool climbs = parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral(".."));
    if (parts.size() < 2 || climbs || !isUsableAssetComponent(parts.at(parts.size() - 2))
        || !isUsableAssetComponent(parts.last())) {
        errors.add(QueryAPIError(4, translate("The asset path '%1' does not name an asset and a commit.")
                                        .arg(assetPath)));
        return false;
    }
    // An existing folder is accepted wherever it lies; only a folder still to be made must be
    // inside the global content folder.
    if (QFileInfo(assetPath).isDir())
        return true;
    const QString content = globalContentPath(query->settings());
    if (!isInsideFolder(assetPath, content)) {
        errors.add(QueryAPIError(4, translate("The asset path '%1' lies outside the global content folder '%2'.")
                                        .arg(assetPath, QDir(content).absolutePath())));
        return false;
    }
    return true;
}

} // namespace

bool isUsableAssetComponent(const QString &component)
{
    // A form like 'C:' fails on the colon, and any name containing a slash or backslash fails
    // before the absolute-path test.
    return !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..")
           && !component.contains(QLatin1Char('/')) && !component.contains(QLatin1Char('\\'))
           && !component.contains(QLatin1Char(':')) && !QDir::isAbsolutePath(component);
}

KvErrorInfo fromQueryErrors(const QueryAPIErrorList &errors)
{
    QString text;
    bool failed = false;
    // Entries of any other severity are skipped, so a list with no severity 4 or 5 entry yields
    // success.
    for (const QueryAPIError &entry : errors) {
        if (entry.severity() != 4 && entry.severity() != 5)
            continue;
        failed = true;
        text += entry.toStringList().join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // The text keeps a line feed after the last entry as well.
    return failed ? KvErrorInfo(-1, text) : KvErrorInfo::success();
}

KvErrorInfo environmentCreationFailure(const QueryAPIErrorList &errors)
{
    const KvErrorInfo failure = fromQueryErrors(errors);
    if (failure.isError())
        return failure;
    // Reached when creation left no severity 4 or 5 entry, so fromQueryErrors succeeded; a generic
    // message keeps the result a failure.
    return makeErrorInfo(QCoreApplication::translate("KvZelEnv", "The query environment could not be created."));
}

QStringList libraryFilePaths(const KvLibraryInfo &info)
{
    // A set, so a folder named both as device database and as library folder yields one file; the
    // set's iteration order, not the input order, fixes the result's order.
    QSet<QString> folders;
    if (!info.deviceDbDirectory.isEmpty())
        folders.insert(info.deviceDbDirectory);
    for (const QString &folder : info.libraryDirectories)
        folders.insert(folder);
    QStringList files;
    for (const QString &folder : std::as_const(folders)) {
        const QDir dir(folder);
        // The first existing name wins, so a folder with both files contributes only the first and
        // a folder with neither contributes nothing.
        for (const QString &name : {deviceSupportFileName(), propsJsonFileName()}) {
            const QString file = dir.absoluteFilePath(name);
            if (QFileInfo::exists(file)) {
                files.append(file);
                break;
            }
        }
    }
    return files;
}

KvLibraryInfo KvZelEnv::loadLibraryInfo(const QString &designPath)
{
    KvLibraryInfo info;
    QueryAPIErrorList collected;
    appClearErrors();
    // Saved because the switch below repoints the environment; whichever branch runs, it is
    // restored or forgotten at the end.
    const QString remembered = designFolder;
    appSetDesignFolder(designPath); // may have made the query environment anew

    AssetPathList paths;
    bool inApplication = false;
    IOrvaneEnv *query = queryEnv;
    // Explicit overrides win over everything, including an enclosing application.
    if (query && query->hasDevicePathOverrides()) {
        paths = query->libraryPaths(designPath);
        info.pathsOverridden = true;
    } else if (const std::shared_ptr<AppInfo> app = applicationInfo()) {
        inApplication = true;
        logDebug(translate("Loading library information for application located at: %1").arg(applicationFolder));
        paths = app->assetPaths();
        // When the application reports no device database folder, the process has a GUI and
        // manifests are not loaded, the manifests are loaded with user input blocked and the paths
        // are asked for again.
        if (paths.directory().isEmpty() && qobject_cast<QApplication *>(QCoreApplication::instance())
            && !query->hasDevicePathOverrides() && !query->isLoaded(LoadFlags::MANIFEST_DATA)) {
            if (appLoadEnvironmentDataBlocked(LoadFlags::MANIFEST_DATA))
                paths = app->assetPaths();
        }
        // Read after the possible manifest load rather than before it.
        info.pathsOverridden = query->hasDevicePathOverrides();
        logQueryErrors(query->errors());
    } else {
        // Without a query environment, a temporary one is built from the process arguments for
        // this search only and destroyed at the end of the branch; queryEnvFailure records success
        // or why creation failed.
        IOrvaneEnv *search = query;
        IOrvaneEnv *temporary = nullptr;
        if (!search) {
            QueryAPIErrorList creationErrors;
            temporary = m_factory.createTemporary(0, argumentCount, arguments.data(), creationErrors);
            logQueryErrors(creationErrors);
            collected.addAll(creationErrors);
            search = temporary;
            queryEnvFailure = temporary ? KvErrorInfo::success() : environmentCreationFailure(creationErrors);
        }
        if (search) {
            collected.add(logDebug(
                translate("Loading library information for non-app located at: %1").arg(designFolder)));
            bool manifestsReady = true;
            // Overrides need no manifests; otherwise a failed blocked load leaves the paths empty.
            if (!search->hasDevicePathOverrides() && !search->isLoaded(LoadFlags::MANIFEST_DATA))
                manifestsReady = appLoadEnvironmentDataBlocked(LoadFlags::MANIFEST_DATA);
            if (manifestsReady) {
                paths = search->libraryPaths(designPath);
                info.pathsOverridden = search->hasDevicePathOverrides();
            }
            logQueryErrors(search->errors());
            collected.addAll(search->errors());
        }
        if (temporary)
            m_factory.destroy(temporary);
    }
    // When no branch filled the paths, deviceDbDirectory is empty, which callers treat as no
    // library information.
    info.deviceDbDirectory = paths.directory();
    info.libraryDirectories = paths.paths();

    // Downloads are requested only for folders found by search; folders from an application or
    // from explicit overrides are used as they are.
    if (!inApplication && !info.pathsOverridden) {
        if (!info.deviceDbDirectory.isEmpty())
            requestAssetDownload(info.deviceDbDirectory);
        for (const QString &folder : std::as_const(info.libraryDirectories))
            requestAssetDownload(folder);
    }

    // With no earlier folder, the design folder is forgotten instead of being left on this design.
    if (!remembered.isEmpty())
        appSetDesignFolder(remembered);
    else
        appForgetDesignFolder();

    // Read anew: restoring the design path may have made the query environment again.
    info.error = fromQueryErrors(queryEnv ? queryEnv->errors() : collected);
    // When no query environment remains, the error comes from what this call collected: errors
    // from creating the temporary environment and from the search.
    return info;
}

void KvZelEnv::requestAssetDownloadHelper()
{
    if (!queryEnv)
        return;
    const std::shared_ptr<GlobalContentMgr> manager = queryEnv->globalContentMgr();
    if (!manager)
        return;
    GlobalContentMgr *m = manager.get();
    // UniqueConnection stops repeated calls from connecting the same pair twice, so each download
    // event is forwarded once however many downloads were requested.
    connect(m, &GlobalContentMgr::standardOutReady, this, &KvZelEnv::emitStreamStdout, Qt::UniqueConnection);
    connect(m, &GlobalContentMgr::standardErrorReady, this, &KvZelEnv::emitStreamStderr, Qt::UniqueConnection);
    connect(m, &GlobalContentMgr::startingGitCommand, this, &KvZelEnv::emitLevelZeroStartStep, Qt::UniqueConnection);
    connect(m, &GlobalContentMgr::finishedGitCommand, this, &KvZelEnv::emitLevelZeroFinishStep,
            Qt::UniqueConnection);
    connect(m, &GlobalContentMgr::downloadComplete, this, &KvZelEnv::downloadComplete, Qt::UniqueConnection);
}

void KvZelEnv::requestAssetDownload(QString assetPath)
{
    if (!queryEnv)
        return;
    try {
        requestAssetDownloadHelper();
        const std::shared_ptr<GlobalContentMgr> manager = queryEnv->globalContentMgr();
        if (!manager)
            return;
        QueryAPIErrorList refusal;
        // A refused path ends the same way a download does, through downloadComplete with success
        // false and empty asset and commit, so listeners need no separate failure path.
        if (!checkDownloadFolder(queryEnv, assetPath, refusal)) {
            logQueryErrors(refusal);
            errors.addAll(refusal);
            emit downloadComplete(errors, QString(), QString(), assetPath, false);
            return;
        }
        manager->requestAssetDownload(assetPath, errors, true);
    } catch (const std::exception &error) {
        // A slot: nothing may reach the event loop.
        qCDebug(lcLocal) << "Unexpected failure. " << error.what();
    }
}

KvResultOrError<KvDeviceLibraries> appLoadLibraryInfo(const QString &designPath)
{
    if (KvZelEnv *env = appZelEnv()) {
        const KvLibraryInfo info = env->loadLibraryInfo(designPath);
        // A design counts as having libraries only when a device database folder is known; library
        // folders alone are not enough.
        if (!info.deviceDbDirectory.isEmpty()) {
            const QStringList files = libraryFilePaths(info);
            KvDeviceLibraries libraries(info.pathsOverridden ? 0 : 1, files);
            exportLibraryFiles(env, files);
            return libraries;
        }
        // The environment's own reason (a response or settings file that does not read, say)
        // says more than the missing libraries it led to.
        if (info.error.isError())
            return info.error;
    }
    return noLibraryInfoError(designPath);
}

KvResultOrError<QDir> obtainLatestDeviceDb()
{
    // Every failure path, including a caught runtime_error, returns this same message, so the
    // cause shows only in the debug log.
    const KvErrorInfo failure = makeErrorInfo(translate("Failed to obtain latest device-db."));
    try {
        KvZelEnv *env = appZelEnv();
        IOrvaneEnv *query = appQueryEnv();
        if (!env || !query)
            return failure;
        // The device database is loaded with input blocked when it is not yet loaded; if that load
        // fails, no lookup is tried.
        if (!query->isLoaded(LoadFlags::DEVICE_DB) && !appLoadEnvironmentDataBlocked(LoadFlags::DEVICE_DB))
            return failure;
        // Uses the stored design folder, so the result follows whichever design the environment
        // was last pointed at.
        const KvLibraryInfo info = env->loadLibraryInfo(env->designFolder);
        if (info.deviceDbDirectory.isEmpty())
            return failure;
        return QDir(info.deviceDbDirectory);
    } catch (const std::runtime_error &error) {
        qCDebug(lcLocal) << "Unexpected failure. " << error.what();
        return failure;
    }
}

KvResultOrError<QString> appDeviceDbPath(const QString &designPath)
{
    if (KvZelEnv *env = appZelEnv()) {
        const KvLibraryInfo info = env->loadLibraryInfo(designPath);
        // Unlike appLoadLibraryInfo, an environment error is returned even when a device database
        // folder was found, and the library files are exported before that folder is checked.
        if (info.error.isError())
            return info.error;
        exportLibraryFiles(env, libraryFilePaths(info));
        if (!info.deviceDbDirectory.isEmpty())
            return info.deviceDbDirectory;
    }
    return noLibraryInfoError(designPath);
}

void appDownloadAsset(const QString &asset, const QString &commit, const QString &destination, bool flag)
{
    KvZelEnv *env = appZelEnv();
    IOrvaneEnv *query = appQueryEnv();
    if (!env || !query)
        return;
    if (!query->isLoaded(LoadFlags::MANIFEST_DATA))
        appLoadEnvironmentDataBlocked(LoadFlags::MANIFEST_DATA);
    // The manager's signals are connected to this environment's forwarding slots before the
    // request, so progress of this download reaches listeners.
    env->requestAssetDownloadHelper();
    const std::shared_ptr<GlobalContentMgr> manager = query->globalContentMgr();
    if (!manager)
        return;
    QueryAPIErrorList refusal;
    // Asset and commit are checked first; the destination is checked only when both pass and it is
    // not empty.
    if (!isUsableAssetComponent(asset) || !isUsableAssetComponent(commit))
        refusal.add(QueryAPIError(4, translate("The asset '%1' or its commit '%2' cannot name a folder.")
                                         .arg(asset, commit)));
    else if (!destination.isEmpty())
        checkDownloadFolder(query, destination, refusal);
    if (!refusal.isEmpty()) {
        logQueryErrors(refusal);
        env->errors.addAll(refusal);
        emit env->downloadComplete(env->errors, asset, commit, destination, false);
        return;
    }
    manager->requestAssetDownload(env->errors, asset, commit, destination, flag);
}

void appObtainAsset(const QString &asset, const QString &commit, bool flag, bool force)
{
    KvZelEnv *env = appZelEnv();
    IOrvaneEnv *query = appQueryEnv();
    if (!env || !query)
        return;
    const std::shared_ptr<GlobalContentMgr> manager = query->globalContentMgr();
    // The local copy is looked up only for usable names, so a bad name falls through to
    // appDownloadAsset, which refuses it when a manager exists.
    if (!force && manager && isUsableAssetComponent(asset) && isUsableAssetComponent(commit)
        && manager->hasLocalCopy(asset, commit)) {
        // Reported through the same completion signal with success true, so callers handle a local
        // copy and a finished download alike.
        env->emitDownloadComplete(asset, commit, manager->localCopyDirectory(asset, commit).absolutePath(), true);
        return;
    }
    appDownloadAsset(asset, commit, QString(), flag);
}

void appExportLibraryPaths(const QStringList &paths)
{
    // The paths are joined with ',' and encoded in the local 8-bit encoding.
    qputenv("ZEL_DEVICE_LIBRARY_PATHS", paths.join(QLatin1Char(',')).toLocal8Bit());
}

} // namespace velden::config_toolkit
