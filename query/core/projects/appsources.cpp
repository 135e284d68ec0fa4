/*
 * Supplies the two kinds of template source and the two kinds of BSP source that a new application
 * is built from. A folder template is copied at once and sends appAcquired before acquire returns.
 * A git template is handed to the asset manager, whose signals then carry output, clone results
 * and the final appAcquired. BSP sources act later, once per project, recording the BSP in that
 * project's change manager and making it the active target.
 */
#include "query/core/projects/appsources.h"

#include "query/api/projectchangemgr.h"
#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/assetjob.h"
#include "query/core/content/assetmgr.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelprojectchangemgr.h"
#include "toolkit/core/kvfoldertree.h"

#include <QCoreApplication>

namespace tessaly::zel::zelqueryapi {

namespace {

constexpr int kError = 4;

// Looks text up under the one "AppSource" translation context, whichever class calls it.
QString message(const char *text)
{
    return QCoreApplication::translate("AppSource", text);
}

// With a null error list the message is dropped; the caller still gets its boolean result.
void addError(QueryAPIErrorList *errors, const QString &text)
{
    if (errors)
        errors->add(QueryAPIError(kError, text));
}

// An absent item yields an empty string, so messages built from it still format.
QString itemUrl(const std::shared_ptr<ManifestItem> &item)
{
    return item ? item->url().toString() : QString();
}

} // namespace

AppSource::~AppSource() = default;

AppSourceFolder::AppSourceFolder(QueryAPIErrorList *errors, const QDir &sourceDir)
    : m_sourceDir(sourceDir), m_errors(errors)
{
}

bool AppSourceFolder::acquire(const QDir &target, ZelCancelToken::ptr_t)
{
    const QString source = m_sourceDir.absolutePath();
    const QString destination = target.absolutePath();
    emit streamStdout(message("Copying %1 to %2.").arg(source, destination));
    QString text;
    bool result = false;
    // A missing template fails too; the message names the entry that failed and why.
    const velden::config_toolkit::KvErrorInfo copied =
        velden::config_toolkit::copyFolderTree(source, destination, velden::config_toolkit::KvExistingEntry::Fail);
    if (copied.isError()) {
        text = message("Error copying %1 to %2. %3").arg(source, destination, copied.message());
        addError(m_errors, text);
    } else {
        // Launch configurations copied from the template are removed from the target; if that
        // removal fails, the whole acquisition counts as failed even though the copy succeeded.
        const velden::config_toolkit::KvErrorInfo removed = velden::config_toolkit::removeFolderTree(
            QDir::cleanPath(target.absoluteFilePath(QStringLiteral(".zelLaunchConfigs"))));
        if (removed.isSuccess()) {
            text = message("Copied %1 to %2.").arg(source, destination);
            result = true;
        } else {
            text = message("Error copying %1 to %2. Failed to cleanup Launch Configs in the destination folder '%2'. %3")
                       .arg(source, destination, removed.message());
            addError(m_errors, text);
        }
    }
    // The final status line goes out before appAcquired, so listeners see the outcome text first.
    emit streamStdout(text);
    emit appAcquired(result);
    return result;
}

QString AppSourceFolder::description() const
{
    return m_sourceDir.absolutePath();
}

AppSourceGit::AppSourceGit(QueryAPIErrorList *errors, std::shared_ptr<ManifestItem> item,
                           std::shared_ptr<AssetMgr> assetMgr, int fetchMode, std::shared_ptr<ISettings> settings)
    : m_assetMgr(std::move(assetMgr)), m_item(std::move(item)), m_errors(errors), m_fetchMode(fetchMode),
      m_settings(std::move(settings))
{
    if (m_assetMgr) {
        // The manager's end of all assets is passed straight on as this source's appAcquired,
        // while each single clone result goes to cloneFinished.
        connect(m_assetMgr.get(), &AssetMgr::allAssetsComplete, this, &AppSource::appAcquired);
        connect(m_assetMgr.get(), &AssetMgr::assetComplete, this, &AppSourceGit::cloneFinished);
    }
}

AppSourceGit::~AppSourceGit() = default;

bool AppSourceGit::acquire(const QDir &target, ZelCancelToken::ptr_t token)
{
    // Stored before any check, so that cloneFinished knows which folder holds the .git to delete.
    m_targetDir = target;
    if (!m_assetMgr || !m_item)
        return false;
    const std::shared_ptr<ZelAssetRequest> request =
        ZelAssetRequest::fromManifestItemAt(m_item, target.absolutePath());
    if (!request) {
        addError(m_errors, message("error cloning git asset '%1'-%2")
                               .arg(itemUrl(m_item), message("the template names no valid location")));
        return false;
    }
    // The request is queued and both output relays are connected before fetchAssets starts the
    // work, so output from the fetch reaches streamStdout; standard error is relayed as standard
    // output too.
    m_assetMgr->requestAssets(QString(), request, m_settings, m_fetchMode, std::move(token));
    const auto relay = [this](const QString &text) { emit streamStdout(text); };
    connect(m_assetMgr.get(), &AssetMgr::standardOutReady, this, relay);
    connect(m_assetMgr.get(), &AssetMgr::standardErrorReady, this, relay);
    m_assetMgr->fetchAssets();
    return true;
}

QString AppSourceGit::description() const
{
    return itemUrl(m_item);
}

void AppSourceGit::cloneFinished(bool success, AssetJob *job)
{
    // On success only the cloned .git folder is removed; a failed removal is just added to the
    // error list and nothing here reacts further.
    if (success) {
        const QString gitFolder = m_targetDir.absolutePath() + QStringLiteral("/.git");
        const velden::config_toolkit::KvErrorInfo removed = velden::config_toolkit::removeFolderTree(gitFolder);
        if (removed.isError())
            addError(m_errors, message("could not remove directory '%1': %2").arg(gitFolder, removed.message()));
        return;
    }
    // The job's text is kept as errorText; a missing job or request leaves the text or the URL
    // empty in the message.
    m_errorText = job ? job->errorText() : QString();
    const QString url = job && job->request() ? job->request()->url().toString() : QString();
    addError(m_errors, message("error cloning git asset '%1'-%2").arg(url, m_errorText));
}

BspSource::~BspSource() = default;

// Example: text "/bsps/TARGET_X" with name "X" gives "/bsps/TARGET_X (X)"; an empty name returns
// the text unchanged.
QString BspSource::withName(const QString &text, const QString &bspName)
{
    return bspName.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, bspName);
}

