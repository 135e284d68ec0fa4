/*
 * Parses a super-manifest XML document into a list of manifest entries and an optional SDK list
 * URL. parse() clears earlier errors, runs readDocument, turns any thrown exception into an error
 * entry and reports success only when no error entries remain. readDocument stops early on
 * oversized data, unreadable XML or a wrong root tag, then reads the sdk_list_url attribute and
 * calls readManifestList for app, board and middleware in that fixed order, so entries come
 * grouped by kind. An item becomes an entry only when its uri child has non-blank text.
 */
#include "query/core/manifests/supermanparser.h"

#include <QDomDocument>
#include <QDomElement>

namespace tessaly::zel::zelqueryapi {

namespace {

// Takes the document URL and then the line of the item element that lacks the uri child.
const QString kMissingUri = QStringLiteral("The field \"URI\" is missing [url: %1, line: %2]");
// The URL and line fill %1 and %2 first, then the expected and the found tag names fill %3 and %4,
// in the order of the arg() call below.
const QString kUnexpectedRoot = QStringLiteral("Expected <%3> but found <%4> [url: %1, line: %2]");

} // namespace

// The text is converted to UTF-8 bytes because the base class is handed raw data, not a string.
SuperManParser::SuperManParser(Logger *logger, const QString &text, QUrl url)
    : ManifestParserBase(logger, text.toUtf8(), std::move(url))
{
}

SuperManParser::~SuperManParser() = default;

bool SuperManParser::parse()
{
    try {
        // Clearing first keeps errors from an earlier parse() call out of this call's success
        // test.
        clearErrors();
        readDocument();
    } catch (const std::exception &e) {
        addError(QueryAPIError(4, QString::fromUtf8(e.what())));
    }
    // Success depends only on the error count after the run, which includes an error added from a
    // caught exception.
    const bool success = errorEntries() == 0;
    emitFinishStep(3, QStringLiteral("Finished parsing super manifest with URL '%1'").arg(urlText()), success);
    return success;
}

void SuperManParser::readDocument()
{
    QDomDocument document;
    QString message;
    // Returns before any XML is parsed when the base class refuses the data size.
    if (refuseOversized())
        return;
    if (!readXml(document, &message)) {
        addError(QueryAPIError(4, message));
        return;
    }
    const QDomElement root = document.documentElement();
    // A wrong root returns before the start step is emitted, so only the finish step from parse()
    // is reported.
    if (root.tagName() != QLatin1String("super-manifest")) {
        addError(QueryAPIError(4, kUnexpectedRoot.arg(urlText(), QString::number(root.lineNumber()),
                                                      QStringLiteral("super-manifest"), root.tagName())));
        return;
    }
    emitStartStep(3, QStringLiteral("Starting to parse super manifest with URL '%1'").arg(urlText()));
    const QString sdkList = root.attribute(QStringLiteral("sdk_list_url")).trimmed();
    // A missing or blank attribute leaves m_sdkListUrl as an empty URL.
    if (!sdkList.isEmpty()) {
        m_sdkListUrl = QUrl(sdkList, QUrl::TolerantMode);
        emitVerboseOutput(5, QStringLiteral("Found SDK list manifest Url: '%1'").arg(sdkList));
    }
    for (const QString &kind : {QStringLiteral("app"), QStringLiteral("board"), QStringLiteral("middleware")})
        readManifestList(root, kind);
}

void SuperManParser::readManifestList(const QDomElement &root, const QString &kind)
{
    emitStartStep(4, QStringLiteral("Process manifest list: '%1'").arg(kind));
    bool success = true;
    // For kind "board" this gives "board-manifest-list" and "board-manifest".
    const QString listName = kind + QStringLiteral("-manifest-list");
    const QString itemName = kind + QStringLiteral("-manifest");
    // Every list element of this kind is read, in document order, not only the first one.
    for (QDomElement list = root.firstChildElement(listName); !list.isNull(); list = list.nextSiblingElement(listName)) {
        for (QDomElement item = list.firstChildElement(itemName); !item.isNull();
             item = item.nextSiblingElement(itemName)) {
            SuperManifestEntry entry;
            const QString uri = item.firstChildElement(QStringLiteral("uri")).text().trimmed();
            if (!uri.isEmpty()) {
                entry.manifestUrl = QUrl(uri, QUrl::TolerantMode);
                emitVerboseOutput(5, QStringLiteral("Found manifest Url: '%1'").arg(uri));
            } else {
                // A missing uri marks this step as failed, but the loop goes on with the later
                // items.
                addError(QueryAPIError(3, kMissingUri.arg(urlText(), QString::number(item.lineNumber()))));
                success = false;
            }
            const QString dependency = item.attribute(QStringLiteral("dependency-url")).trimmed();
            if (!dependency.isEmpty()) {
                entry.dependencyUrl = QUrl(dependency, QUrl::TolerantMode);
                emitVerboseOutput(5, QStringLiteral("Found dependency manifest Url: '%1'").arg(dependency));
            }
            const QString capability = item.attribute(QStringLiteral("capability-url")).trimmed();
            if (!capability.isEmpty()) {
                entry.capabilityUrl = QUrl(capability, QUrl::TolerantMode);
                emitVerboseOutput(5, QStringLiteral("Found capability manifest Url: '%1'").arg(capability));
            }
            // Items without a manifest URL are dropped even when they carry a dependency or
            // capability URL.
            if (!entry.manifestUrl.isEmpty())
                m_entries.append(entry);
        }
    }
    emitFinishStep(4, QStringLiteral("Finished processing manifest list: '%1'").arg(kind), success);
}

} // namespace tessaly::zel::zelqueryapi
