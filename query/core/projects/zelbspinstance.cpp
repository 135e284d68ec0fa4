/*
 * Builds and prepares instances of board-support-package folders. create reads the version, takes
 * the BSP name from the folder names, sets the layout from which files exist, and loads
 * "props.json" through BspJson; from that document it takes the capabilities and the ".zelx" files
 * of the dependency folder. The scan cache, when given, answers the existence checks and the
 * loads. prepareDownloadedBsp turns a freshly downloaded copy into a BSP: it removes its ".git"
 * folder, renames its makefile, resolves the request's dependencies with the SDK filter off, and
 * writes them through writeAssetRequests into the dependency folder. Each step reports into the
 * error list given at construction.
 */
#include "query/core/projects/zelbspinstance.h"

#include "query/api/iorvaneenv.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/capabilities.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/projects/bspjson.h"
#include "query/core/projects/scancache.h"
#include "query/core/projects/zelassetrequest.h"
#include "toolkit/core/kvfoldertree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

namespace {

// Severity given to every error this file adds.
constexpr int kError = 4;

// Stripped from folder and repository names to get the BSP name; its size is the number of
// characters cut.
const QString kTargetPrefix = QStringLiteral("TARGET_");

QString tr(const char *text)
{
    return QCoreApplication::translate("BspInstance", text);
}

/// The folder below the root that the name leads to; empty when it would leave the root.
QString folderInside(const QDir &root, const QString &name)
{
    // Both sides are cleaned so ".." segments are resolved before the prefix test. Example: root
    // "/p/bsp" with "deps" gives "/p/bsp/deps"; "../x" gives "/p/x" and is refused. An empty name
    // or "." gives the root itself, which lacks the trailing "/", so it is refused too. An
    // absolute name stays absolute and is refused unless it lies below the root.
    const QString base = QDir::cleanPath(root.absolutePath());
    const QString path = QDir::cleanPath(root.absoluteFilePath(name));
    return path.startsWith(base + QLatin1Char('/')) ? path : QString();
}

} // namespace

// Capabilities start as the default provider; create replaces it only when the document lists
// capability tokens.
ZelBspInstance::ZelBspInstance(QueryAPIErrorList *errors)
    : m_capabilities(std::make_shared<const CapabilitiesProvider>()), m_errors(errors)
{
}

std::shared_ptr<ZelBspInstance> ZelBspInstance::create(QueryAPIErrorList &errors, const QDir &directory,
                                                       ScanCache *cache)
{
    // The local cache is used only when the caller passes none, and it lasts only for this call.
    ScanCache own;
    ScanCache &files = cache ? *cache : own;
    auto instance = std::make_shared<ZelBspInstance>(&errors);
    if (!instance->readVersion(errors, directory, &files))
        return nullptr;
    instance->m_name = bspNameFromDirectory(directory);
    const QString propsPath = directory.filePath(QStringLiteral("props.json"));
    // Layout is 1 only when both "props.json" and "bsp.mk" exist, else 0, so every instance made
    // here replaces the member default.
    instance->m_layout =
        files.exists(propsPath) && files.exists(directory.filePath(QStringLiteral("bsp.mk"))) ? 1 : 0;
    auto document = std::make_shared<BspJson>(&errors);
    // A document that fails to load drops the whole instance, even though the version and layout
    // were already read.
    if (!document->load(propsPath, &files))
        return nullptr;
    instance->m_bspJson = document;
    QStringList tokens;
    // An empty token list keeps the default provider.
    if (document->capabilities(tokens) && !tokens.isEmpty())
        instance->m_capabilities = std::make_shared<const CapabilitiesProvider>(tokens);
    QString depsDir;
    if (document->depsDir(depsDir)) {
        const QString deps = folderInside(directory, depsDir);
        // A dependency folder outside the BSP is reported, but the instance is still returned,
        // with no ".zelx" files.
        if (deps.isEmpty()) {
            errors.add(QueryAPIError(kError, tr("The BSP dependency folder '%1' lies outside the BSP folder '%2'.")
                                                 .arg(depsDir, directory.absolutePath())));
        } else {
            const QDir folder(deps);
            // Only the folder's own entries are listed, not subfolders, in the order the file
            // system gives them.
            const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.zelx")}, QDir::NoFilter,
                                                               QDir::Unsorted);
            for (const QFileInfo &entry : entries)
                instance->m_zelxFiles.append(entry.absoluteFilePath());
        }
    }
    return instance;
}

void ZelBspInstance::copyFrom(const Instance &other)
{
    // The BSP fields are copied only from another ZelBspInstance. The error list and the ".zelx"
    // list stay as they are.
    if (const auto *bsp = dynamic_cast<const ZelBspInstance *>(&other)) {
        m_capabilities = bsp->m_capabilities;
        m_bspJson = bsp->m_bspJson;
        m_layout = bsp->m_layout;
        m_name = bsp->m_name;
    }
    Instance::copyFrom(other);
}

std::shared_ptr<ZelBspInstance> ZelBspInstance::cloneWithName(const QString &name) const
{
    auto copy = std::make_shared<ZelBspInstance>(m_errors);
    copy->copyFrom(*this);
    // Set after copyFrom, which would otherwise leave the source's name.
    copy->m_name = name;
    return copy;
}

