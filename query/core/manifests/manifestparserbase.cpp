#include "query/core/manifests/manifestparserbase.h"

#include "query/api/manifestorigin.h"

#include "query/core/logger.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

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
    if (m_keepMessages) {
        m_keptMessages.push_back({KeptMessage::Kind::Log, severity, level, text, false});
        return;
    }
    if (m_logger)
        m_logger->logMessage(severity, level, text);
    else
        Logger::nextMessageNumber();
}

void ManifestParserBase::emitStartStep(int level, const QString &text)
{
    if (m_keepMessages) {
        m_keptMessages.push_back({KeptMessage::Kind::StartStep, 0, level, text, false});
        return;
    }
    log(shared_toolkit::DEBUG, level, text);
    emit startStep(level, text);
}

void ManifestParserBase::emitFinishStep(int level, const QString &text, bool success)
{
    if (m_keepMessages) {
        m_keptMessages.push_back({KeptMessage::Kind::FinishStep, 0, level, text, success});
        return;
    }
    log(shared_toolkit::DEBUG, level, text);
    emit finishStep(level, text, success);
}

void ManifestParserBase::emitVerboseOutput(int level, const QString &text) const
{
    if (m_keepMessages) {
        m_keptMessages.push_back({KeptMessage::Kind::VerboseOutput, 0, level, text, false});
        return;
    }
    log(shared_toolkit::DEBUG, level, text);
    emit verboseOutput(level, text);
}

void ManifestParserBase::giveOutKeptMessages()
{
    m_keepMessages = false;
    const std::vector<KeptMessage> kept = std::exchange(m_keptMessages, {});
    for (const KeptMessage &message : kept) {
        switch (message.kind) {
        case KeptMessage::Kind::Log:
            log(message.severity, message.level, message.text);
            break;
        case KeptMessage::Kind::StartStep:
            emitStartStep(message.level, message.text);
            break;
        case KeptMessage::Kind::FinishStep:
            emitFinishStep(message.level, message.text, message.success);
            break;
        case KeptMessage::Kind::VerboseOutput:
            emitVerboseOutput(message.level, message.text);
            break;
        }
    }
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

/// True when the document's encoding is UTF-8: no XML declaration naming another one, and no NUL
/// byte (every UTF-16 and UTF-32 document has one).
bool isUtf8Document(const QByteArray &data)
{
    if (data.contains('\0'))
        return false;
    QByteArrayView rest(data);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    if (!rest.startsWith("<?xml"))
        return true;
    const qsizetype end = rest.indexOf("?>");
    if (end < 0)
        return false;
    const QByteArrayView declaration = rest.first(end);
    const qsizetype name = declaration.indexOf("encoding");
    if (name < 0)
        return true;
    const qsizetype open = declaration.indexOf('=', name);
    qsizetype first = open + 1;
    while (first < declaration.size() && (declaration[first] == ' ' || declaration[first] == '\t'
                                          || declaration[first] == '\r' || declaration[first] == '\n'))
        ++first;
    if (open < 0 || first >= declaration.size())
        return false;
    const char quote = declaration[first];
    const qsizetype close = declaration.indexOf(quote, first + 1);
    if ((quote != '"' && quote != '\'') || close < 0)
        return false;
    return declaration.sliced(first + 1, close - first - 1).compare("UTF-8", Qt::CaseInsensitive) == 0;
}

/// The deepest nesting of elements found by a scan of the bytes, or -1 when the scan cannot be
/// sure of it (another encoding, a document type that may declare entities, a tag that is not
/// well-formed); the parser then decides. Start tags, end tags and empty-element tags are counted
/// outside comments, CDATA sections and processing instructions; a quoted attribute value may
/// hold '>' but not '<'.
int scannedDepth(const QByteArray &data)
{
    if (!isUtf8Document(data))
        return -1;
    const char *p = data.constData();
    const char *const end = p + data.size();
    const auto skipPast = [&](const char *from, const char *marker, size_t length) -> const char * {
        const QByteArrayView rest(from, end - from);
        const qsizetype at = rest.indexOf(QByteArrayView(marker, qsizetype(length)));
        return at < 0 ? nullptr : from + at + length;
    };
    int depth = 0;
    int deepest = 0;
    while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p))))) {
        ++p;
        if (p == end)
            return -1;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '!') {
            const QByteArrayView rest(p, end - p);
            if (rest.startsWith("!--"))
                p = skipPast(p + 3, "-->", 3);
            else if (rest.startsWith("![CDATA["))
                p = skipPast(p + 8, "]]>", 3);
            else
                return -1;
        } else if (c == '?') {
            p = skipPast(p + 1, "?>", 2);
        } else if (c == '/') {
            if (--depth < 0)
                return -1;
            p = static_cast<const char *>(std::memchr(p, '>', size_t(end - p)));
        } else if (std::isalpha(c) || c == '_' || c == ':' || c >= 0x80) {
            // A start tag: find its end outside quoted values; "/>" closes it at once.
            char quote = 0;
            char last = 0;
            for (++p; p < end; ++p) {
                const char ch = *p;
                if (ch == '<')
                    return -1;
                if (quote) {
                    if (ch == quote)
                        quote = 0;
                } else if (ch == '"' || ch == '\'') {
                    quote = ch;
                } else if (ch == '>') {
                    break;
                }
                last = ch;
            }
            if (p == end)
                return -1;
            if (last != '/')
                deepest = std::max(deepest, ++depth);
            else
                deepest = std::max(deepest, depth + 1);
        } else {
            return -1;
        }
        if (!p)
            return -1;
    }
    return deepest;
}

} // namespace

bool ManifestParserBase::readXml(QDomDocument &document, QString *message, int *lineOut, int *columnOut)
{
    QString error;
    int line = 0;
    int column = 0;
    // Qt's reader resolves no external entities and caps the expansion of internal ones.
    // The byte scan settles the common case; the stream reader gives the place of a deep element
    // and decides whatever the scan cannot.
    const int depth = scannedDepth(m_data);
    if ((depth < 0 || depth > kMaximumDepth) && nestsTooDeep(m_data, kMaximumDepth, line, column))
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

int sourceTypeKind(const QString &type)
{
    if (type.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
        return ManifestOrigin::SystemSuperManifest;
    if (type.compare(QLatin1String("pack"), Qt::CaseInsensitive) == 0)
        return ManifestOrigin::InstalledPack;
    if (type.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
        return ManifestOrigin::UserSuperManifest;
    return ManifestOrigin::Unknown;
}

} // namespace tessaly::zel::zelqueryapi
