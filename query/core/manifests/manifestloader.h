#pragma once

#include "query/api/capabilitydefinition.h"
#include "query/api/manifestitems.h"
#include "query/api/manifestorigin.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/manifests/manifestdblocmgr.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QIODevice;
template <typename T>
class QFuture;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class DownloadManager;
class IOrvanePackDb;
class ISettings;
class Logger;
class ManifestDb;
class ManifestDbMaker;
class ManifestParser;
class ManifestParserBase;
class ZelCancelToken;
struct ManifestLoaderSetup;

/// One line of a "manifest.loc" file that names a super-manifest: the line as written and
/// the URL it gives (invalid when the line is not a usable URL).
struct ManifestLocEntry
{
    QString line;
    QUrl url;
};

/// The super-manifest lines of a "manifest.loc" file: empty lines and lines that begin with
/// "#" are skipped; "file:" lines are taken as written, anything else through
/// manifestUrlFromText against the file's folder.
QList<ManifestLocEntry> readManifestLocEntries(QIODevice &file, const QDir &folder);

/// Fills one manifest database with the suite's content manifests: finds the super-manifests
/// ("manifest.loc", installed packs, inactive early access packs, the system super-manifest),
/// downloads them and every document they list, parses and merges them in the order the
/// sources give, and ends with one manifestLoadComplete. Never blocks: the work happens in the
/// handlers of the download manager's signals, in the order the downloads are delivered. A
/// manifest is parsed on a pool thread as soon as what the parse reads is settled; its messages
/// and its merge follow in that order on the loader's thread. Handles only the downloads it
/// started, so loads may share one download manager.
class ManifestLoader : public QObject
{
    Q_OBJECT
public:
    ManifestLoader(Logger *logger, DownloadManager *downloadManager, QueryAPIErrorList *errors,
                   std::shared_ptr<IOrvanePackDb> packDb, std::shared_ptr<ManifestDb> database, int operatingMode,
                   std::shared_ptr<ISettings> settings, QString userGuidePath, bool sdkOnly,
                   QObject *parent = nullptr);
    explicit ManifestLoader(const ManifestLoaderSetup &setup, QObject *parent = nullptr);
    ~ManifestLoader() override;

    /// The environment's load: requests the super-manifests of every source. False when the
    /// error list holds a fatal error on return; manifestLoadComplete is then not to be awaited.
    /// Virtual so that an environment can be tested without the network.
    virtual bool loadSuperManifests(std::shared_ptr<ZelCancelToken> cancelToken);
    /// The local content storage's load: its own super-manifest, else the built-in empty one.
    bool loadFallbackSuperManifest(std::shared_ptr<ZelCancelToken> cancelToken);

    const ManifestDbLocMgr &locationManager() const { return m_locationManager; }

    static const QString &fallbackSuperManifestUrl();

signals:
    void manifestLoadComplete(bool success);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);

