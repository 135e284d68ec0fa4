/*
 * Loads manifests through a download manager without blocking. Each request method starts a
 * download and records its id with the store it is for. The download signals queue a Delivery per
 * id in arrival order, and processDeliveries drains that queue from the front, handing arrivals
 * and failures to the processing methods and then to checkLoadComplete. Manifests are parsed ahead
 * on the global thread pool, but their results are taken only when their delivery reaches the
 * front, so merges keep delivery order. Paired requested and finished counters decide when
 * manifestLoadComplete is emitted, and step and verbose signals from the download manager and
 * database maker are re-emitted as this loader's own.
 */
#include "query/core/manifests/manifestloader.h"

#include "query/api/iorvanepackdb.h"
#include "query/api/isettings.h"
#include "query/api/manifestdb.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifests/downloadmanager.h"
#include "query/core/manifests/manifestparser.h"
#include "query/core/orvaneenvloaders.h"
#include "query/core/orvanepackdb.h"
#include "shared/logginglevels.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

namespace tessaly::zel::zelqueryapi {

using namespace shared_toolkit;

namespace {

// The code travels as the download's client data. requestSuperManifest always passes a count of at
// least 1, while SDK lists, SDK manifests and capabilities pass -1, so the sign tells the kinds
// apart; zero would also count as super.
bool isSuperManifestCode(int code)
{
    return code >= 0;
}

// For example, code 3 gives "Downloading super manifest file", and -1 gives "Downloading manifest
// file".
QString superPrefix(int code)
{
    return isSuperManifestCode(code) ? QStringLiteral("super ") : QString();
}

} // namespace

const QString &ManifestLoader::fallbackSuperManifestUrl()
{
    // A function-local static is built once, on first call, so the returned reference stays valid
    // for the program's life.
    static const QString url = QStringLiteral("qrc:///manifests/empty-super-manifest.xml");
    return url;
}

ManifestLoader::ManifestLoader(Logger *logger_, DownloadManager *downloadManager_, QueryAPIErrorList *errors_,
                               std::shared_ptr<IOrvanePackDb> packDb_, std::shared_ptr<ManifestDb> database_,
                               int operatingMode_, std::shared_ptr<ISettings> settings_, QString userGuidePath_,
                               bool sdkOnly_, QObject *parent)
    : QObject(parent),
      operatingMode(operatingMode_),
      m_locationManager(operatingMode_, userGuidePath_, settings_),
      logger(logger_),
      errors(errors_),
      packDb(std::move(packDb_)),
      downloadManager(downloadManager_),
      database(std::move(database_)),
      m_db(std::dynamic_pointer_cast<ManifestDbMaker>(database)),
      cancelToken(std::make_shared<ZelCancelToken>()),
      settings(std::move(settings_)),
      userGuidePath(std::move(userGuidePath_)),
      sdkOnly(sdkOnly_)
{
    // With no download manager nothing can arrive, and every beginDownload fails. The handlers
    // drop ids missing from m_downloads, so other loaders' downloads on a shared manager pass
    // through untouched.
    if (downloadManager) {
        connect(downloadManager, &DownloadManager::redirect, this, &ManifestLoader::onRedirect);
        connect(downloadManager, &DownloadManager::downloadRetried, this, &ManifestLoader::onDownloadRetried);
        connect(downloadManager, &DownloadManager::downloadComplete, this, &ManifestLoader::onDownloadComplete);
        connect(downloadManager, &DownloadManager::downloadError, this, &ManifestLoader::onDownloadError);
        connect(downloadManager, &DownloadManager::startStep, this, &ManifestLoader::startStep);
        connect(downloadManager, &DownloadManager::finishStep, this, &ManifestLoader::finishStep);
        connect(downloadManager, &DownloadManager::verboseOutput, this, &ManifestLoader::verboseOutput);
        downloadManager->setStepLevel(4);
    }
    // m_db is null when the database is not a ManifestDbMaker; then no step forwarding, dependency
    // application or early-access filtering happens.
    if (m_db) {
        connect(m_db.get(), &ManifestDbMaker::startStep, this, &ManifestLoader::startStep);
        connect(m_db.get(), &ManifestDbMaker::finishStep, this, &ManifestLoader::finishStep);
        connect(m_db.get(), &ManifestDbMaker::verboseOutput, this, &ManifestLoader::verboseOutput);
    }
    connect(&m_locationManager, &ManifestDbLocMgr::statusMessage, this, &ManifestLoader::statusMessage);
}

// The setup's logger, download manager and error list are kept by address, so they must outlive
// this loader.
ManifestLoader::ManifestLoader(const ManifestLoaderSetup &setup, QObject *parent)
    : ManifestLoader(&setup.logger, &setup.downloads, &setup.errors, setup.packDb, setup.manifestDb,
                     setup.operatingMode, setup.settings, setup.helpLocation, setup.sdkOnly, parent)
{
}

ManifestLoader::~ManifestLoader() = default;

bool ManifestLoader::loadSuperManifests(std::shared_ptr<ZelCancelToken> token)
{
    // A null token is replaced by a fresh one, so beginDownload can always dereference
    // cancelToken.
    cancelToken = token ? std::move(token) : std::make_shared<ZelCancelToken>();
    reportOperatingMode();
    reportStartStep(2, tr("Loading super manfiest files from all sources"));
    addManifestLocSuperManifests();
    addPackSuperManifests();
    addInactivePackSuperManifests();
    addSystemSuperManifest();
    reportFinishStep(2, tr("Finished loading super manifest files from all sources"), true);
    // superManifestsRequested counts only downloads that actually started. If every source failed
    // to start, only warnings were added, and this fatal error makes the call return false.
    if (superManifestsRequested == 0)
        addError(FATAL, tr("error - no valid super manifest files were located"));
    // Counts every fatal error in the shared list, including any added before this call.
    return errors->countOfType(FATAL) == 0;
}

bool ManifestLoader::loadFallbackSuperManifest(std::shared_ptr<ZelCancelToken>)
{
    const ManifestOrigin system(QStringLiteral("UNUSED_URL"), ManifestOrigin::SystemSuperManifest);
    const QUrl local = m_locationManager.localContentSuperManifestUrl();
    // requestSuperManifest ignores a URL it already holds, so asking twice is harmless.
    requestSuperManifest(local, 0, system);
    // The built-in empty super-manifest is added only when the local one is not an existing local
    // file. Both get precedence 0 and the system origin.
    if (!local.isValid() || !local.isLocalFile() || !QFileInfo::exists(local.toLocalFile()))
        requestSuperManifest(QUrl(fallbackSuperManifestUrl()), 0, system);
    if (superManifestsRequested == 0)
        addError(FATAL, tr("error - no valid super manifest files were located"));
    return errors->countOfType(FATAL) == 0;
}

// Starts one download and counts it under the super-manifest or document totals that
// checkLoadComplete compares. On failure it adds an error and counts nothing, so a failed start
// never holds the load open.
bool ManifestLoader::beginDownload(const QUrl &url, int code, Store store)
{
    // A canceled load adds a fatal error and starts nothing.
    if (cancelToken->isCanceled()) {
        addError(FATAL, tr("Cannot download URL '%1' - operation canceled").arg(loggedUrl(url)));
        return false;
    }
    QString error;
    // The code is handed to the manager as client data and comes back in onDownloadComplete, where
    // processArrived reads it. An id of -1 means the start failed, with error filled in.
    const int id = downloadManager ? downloadManager->startDownload(url, error, QVariant(code),
                                                                    DownloadManager::downloadTransferTimeout(),
                                                                    cancelToken)
                                   : -1;
    if (!downloadManager)
        error = tr("no download manager");
    if (id != -1) {
        m_downloads.insert(id, store);
        if (isSuperManifestCode(code))
            ++superManifestsRequested;
        else
            ++documentsRequested;
        reportStartStep(3, tr("Downloading %1manifest file '%2'").arg(superPrefix(code), loggedUrl(url)));
        return true;
    }
    // A super-manifest that cannot start is only a warning because other sources may still supply
    // data; any other document is an error.
    addError(isSuperManifestCode(code) ? WARNING : ERROR,
             tr("Cannot download URL '%2' as %1manifest file - %3").arg(superPrefix(code), loggedUrl(url), error));
    reportFinishStep(3, tr("Download of manifest file '%1' failed").arg(loggedUrl(url)), false);
    return false;
}

void ManifestLoader::requestSuperManifest(const QUrl &url, int precedence, const ManifestOrigin &origin)
{
    if (superManifestRequests.contains(url))
        return;
    // The code is the next request count: with two super-manifests already started, this one gets
    // 3. The URL is recorded only when the start succeeds, so a URL that failed to start may be
    // asked for again.
    if (beginDownload(url, superManifestsRequested + 1, Store::SuperManifests))
        superManifestRequests.insert(url, SuperManifestRequest{precedence, origin});
}

void ManifestLoader::requestManifest(const QUrl &url, const QUrl &capabilityUrl, int code, int precedence,
                                     const ManifestOrigin &origin, const QString &inactivePack)
{
    if (manifestRequests.contains(url))
        return;
    // Same pattern as super-manifests: the precedence, capability URL, origin and inactive pack
    // are stored for makeManifestParser and processing to look up by URL.
    if (beginDownload(url, code, Store::Manifests))
        manifestRequests.insert(url, ManifestRequest{precedence, capabilityUrl, origin, inactivePack});
}

void ManifestLoader::requestSdkList(const QUrl &url, int precedence, const ManifestOrigin &origin)
{
    if (sdkListRequests.contains(url))
        return;
    if (beginDownload(url, -1, Store::SdkLists))
        sdkListRequests.insert(url, DocumentRequest{precedence, origin});
}

void ManifestLoader::requestSdkManifest(const QUrl &url, int precedence, const ManifestOrigin &origin)
{
    if (sdkManifestRequests.contains(url))
        return;
    if (beginDownload(url, -1, Store::SdkManifests))
        sdkManifestRequests.insert(url, DocumentRequest{precedence, origin});
}

void ManifestLoader::requestCapabilities(const QUrl &url)
{
    if (capabilityDefinitions.contains(url))
        return;
    // An empty list marks the URL as requested; a parse made before it is filled in reads that
    // empty list.
    if (beginDownload(url, -1, Store::Capabilities))
        capabilityDefinitions.insert(url, {});
}

// Deliveries are queued in arrival order even when a parse could start at once, because processing
// must follow that order.
void ManifestLoader::onDownloadComplete(int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                                        const QVariant &clientData)
{
    const auto found = m_downloads.constFind(id);
    if (found == m_downloads.constEnd())
        return; // another loader's download
    m_deliveries.push_back(Delivery{id, *found, orig, final, data, clientData, std::nullopt, nullptr});
    m_downloads.erase(found);
    // Only arrived manifests count toward m_parsesWaiting; startParses skips failed deliveries and
    // never decrements for them.
    if (m_deliveries.back().store == Store::Manifests)
        ++m_parsesWaiting;
    processDeliveries();
}

void ManifestLoader::onDownloadError(int id, const QUrl &orig, const QUrl &final, const QString &error)
{
    const auto found = m_downloads.constFind(id);
    if (found == m_downloads.constEnd())
        return;
    // A failed download is queued like an arrival, with empty data and the error set, so it is
    // processed in its turn and not ahead of earlier arrivals.
    m_deliveries.push_back(Delivery{id, *found, orig, final, QByteArray(), QVariant(), error, nullptr});
    m_downloads.erase(found);
    processDeliveries();
}

void ManifestLoader::startParses()
{
    // A manifest's parse reads the capability definitions its request names, which a
    // capabilities document delivered before it may still fill in.
    QSet<QUrl> capabilitiesWaiting;
    // Walks the queue in delivery order and stops as soon as no manifest awaits a parse. A
    // capabilities document queued earlier blocks only the later manifests that name its URL. For
    // deliveries [caps A, manifest M naming A, manifest N naming B], M waits and N starts. A
    // failed capabilities delivery blocks nothing.
    for (auto delivery = m_deliveries.begin(); m_parsesWaiting > 0 && delivery != m_deliveries.end(); ++delivery) {
        if (delivery->error)
            continue;
        if (delivery->store == Store::Capabilities) {
            capabilitiesWaiting.insert(delivery->orig);
            continue;
        }
        if (delivery->store != Store::Manifests || delivery->parse)
            continue;
        const auto request = manifestRequests.constFind(delivery->orig);
        if (request != manifestRequests.constEnd() && !request->capabilityUrl.isEmpty()
            && capabilitiesWaiting.contains(request->capabilityUrl))
            continue;
        delivery->parse = parseAhead(delivery->orig, delivery->data);
        --m_parsesWaiting;
    }
}

std::unique_ptr<ManifestParser> ManifestLoader::makeManifestParser(const QUrl &url, const QByteArray &data) const
{
    // An unrequested URL gets a default request: precedence 0, an empty capability URL and so an
    // empty definitions list.
    const ManifestRequest request = manifestRequests.value(url);
    return std::make_unique<ManifestParser>(logger, url, data, request.precedence,
                                            capabilityDefinitions.value(request.capabilityUrl), request.origin,
                                            operatingMode, settings);
}

std::shared_ptr<ManifestLoader::ParseFuture> ManifestLoader::parseAhead(const QUrl &url, const QByteArray &data)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<ManifestParser>>>();
    // The promise is shared with the pool task, and the future with the queued delivery, so both
    // outlive this call.
    auto future = std::make_shared<ParseFuture>(promise->future());
    // The watcher belongs to this loader: a parse that ends after the loader is gone wakes no one.
    auto *watcher = new QFutureWatcher<std::shared_ptr<ManifestParser>>(this);
    // The watcher lives on the loader's thread, so finished runs processDeliveries there. That
    // call may find the front still busy or find itself nested; either way it returns harmlessly.
    connect(watcher, &QFutureWatcherBase::finished, this, &ManifestLoader::processDeliveries);
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(*future);
    promise->start();
    // The parser is built here on the loader's thread, so manifestRequests and
    // capabilityDefinitions are read before the pool thread starts.
    std::shared_ptr<ManifestParser> parser = makeManifestParser(url, data);
    // The parse touches only the parser and the groups it makes; they come back to this thread.
    parser->keepMessages();
    QThread *home = thread();
    QThreadPool::globalInstance()->start([promise, parser, home] {
        // Without a result the manifest is parsed again on the loader's thread.
        try {
            parser->parse();
            for (const std::shared_ptr<ManifestGroup> &group : parser->groups())
                group->moveToThread(home);
            promise->addResult(parser);
        } catch (...) {
        }
        // finish runs also after an exception, so the watcher still fires and the queue is not
        // left stalled behind a parse without a result.
        promise->finish();
    });
    return future;
}

