/*
 * Turns each downloaded manifest document into further requests or into database content.
 * processSuperManifest parses a super-manifest, updates the finished and failed counters, and
 * requests the SDK list, manifests, capability files and dependency manifests it lists. Each of
 * those is resolved against the super-manifest's URL and screened by isSkippedRemote and
 * isAllowedReference. processDocument routes every other document by its Store to processManifest,
 * to capability-definition reading, or to the SDK chain, where processSdkList requests SDK
 * manifests and processSdkManifest adds their SDK definitions. Every request carries a precedence
 * and a ManifestOrigin derived through listedOrigin from the super-manifest that listed it.
 */
#include "query/core/manifests/manifestloader.h"

#include "query/api/iorvanepackdb.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/capabilitydefinition.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/manifests/downloadmanager.h"
#include "query/core/manifests/manifestparser.h"
#include "query/core/manifests/sdklistmanifestparser.h"
#include "query/core/manifests/sdkmanifestparser.h"
#include "query/core/manifests/supermanparser.h"
#include "query/core/pathhelpers.h"
#include "shared/logginglevels.h"

#include <QFuture>

namespace tessaly::zel::zelqueryapi {

using namespace shared_toolkit;

namespace {

bool isWebUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

template <typename Parser>
void relaySteps(Parser &parser, ManifestLoader *loader)
{
    QObject::connect(&parser, &Parser::startStep, loader, &ManifestLoader::startStep);
    QObject::connect(&parser, &Parser::finishStep, loader, &ManifestLoader::finishStep);
    QObject::connect(&parser, &Parser::verboseOutput, loader, &ManifestLoader::verboseOutput);
}

QString joinedLines(const QueryAPIError &error)
{
    return error.toStringList().join(QStringLiteral("; "));
}

} // namespace

// Documents listed by an installed or enabled early-access pack keep the pack's origin. For every
// other kind the origin text becomes the listed document's resolved URL, so a manifest listed by
// the system super-manifest records where it was read from, not the origin text of its lister.
ManifestOrigin ManifestLoader::listedOrigin(const ManifestOrigin &superOrigin, const QUrl &resolved)
{
    if (superOrigin.kind == ManifestOrigin::InstalledPack || superOrigin.kind == ManifestOrigin::EnabledEarlyAccessPack)
        return superOrigin;
    return ManifestOrigin(resolved.toString(), superOrigin.kind);
}

// Precedence 1 is what addPackSuperManifests and addInactivePackSuperManifests pass, and operating
// mode 2 is reported as Local Content mode. In that mode a pack's absolute non-file URL is
// skipped, while a relative path, which resolves against the pack's local manifest.xml, is kept.
bool ManifestLoader::isSkippedRemote(const QUrl &listed, int precedence) const
{
    return operatingMode == 2 && precedence == 1 && !listed.isLocalFile() && !listed.isRelative();
}

// A base that is not http or https, such as a local file, may name anything. Each refused
// reference adds a warning and returns false; e.g. an https base listing an http manifest is
// refused, while an https base listing an https manifest passes.
bool ManifestLoader::isAllowedReference(const QUrl &base, const QUrl &resolved)
{
    if (!isWebUrl(base))
        return true;
    // A remote document may name only remote documents, and none over plain http when it
    // came over https.
    QString reason;
    if (!isWebUrl(resolved))
        reason = tr("The document (%1) listed by the remote document (%2) is not an http or https resource and is "
                    "skipped.");
    else if (base.scheme() == QLatin1String("https") && resolved.scheme() == QLatin1String("http"))
        reason = tr("The document (%1) listed by the remote document (%2) would be read over plain http although "
                    "its list came over https; it is skipped.");
    if (reason.isEmpty())
        return true;
    addError(WARNING, reason.arg(loggedUrl(resolved), loggedUrl(base)));
    return false;
}

void ManifestLoader::processSuperManifest(const QUrl &url, const QByteArray &data, int code)
{
    // The URL is recorded in the database before the request lookup, so even an unmatched or
    // unparsable super-manifest appears in superManifestUrls.
    if (m_db)
        m_db->superManifestUrls().append(url);
    const auto found = superManifestRequests.constFind(url);
    // An unmatched URL returns before the counters are touched, so it counts neither as finished
    // nor as failed.
    if (found == superManifestRequests.constEnd()) {
        addError(ERROR, tr("Internal error: unable to find url in download list (%1)").arg(loggedUrl(url)));
        return;
    }
    const SuperManifestRequest request = *found;
    const bool inactive = request.origin.kind == ManifestOrigin::InactivePack;
    // Inactive-pack super-manifests are also counted on their own, alongside
    // inactivePackSuperManifests raised in addInactivePackSuperManifests.
    ++superManifestsFinished;
    if (inactive)
        ++inactivePackFinished;

    SuperManParser parser(logger, QString::fromUtf8(data), url);
    relaySteps(parser, this);
    // On failure every parser message is re-added with a super-manifest prefix and nothing listed
    // is requested; on success the messages pass through unchanged.
    if (!parser.parse()) {
        ++superManifestsFailed;
        if (inactive)
            ++inactivePackFailed;
        for (const QueryAPIError &error : parser.errors())
            addError(error.severity(), tr("Error parsing super-manifest -- %1").arg(joinedLines(error)));
        return;
    }
    for (const QueryAPIError &error : parser.errors())
        errors->add(error);

    QStringList collected;
    // Only manifests from an inactive pack carry the pack's name, which processManifest falls back
    // on when the pack database cannot name the pack.
    const QString inactivePack = inactive ? request.origin.text : QString();
    const QUrl sdkList = parser.sdkListUrl();
    if (!sdkList.isEmpty()) {
        // SDK lists from the user's manifest.loc super-manifests are reported and ignored, while
        // the rest of that super-manifest is still processed.
        if (request.origin.kind == ManifestOrigin::UserSuperManifest) {
            const QFileInfo locFile = m_locationManager.manifestLocFile();
            const QString sdkText = loggedUrl(manifestUrlFromText(sdkList.toString(), locFile.absoluteDir()));
            addError(INFO, tr("Defining SDKs in the manifest.loc file is not supported, and the supermanifest (%1) "
                              "defines SDK manifest (%2). Skipping processing the SDK manifest (%2), and continue "
                              "processing the supermanifest (%1).")
                               .arg(loggedUrl(url), sdkText));
        } else if (isSkippedRemote(sdkList, request.precedence)) {
            addError(INFO, tr("The manifest (%1) from the supermanifest (%2) is a remote resource. While in Local "
                              "Content mode, remote resources referred to by technology packs are skipped. If you "
                              "want to include these resources in your Local Content, use the stashel-cli to add "
                              "these resources.")
                               .arg(loggedUrl(sdkList), loggedUrl(url)));
        } else {
            const QUrl resolved = url.resolved(sdkList);
            if (isAllowedReference(url, resolved)) {
                // The resolved URL is logged here, while the manifest entries below log their URLs
                // as written in the super-manifest.
                requestSdkList(resolved, request.precedence, listedOrigin(request.origin, resolved));
                collected.append(loggedUrl(resolved));
            }
        }
    }
    // In SDK-only loading, manifest entries are neither requested nor logged.
    if (sdkOnly)
        return;
    for (const SuperManifestEntry &entry : parser.manifestEntries()) {
        if (isSkippedRemote(entry.manifestUrl, request.precedence)) {
            addError(INFO, tr("The manifest (%1) from the supermanifest (%2) is a remote resource. While in Local "
                              "Content mode, remote resources referred to by technology packs are skipped. If you "
                              "want to include these resources in your Local Content, use the stashel-cli to add "
                              "these resources.")
                               .arg(loggedUrl(entry.manifestUrl), loggedUrl(url)));
            continue;
        }
        const QUrl manifest = url.resolved(entry.manifestUrl);
        if (!isAllowedReference(url, manifest))
            continue;
        // The capability file is requested before the manifest so that the manifest request can
        // carry its URL. If the capability reference is refused, the manifest is still requested
        // with an empty capability URL.
        QUrl capabilities;
        if (!entry.capabilityUrl.isEmpty()) {
            const QUrl resolved = url.resolved(entry.capabilityUrl);
            if (isAllowedReference(url, resolved)) {
                capabilities = resolved;
                requestCapabilities(capabilities);
                collected.append(loggedUrl(entry.capabilityUrl));
            }
        }
        requestManifest(manifest, capabilities, -code, request.precedence, listedOrigin(request.origin, manifest),
                        inactivePack);
        collected.append(loggedUrl(entry.manifestUrl));
        if (!entry.dependencyUrl.isEmpty()) {
            const QUrl dependency = url.resolved(entry.dependencyUrl);
            if (isAllowedReference(url, dependency)) {
                // Dependency manifests are requested like manifests but never with a capability
                // URL.
                requestManifest(dependency, QUrl(), -code, request.precedence,
                                listedOrigin(request.origin, dependency), inactivePack);
                collected.append(loggedUrl(entry.dependencyUrl));
            }
        }
    }
    logManifestUrls(collected, url, code);
}

void ManifestLoader::logManifestUrls(const QStringList &urls, const QUrl &superManifest, int code)
{
    // One arg call each: a URL's own "%2" would take the second value of a chained one.
    QStringList lines{QStringLiteral("Read %1 manifest urls from %2.")
                          .arg(QString::number(urls.size()), loggedUrl(superManifest))};
    for (const QString &url : urls)
        lines.append(QStringLiteral("Manifest url: %1 (urlcode: %2)").arg(url, QString::number(code)));
    log(INFO, 0, lines);
}

// The SuperManifests case, and any Store value outside the listed ones, reaches the internal-error
// message instead of being processed here.
void ManifestLoader::processDocument(const QUrl &url, const QByteArray &data, Store store, const ParseFuture *parse)
{
    switch (store) {
    case Store::Manifests:
        processManifest(url, data, parse);
        return;
    case Store::Capabilities:
        ++documentsFinished;
        // Definitions are stored by URL; their parse errors go straight into the shared error
        // list.
        capabilityDefinitions.insert(url, readCapabilityDefinitions(data, url.toString(), *errors));
        return;
    case Store::SdkLists:
        processSdkList(url, data);
        return;
    case Store::SdkManifests:
        processSdkManifest(url, data);
        return;
    case Store::SuperManifests:
        break;
    }
    addError(ERROR, tr("Internal error: unable to find url in download list (%1)").arg(loggedUrl(url)));
}

// documentsFinished is raised first, so a document counts as finished even when no database is
// set. A URL without a recorded request yields a default-constructed request.
void ManifestLoader::processManifest(const QUrl &url, const QByteArray &data, const ParseFuture *parse)
{
    ++documentsFinished;
    const ManifestRequest request = manifestRequests.value(url);
    std::shared_ptr<ManifestParser> parser;
    // A parser produced in the background is reused only when its future has finished and holds a
    // result; otherwise the raw data is parsed here.
    if (parse && parse->isFinished() && parse->resultCount() > 0)
        parser = parse->result();
    if (parser) {
        relaySteps(*parser, this);
        parser->giveOutKeptMessages();
    } else {
        parser = makeManifestParser(url, data);
        relaySteps(*parser, this);
        parser->parse();
    }
    // Parser errors are collected even when there is no database to fill.
    errors->addAll(parser->errors());
    if (!m_db)
        return;

    // Items from an inactive pack are only recorded against the pack's name and repository name.
    // They are never merged as groups, and their dependencies and flow-version-one keys are not
    // taken.
    if (request.origin.kind == ManifestOrigin::InactivePack) {
        QString pack;
        if (packDb) {
            const QUrl origin(request.origin.text);
            // The pack is looked up by local path when the origin text is a file URL, otherwise by
            // the text itself.
            pack = packDb->disabledEarlyAccessGuidForPath(origin.isLocalFile() ? origin.toLocalFile()
                                                                               : request.origin.text);
        }
        if (pack.isEmpty())
            pack = request.inactivePack;
        for (const std::shared_ptr<ManifestGroup> &group : parser->groups()) {
            const QString repo = repoNameFromUrl(group->uri());
            for (const std::shared_ptr<ManifestItem> &item : group->items())
                m_db->addInactivePackItem(pack, repo, item->commit());
        }
        return;
    }

    for (const std::shared_ptr<ManifestGroup> &group : parser->groups()) {
        // In Local Content mode a held group at precedence 0 blocks an incoming group of the same
        // repository name at precedence 0 or 1, while one at 2 is still merged.
        if (operatingMode == 2) {
            const std::shared_ptr<ManifestGroup> held = m_db->findGroupByRepoName(group->repoName());
            if (held && held->precedence() == 0 && group->precedence() <= 1)
                continue;
        }
        for (const QueryAPIError &error : m_db->mergeGroup(group, operatingMode)) {
            // Merge messages go to the logger at detail 1 for INFO and 0 otherwise, and also into
            // the error list.
            if (logger)
                logger->logMessage(error.severity(), error.severity() == INFO ? 1 : 0, error.message());
            addError(error.severity(), error.message());
        }
    }
    for (const ManifestParser::DependencyPair &pair : parser->dependencies()) {
        // A dependency is added only when both of its keys are present.
        if (pair.first && pair.second)
            m_db->addDependency(*pair.first, *pair.second);
    }
    // Keys of items skipped for flow version one accumulate over every manifest processed.
    skippedItemKeys.unite(parser->flowVersionOneItems());
}

// Returns parsed unchanged so callers can test it in one step. After a successful parse, messages
// pass through as they are; after a failed one, each is re-added with the document URL.
bool ManifestLoader::takeSdkParseErrors(const QUrl &url, const ManifestParserBase &parser, bool parsed)
{
    for (const QueryAPIError &error : parser.errors()) {
        if (parsed)
            errors->add(error);
        else
            addError(error.severity(), tr("Error parsing manifest %1 - %2").arg(loggedUrl(url), joinedLines(error)));
    }
    return parsed;
}

void ManifestLoader::processSdkList(const QUrl &url, const QByteArray &data)
{
    ++documentsFinished;
    SdkListManifestParser parser(logger, QString::fromUtf8(data), url);
    relaySteps(parser, this);
    if (!takeSdkParseErrors(url, parser, parser.parse()))
        return;
    const DocumentRequest request = sdkListRequests.value(url);
    // Each SDK manifest inherits the list's precedence and origin as they are, not through
    // listedOrigin. Empty entries are skipped.
    for (const QUrl &listed : parser.manifestUrls()) {
        if (listed.isEmpty())
            continue;
        const QUrl resolved = url.resolved(listed);
        if (isAllowedReference(url, resolved))
            requestSdkManifest(resolved, request.precedence, request.origin);
    }
}

void ManifestLoader::processSdkManifest(const QUrl &url, const QByteArray &data)
{
    ++documentsFinished;
    const DocumentRequest request = sdkManifestRequests.value(url);
    SdkManifestParser parser(logger, data, url, request.precedence, request.origin, operatingMode);
    relaySteps(parser, this);
    if (!takeSdkParseErrors(url, parser, parser.parse()))
        return;
    // SDK definitions from inactive packs are parsed for their messages but never added.
    if (request.origin.kind != ManifestOrigin::InactivePack && m_db)
        m_db->addSdkDefinitions(parser.sdkGroups(), *errors);
}

} // namespace tessaly::zel::zelqueryapi