bool ZelBspInstance::prepareDownloadedBsp(const std::shared_ptr<AssetRequest> &request, IOrvaneEnv *environment,
                                          std::shared_ptr<LatestLockMgr> locks, int lockFlag, QString newName)
{
    // Without an error list there is nowhere to report, so these cases return false without adding
    // any error.
    if (!environment || !request || !m_errors)
        return false;
    QueryAPIErrorList &errors = *m_errors;

    // No file is held open against removal here, so one attempt decides; a link is removed as a
    // link, never followed.
    const QDir gitFolder(m_directory.filePath(QStringLiteral(".git")));
    const velden::config_toolkit::KvErrorInfo removal =
        velden::config_toolkit::removeFolderTree(QDir::cleanPath(gitFolder.absolutePath()));
    if (removal.isError()) {
        errors.add(QueryAPIError(
            kError, tr("An internal error occurred while attempting to clone the BSP. One of the steps that we do when "
                       "cloning a BSP is to download a temporary copy of the BSP from the remote git server and then "
                       "remove the .git folder in that temporary folder. We were unable to remove the .git folder "
                       "from the downloaded BSP. The BSP .git folder is '%1'.Error: '%2'")
                        .arg(gitFolder.absolutePath(), removal.message())));
        return false;
    }

    // Example: folder "TARGET_imx8" gives "imx8", because the length of the prefix is cut from the
    // front.
    if (newName.isEmpty())
        newName = m_directory.dirName().mid(kTargetPrefix.size());
    const QString requestName = request->assetName();
    // Example: request "TARGET_imx8" with new name "board2" renames "imx8.mk" to "board2.mk". A
    // missing old makefile, or one that already has the new name, is not an error.
    const QString targetName = requestName.startsWith(kTargetPrefix) ? requestName.mid(kTargetPrefix.size())
                                                                     : requestName;
    const QString oldMakefile = m_directory.absoluteFilePath(targetName + QStringLiteral(".mk"));
    const QString newMakefile = m_directory.absoluteFilePath(newName + QStringLiteral(".mk"));
    if (QFileInfo::exists(oldMakefile) && oldMakefile != newMakefile && !QFile::rename(oldMakefile, newMakefile)) {
        errors.add(QueryAPIError(
            kError, tr("cannot rename BSP makefile from '%1' to '%2'").arg(oldMakefile, newMakefile)));
        return false;
    }

    QString depsDir;
    // A document without a dependency folder ends the preparation with false and adds no error.
    if (!m_bspJson || !m_bspJson->depsDir(depsDir))
        return false;
    // The folder name comes from the downloaded "props.json": it must stay inside the BSP.
    const QString depsPath = folderInside(m_directory, depsDir);
    QDir deps(depsPath);
    // The folder is created when missing; a name that leads outside the BSP gets the same message.
    if (depsPath.isEmpty() || !QDir().mkpath(depsPath) || !deps.exists()) {
        errors.add(QueryAPIError(kError, tr("The BSP did not contain a '%1' directory.").arg(depsDir)));
        return false;
    }

    const std::shared_ptr<ManifestDb> db = environment->manifestDb();
    // The filter is set back on afterwards whatever its state was before.
    environment->useSdkFilter(false);
    const QList<std::shared_ptr<AssetRequest>> dependencies = resolveAssetDependencies(request, db, errors);
    environment->useSdkFilter(true);
    // When the caller gives no lock manager, one is made over the dependency folder.
    if (!locks)
        locks = LatestLockMgr::create(deps, db, &errors);
    // The BSP folder is the owner, so each written file must lie inside it.
    return writeAssetRequests(dependencies, deps, locks, db, lockFlag, errors, m_directory.absolutePath());
}

QString bspNameFromDirectory(const QDir &directory)
{
    // Example: "/x/TARGET_imx8" and "/x/TARGET_imx8/bsp" both give "imx8"; "/x/board" gives
    // "board".
    const QString own = directory.dirName();
    if (own.startsWith(kTargetPrefix))
        return own.mid(kTargetPrefix.size());
    const QString parent = QFileInfo(directory.absolutePath()).dir().dirName();
    if (parent.startsWith(kTargetPrefix))
        return parent.mid(kTargetPrefix.size());
    return own;
}

bool writeAssetRequests(const QList<std::shared_ptr<AssetRequest>> &requests, const QDir &folder,
                        const std::shared_ptr<LatestLockMgr> &locks, const std::shared_ptr<ManifestDb> &db,
                        int lockFlag, QueryAPIErrorList &errors, const QString &ownerFolder)
{
    // Only errors added during this call count; errors already in the list do not stop the loop.
    const int before = errors.errorCount();
    for (const std::shared_ptr<AssetRequest> &request : requests) {
        // Without a lock manager the request is written unchanged; a nonzero flag becomes true.
        const std::shared_ptr<AssetRequest> locked = locks ? locks->lockToLatest(request, lockFlag != 0) : request;
        const auto written = std::dynamic_pointer_cast<ZelAssetRequest>(locked);
        if (written) {
            written->writeZelFile(db, folder, true, errors, ownerFolder);
        } else {
            // Only ZelAssetRequest can write a file; a null request is reported with an empty
            // name.
            errors.add(QueryAPIError(kError, QCoreApplication::translate("BspInstance",
                                                                         "cannot write the asset request of '%1'")
                                                 .arg(request ? request->assetName() : QString())));
        }
        // Files written for earlier requests remain when a later one fails.
        if (errors.errorCount() > before)
            return false;
    }
    return true;
}

} // namespace tessaly::zel::zelqueryapi