void ManifestLoader::processDeliveries()
{
    // A delivery heard of while one is processed waits its turn in the loop below.
    if (m_processingDeliveries)
        return;
    m_processingDeliveries = true;
    // QPointer turns null if a signal receiver deletes this loader during processing.
    const QPointer<ManifestLoader> self(this);
    for (;;) {
        startParses();
        // The loop halts at a front manifest whose parse is still running, even if later
        // deliveries are ready. The watcher's finished signal resumes it.
        if (m_deliveries.empty() || (m_deliveries.front().parse && !m_deliveries.front().parse->isFinished()))
            break;
        const Delivery delivery = std::move(m_deliveries.front());
        m_deliveries.pop_front();
        // A manifest taken without a started parse still counted in m_parsesWaiting; this keeps
        // that count equal to the queued manifests without a parse.
        if (delivery.store == Store::Manifests && !delivery.error && !delivery.parse)
            --m_parsesWaiting;
        if (delivery.error)
            processFailed(delivery);
        else
            processArrived(delivery);
        // The receiver of manifestLoadComplete may have deleted this loader.
        if (!self)
            return;
    }
    // Cleared only when the loop ends normally; after deletion nothing of the object may be
    // touched.
    m_processingDeliveries = false;
}

void ManifestLoader::processArrived(const Delivery &delivery)
{
    const QUrl &orig = delivery.orig;
    reportFinishStep(3, tr("Finished download of file '%1'").arg(loggedUrl(orig)), true);
    // For super-manifests this is the count given by requestSuperManifest; for SDK lists, SDK
    // manifests and capabilities it is -1.
    const int code = delivery.clientData.toInt();
    log(INFO, 0,
        {QStringLiteral("download complete: id %1, size %2 bytes").arg(delivery.id).arg(delivery.data.size()),
         QStringLiteral("original URL '%1'").arg(loggedUrl(orig)),
         QStringLiteral("final URL '%1'").arg(loggedUrl(delivery.final)),
         QStringLiteral("client data: '%1'").arg(code)});
    // The body itself is not logged: its size is, above.
    if (delivery.store == Store::SuperManifests) {
        processSuperManifest(orig, delivery.data, code);
    } else {
        processDocument(orig, delivery.data, delivery.store, delivery.parse.get());
        if (m_db)
            m_db->documentUrls().append({orig, delivery.final});
    }
    // Runs after every delivery; it does nothing until the finished counters meet the requested
    // ones.
    checkLoadComplete();
}

