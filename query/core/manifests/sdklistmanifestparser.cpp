/*
 * Reads an SDK list manifest: an XML document whose root must be "sdk-manifest-list", holding
 * "sdk-manifest" elements, each of which gives one URL from the trimmed text of its "uri" child.
 * Every exit goes through finish(), so each start step is matched by a finish step whose success
 * is judged by the number of error entries.
 */
#include "query/core/manifests/sdklistmanifestparser.h"

#include <QDomDocument>
#include <QDomElement>

namespace tessaly::zel::zelqueryapi {

SdkListManifestParser::SdkListManifestParser(Logger *logger, const QString &text, QUrl url)
    : ManifestParserBase(logger, text.toUtf8(), std::move(url))
{
}

SdkListManifestParser::~SdkListManifestParser() = default;

bool SdkListManifestParser::parse()
{
    emitStartStep(3, QStringLiteral("Starting to parse SDK list manifest with URL '%1'").arg(urlText()));
    try {
        clearErrors();
        QDomDocument document;
        QString message;
        // An oversized input stops the parse before any XML is read.
        if (refuseOversized())
            return finish();
        if (!readXml(document, &message)) {
            addError(QueryAPIError(4, message));
            return finish();
        }
        const QDomElement root = document.documentElement();
        if (root.tagName() != QLatin1String("sdk-manifest-list")) {
            addError(QueryAPIError(4, QStringLiteral("Expected <%3> but found <%4> [url: %1, line: %2]")
                                          .arg(urlText(), QString::number(root.lineNumber()),
                                               QStringLiteral("sdk-manifest-list"), root.tagName())));
            return finish();
        }
        // Elements with other names under the root are skipped.
        for (QDomElement entry = root.firstChildElement(QStringLiteral("sdk-manifest")); !entry.isNull();
             entry = entry.nextSiblingElement(QStringLiteral("sdk-manifest"))) {
            const QString uri = entry.firstChildElement(QStringLiteral("uri")).text().trimmed();
            if (uri.isEmpty()) {
                addError(QueryAPIError(3, QStringLiteral("The field \"URI\" is missing [url: %1, line: %2]")
                                              .arg(urlText(), QString::number(entry.lineNumber()))));
                // A missing URI is reported for that entry only; the other entries are still read.
                continue;
            }
            // Tolerant mode accepts the URI text as it is written instead of rejecting small
            // malformations.
            m_manifestUrls.append(QUrl(uri, QUrl::TolerantMode));
            emitVerboseOutput(4, QStringLiteral("Found manifest URL: '%1'").arg(uri));
        }
    } catch (const std::exception &e) {
        // Any exception becomes one error entry, and finish() still reports the step.
        addError(QueryAPIError(4, QString::fromUtf8(e.what())));
    }
    return finish();
}

bool SdkListManifestParser::finish()
{
    const bool success = errorEntries() == 0;
    emitFinishStep(3, QStringLiteral("Finished parsing SDK list manifest with URL '%1'").arg(urlText()), success);
    return success;
}

} // namespace tessaly::zel::zelqueryapi