private:
    struct SuperManifestRequest
    {
        int precedence = 0;
        ManifestOrigin origin;
    };
    struct ManifestRequest
    {
        int precedence = 0;
        QUrl capabilityUrl;
        ManifestOrigin origin;
        /// The inactive pack of the super-manifest that listed it; empty for other kinds.
        QString inactivePack;
    };
    struct DocumentRequest
    {
        int precedence = 0;
        ManifestOrigin origin;
    };
    /// The store a download was requested for: its outcome is counted and processed there,
    /// also when the same URL was asked for by another store.
    enum class Store { SuperManifests, Manifests, Capabilities, SdkLists, SdkManifests };
    using ParseFuture = QFuture<std::shared_ptr<ManifestParser>>;
    /// A download heard of and not yet processed.
    struct Delivery
    {
        int id = 0;
        Store store = Store::Manifests;
        QUrl orig;
        QUrl final;
        QByteArray data;
        QVariant clientData;
        /// Empty for a download that arrived.
        std::optional<QString> error;
        /// A manifest's parse on a pool thread, once started; its parser keeps the messages.
        std::shared_ptr<ParseFuture> parse;
    };

    // Sources.
    void reportOperatingMode();
    void addManifestLocSuperManifests();
    void reportUserSuperManifests(const QList<ManifestLocEntry> &entries);
    void addPackSuperManifests();
    void addInactivePackSuperManifests();
    void addSystemSuperManifest();

    // Requests.
    bool beginDownload(const QUrl &url, int code, Store store);
    void requestSuperManifest(const QUrl &url, int precedence, const ManifestOrigin &origin);
    void requestManifest(const QUrl &url, const QUrl &capabilityUrl, int code, int precedence,
                         const ManifestOrigin &origin, const QString &inactivePack);
    void requestSdkList(const QUrl &url, int precedence, const ManifestOrigin &origin);
    void requestSdkManifest(const QUrl &url, int precedence, const ManifestOrigin &origin);
    void requestCapabilities(const QUrl &url);

    // Download handlers.
    void onDownloadComplete(int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                            const QVariant &clientData);
    void onDownloadError(int id, const QUrl &orig, const QUrl &final, const QString &error);
    void onDownloadRetried(int id, const QUrl &orig, const QUrl &final, const QString &error);
    void onRedirect(int id, int code, const QUrl &orig, const QUrl &previous, const QUrl &final);
    /// Processes the deliveries from the first on while each is ready; a later one waits for
    /// those before it.
    void processDeliveries();
    void processArrived(const Delivery &delivery);
    void processFailed(const Delivery &delivery);
    /// Starts the parses of the waiting manifests whose capability definitions are settled: no
    /// capabilities document waits before them.
    void startParses();
    /// Starts the manifest's parse on a pool thread; processDeliveries runs when it has ended.
    std::shared_ptr<ParseFuture> parseAhead(const QUrl &url, const QByteArray &data);
    /// The parser of a manifest as the load reads it: its request's precedence, origin and
    /// capability definitions.
    std::unique_ptr<ManifestParser> makeManifestParser(const QUrl &url, const QByteArray &data) const;
    void checkLoadComplete();

    // Processing.
    void processSuperManifest(const QUrl &url, const QByteArray &data, int code);
    /// A manifest's parse, when given, has ended with its messages kept.
    void processDocument(const QUrl &url, const QByteArray &data, Store store, const ParseFuture *parse);
    void processManifest(const QUrl &url, const QByteArray &data, const ParseFuture *parse);
    void processSdkList(const QUrl &url, const QByteArray &data);
    void processSdkManifest(const QUrl &url, const QByteArray &data);
    /// The parser's messages as they are after a parse, else each as a parse failure of the
    /// document; whether it parsed.
    bool takeSdkParseErrors(const QUrl &url, const ManifestParserBase &parser, bool parsed);
    /// The origin of a document listed by the super-manifest of the request.
    static ManifestOrigin listedOrigin(const ManifestOrigin &superOrigin, const QUrl &resolved);
    /// Remote documents of packs are skipped in Local Content mode.
    bool isSkippedRemote(const QUrl &listed, int precedence) const;
    /// A document listed by a remote document must be http(s), and https under https; false
    /// (with a warning) otherwise.
    bool isAllowedReference(const QUrl &base, const QUrl &resolved);
    void logManifestUrls(const QStringList &urls, const QUrl &superManifest, int code);

    // Messages.
    void reportStartStep(int level, const QString &text);
    void reportFinishStep(int level, const QString &text, bool success);
    void reportVerboseOutput(int level, const QString &text);
    void log(int severity, int level, const QStringList &lines);
    void addError(int severity, const QString &text);

    int operatingMode = 1;
    ManifestDbLocMgr m_locationManager;
    int superManifestsRequested = 0;
    int superManifestsFinished = 0;
    int superManifestsFailed = 0;
    int documentsRequested = 0;
    int documentsFinished = 0;
    int inactivePackSuperManifests = 0;
    /// Inactive-pack super-manifests downloaded or failed, and those of them that failed.
    int inactivePackFinished = 0;
    int inactivePackFailed = 0;
    Logger *logger = nullptr;
    QueryAPIErrorList *errors = nullptr;
    std::shared_ptr<IOrvanePackDb> packDb;
    QPointer<DownloadManager> downloadManager;
    std::shared_ptr<ManifestDb> database;
    /// The database when it is the query layer's own; the merges go there.
    std::shared_ptr<ManifestDbMaker> m_db;
    QMap<QUrl, SuperManifestRequest> superManifestRequests;
    QMap<QUrl, ManifestRequest> manifestRequests;
    std::shared_ptr<ZelCancelToken> cancelToken;
    QSet<ItemKey> skippedItemKeys;
    QHash<QUrl, QList<CapabilityDefinition>> capabilityDefinitions;
    std::shared_ptr<ISettings> settings;
    QString userGuidePath;
    QMap<QUrl, DocumentRequest> sdkListRequests;
    QMap<QUrl, DocumentRequest> sdkManifestRequests;
    bool sdkOnly = false;
    /// The downloads of this loader still to be heard of, each with the store it is for.
    QHash<int, Store> m_downloads;
    /// The downloads heard of and not yet processed, in the order they were delivered.
    std::deque<Delivery> m_deliveries;
    bool m_processingDeliveries = false;
    /// Manifests among the deliveries whose parse has not started.
    int m_parsesWaiting = 0;
};

} // namespace tessaly::zel::zelqueryapi