void ManifestLoader::processFailed(const Delivery &delivery)
{
    const QUrl &orig = delivery.orig;
    reportFinishStep(3, tr("Finished download of file '%1'").arg(loggedUrl(orig)), false);
    log(ERROR, 0,
        {QStringLiteral("download error: id %1").arg(delivery.id), QStringLiteral("original URL '%1'").arg(loggedUrl(orig)),
         QStringLiteral("final URL '%1'").arg(loggedUrl(delivery.final)),
         QStringLiteral("error - %1").arg(*delivery.error)});
    addError(WARNING, tr("Error downloading '%1' -- %2").arg(loggedUrl(orig), *delivery.error));
    // Counted by the request's own store: the URL may also stand in another one.
    if (delivery.store == Store::SuperManifests) {
        ++superManifestsFinished;
        ++superManifestsFailed;
        // Inactive-pack failures are also counted apart, so checkLoadComplete can leave them out
        // of the all-invalid rule.
        if (superManifestRequests.value(orig).origin.kind == ManifestOrigin::InactivePack) {
            ++inactivePackFinished;
            ++inactivePackFailed;
        }
    } else {
        ++documentsFinished;
    }
    checkLoadComplete();
}

void ManifestLoader::onDownloadRetried(int id, const QUrl &orig, const QUrl &final, const QString &error)
{
    // Only this loader's downloads are reported.
    if (!m_downloads.contains(id))
        return;
    emit verboseOutput(4, tr("Retry '%1' (%2)").arg(loggedUrl(final), error));
    log(INFO, 0,
        {QStringLiteral("download retry:"), QStringLiteral("original URL '%1'").arg(loggedUrl(orig)),
         QStringLiteral("new URL '%1'").arg(loggedUrl(final)), QStringLiteral("error - %1").arg(error)});
}

