#include "query/core/manifests/manifestparserbase.h"

#include "query/core/logger.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QXmlStreamReader>

namespace tessaly::zel::zelqueryapi {

ManifestParserBase::ManifestParserBase(Logger *logger, QByteArray data, QUrl url)
    : m_logger(logger), m_data(std::move(data)), m_url(std::move(url))
{
}

ManifestParserBase::~ManifestParserBase() = default;

void ManifestParserBase::addError(const QueryAPIError &error)
{
    m_errors.add(error, false);
}

void ManifestParserBase::addError(const QString &message, int line, int severity)
{
    addError(QueryAPIError(severity, QStringLiteral("%1 [url: %2, line: %3]")
                                         .arg(message, urlText(), QString::number(line))));
}

void ManifestParserBase::log(int severity, int level, const QString &text) const
{
    if (m_logger)
        m_logger->logMessage(severity, level, text);
    else
        Logger::nextMessageNumber();
}

void ManifestParserBase::emitStartStep(int level, const QString &text)
{
    log(shared_toolkit::DEBUG, level, text);
    emit startStep(level, text);
}

void ManifestParserBase::emitFinishStep(int level, const QString &text, bool success)
{
    log(shared_toolkit::DEBUG, level, text);
    emit finishStep(level, text, success);
}

void ManifestParserBase::emitVerboseOutput(int level, const QString &text) const
{
    log(shared_toolkit::DEBUG, level, text);
    emit verboseOutput(level, text);
}

bool ManifestParserBase::refuseOversized(int severity)
{
    if (m_data.size() <= kMaximumDocumentSize)
        return false;
    addError(QueryAPIError(severity, QCoreApplication::translate("tessaly::zel::zelqueryapi::ManifestParserBase",
                                                                 "The document '%1' is larger than %2 bytes and was "
                                                                 "not read.")
                                         .arg(urlText(), QString::number(kMaximumDocumentSize))));
    return true;
}

namespace {

/// True, with the place, when elements nest deeper than the limit. Qt's tree builder takes time
/// growing with the square of the depth, so a deep document is refused before it is built.
bool nestsTooDeep(const QByteArray &data, int limit, int &line, int &column)
{
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limit) {
                line = int(reader.lineNumber());
                column = int(reader.columnNumber());
                return true;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

bool ManifestParserBase::readXml(QDomDocument &document, QString *message, int *lineOut, int *columnOut)
{
    QString error;
    int line = 0;
    int column = 0;
    // Qt's reader resolves no external entities and caps the expansion of internal ones.
    if (nestsTooDeep(m_data, kMaximumDepth, line, column))
        error = QStringLiteral("elements are nested deeper than %1 levels").arg(kMaximumDepth);
    else if (document.setContent(m_data, false, &error, &line, &column))
        return true;
    if (message) {
        *message = QStringLiteral("XML error parsing '%1'. Location %2,%3. Error: %4")
                       .arg(urlText(), QString::number(line), QString::number(column), error);
    }
    if (lineOut)
        *lineOut = line;
    if (columnOut)
        *columnOut = column;
    return false;
}

} // namespace tessaly::zel::zelqueryapi