BspSourceFolder::BspSourceFolder(QueryAPIErrorList *errors, const QDir &bspDir, const QString &bspName)
    : m_bspDir(bspDir), m_errors(errors), m_bspName(bspName)
{
}

bool BspSourceFolder::apply(const std::shared_ptr<ProjectChangeMgr> &manager)
{
    if (!manager)
        return false;
    // The imported folder's name is derived from the folder's own name and the given BSP name, and
    // that same name is then made the active target.
    const QString name = ZelProjectChangeMgr::bspFolderName(m_bspDir.dirName(), m_bspName);
    if (!manager->importCustomBsp(m_bspDir, name))
        return false;
    manager->changeActiveTarget(name, 0);
    // The dependency refresh decides the result of apply; the change of active target is not
    // checked.
    return manager->refreshDependencies(1);
}

QString BspSourceFolder::description() const
{
    return withName(m_bspDir.absolutePath(), m_bspName);
}

BspSourceGit::BspSourceGit(QueryAPIErrorList *errors, std::shared_ptr<ManifestItem> item, const QString &bspName)
    : m_item(std::move(item)), m_errors(errors), m_bspName(bspName)
{
}

bool BspSourceGit::apply(const std::shared_ptr<ProjectChangeMgr> &manager)
{
    if (!manager || !m_item)
        return false;
    // A BSP whose default location is the shared one is requested as a shared asset; any other
    // location gives a local request.
    const int kind =
        m_item->defaultLocation() == SharedLocation ? ZelAssetRequest::Shared : ZelAssetRequest::Local;
    const std::shared_ptr<ZelAssetRequest> request = ZelAssetRequest::fromManifestItem(m_item, kind, true);
    if (!request) {
        addError(m_errors, message("The BSP '%1' names no valid location.").arg(itemUrl(m_item)));
        return false;
    }
    // Without a BSP name the request is added as a plain asset; with one it is added as a BSP
    // under that name.
    const bool added = m_bspName.isEmpty() ? manager->addAsset(request, 0) : manager->addBspAsset(request, m_bspName, 0);
    if (!added)
        return false;
    // The active target comes from the request's own target name, not from m_bspName.
    manager->changeActiveTarget(request->targetName(), 0);
    return manager->refreshDependencies(1);
}

QString BspSourceGit::description() const
{
    return withName(itemUrl(m_item), m_bspName);
}

} // namespace tessaly::zel::zelqueryapi