void ManifestLoader::onRedirect(int id, int code, const QUrl &orig, const QUrl &previous, const QUrl &final)
{
    if (!m_downloads.contains(id))
        return;
    reportVerboseOutput(4, tr("Redirect detected '%1' --> '%2'").arg(loggedUrl(previous), loggedUrl(final)));
    log(INFO, 0,
        {QStringLiteral("download redirect: id %1, code %2").arg(id).arg(code),
         QStringLiteral("original URL '%1'").arg(loggedUrl(orig)),
         QStringLiteral("previous URL '%1'").arg(loggedUrl(previous)),
         QStringLiteral("new URL '%1'").arg(loggedUrl(final))});
}

void ManifestLoader::checkLoadComplete()
{
    // Returns until every started download has finished. Each processed delivery calls it, so the
    // last one emits the signal.
    if (superManifestsRequested != superManifestsFinished || documentsRequested != documentsFinished)
        return;
    if (m_db)
        m_db->applyDependencyManifest(*errors, skippedItemKeys);
    // restrictToEarlyAccessItems is called only when at least one early-access item exists.
    if (operatingMode != 3 && settings && !settings->value(SettingEnabledEap).toString().isEmpty() && m_db) {
        m_db->preferEarlyAccessItems();
        if (m_db->earlyAccessItemCount() > 0)
            m_db->restrictToEarlyAccessItems();
    }
    // Inactive packs only record what they offer: they count as invalid only when nothing
    // else was loaded and they all failed too.
    const int counted = superManifestsFinished - inactivePackFinished;
    const int countedFailed = superManifestsFailed - inactivePackFailed;
    // With 3 super-manifests finished, 1 of them an inactive pack that failed, and the other 2
    // loaded: counted is 2, countedFailed is 0, so the load is valid. With only 2 inactive packs
    // finished and both failed: counted is 0, and 2 failed of 2 finished, so all are invalid.
    const bool allInvalid = counted > 0 ? countedFailed == counted : superManifestsFailed == superManifestsFinished;
    bool success;
    if (allInvalid) {
        addError(FATAL, tr("all super manifests were invalid, no data loaded"));
        success = false;
    } else {
        success = errors->countOfType(FATAL) == 0;
    }
    // The receiver may delete this loader: nothing of it is touched afterwards.
    emit manifestLoadComplete(success);
}

// Each report writes a debug log line when a logger is set, then emits the matching signal.
void ManifestLoader::reportStartStep(int level, const QString &text)
{
    if (logger)
        logger->logMessage(DEBUG, level, text);
    emit startStep(level, text);
}

void ManifestLoader::reportFinishStep(int level, const QString &text, bool success)
{
    if (logger)
        logger->logMessage(DEBUG, level, text);
    emit finishStep(level, text, success);
}

void ManifestLoader::reportVerboseOutput(int level, const QString &text)
{
    if (logger)
        logger->logMessage(DEBUG, level, text);
    emit verboseOutput(level, text);
}

// Writes one numbered message with the lines separated by NewLine. For example, four lines give
// three NewLine ends followed by one EndMessage.
void ManifestLoader::log(int severity, int level, const QStringList &lines)
{
    if (!logger)
        return;
    logger->beginMessage(MessageHeader{Logger::nextMessageNumber(), severity, level});
    for (qsizetype i = 0; i < lines.size(); ++i) {
        *logger << lines.at(i);
        if (i + 1 < lines.size())
            logger->endMessage(Logger::NewLine);
    }
    logger->endMessage(Logger::EndMessage);
}

void ManifestLoader::addError(int severity, const QString &text)
{
    // errors is dereferenced unchecked, so the loader must always be given an error list.
    errors->add(QueryAPIError(severity, text));
}

} // namespace tessaly::zel::zelqueryapi
