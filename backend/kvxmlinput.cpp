/*
 * Wraps a QXmlStreamReader as a pull-style walker. readRoot positions the reader on the root.
 * Callers then loop on nextChild, test names with is, and read attributes through required,
 * optional, integer, number, flag or list before endLeaf or text consumes the element. Every
 * failure goes through fail, which keeps only the first message, prefixed with the source name and
 * the reader's current line. Once an error is set, nextChild returns false, so every walk loop
 * stops.
 */
#include "backend/kvxmlinput.h"

#include "toolkit/core/kvxmlroot.h"

#include <cmath>

namespace velden::config_hw::server {

namespace {

// UTF-8 of the text; attribute values are mostly ASCII, which needs no encoder.
std::string utf8(QStringView text)
{
    // The buffer is sized for the ASCII path, where one byte per UTF-16 unit holds.
    std::string out(std::size_t(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // On the first unit of 0x80 or above, the partial buffer is dropped and the whole text
        // goes through Qt's encoder.
        if (c >= 0x80)
            return text.toUtf8().toStdString();
        out[std::size_t(i)] = char(c);
    }
    return out;
}

} // namespace

KvXmlInput::KvXmlInput(const QByteArray &xml, QString sourceName)
    : m_reader(xml)
    , m_source(std::move(sourceName))
{
    // Names stay as written, so "x:size" is compared whole and its prefix is never resolved.
    m_reader.setNamespaceProcessing(false);
}

bool KvXmlInput::readRoot(const char *expectedName)
{
    if (!velden::config_toolkit::readRootElement(m_reader)) {
        fail(m_reader.hasError() ? m_reader.errorString() : QStringLiteral("no root element"));
        return false;
    }
    if (!is(expectedName)) {
        fail(QStringLiteral("root element must be <%1>").arg(QLatin1String(expectedName)));
        return false;
    }
    return true;
}

bool KvXmlInput::nextChild()
{
    // An earlier error stops the walk even when the reader itself could go on.
    if (hasError())
        return false;
    // At the current element's end tag this returns false and leaves the reader there, which ends
    // a child loop.
    if (m_reader.readNextStartElement())
        return true;
    if (m_reader.hasError())
        fail(m_reader.errorString());
    return false;
}

bool KvXmlInput::is(const char *elementName) const
{
    return m_reader.name() == QLatin1String(elementName);
}

void KvXmlInput::unexpected()
{
    fail(QStringLiteral("unexpected element <%1>").arg(m_reader.name().toString()));
}

void KvXmlInput::endLeaf()
{
    // A false return means the end tag was reached or an error is already recorded.
    if (nextChild())
        unexpected();
}

std::string KvXmlInput::required(const char *attribute)
{
    std::optional<std::string> value = optionalIfPresent(attribute);
    if (!value) {
        fail(QStringLiteral("<%1> lacks the attribute \"%2\"")
                 .arg(m_reader.name().toString(), QLatin1String(attribute)));
        // The empty result comes with an error set, so callers check hasError rather than the
        // value.
        return {};
    }
    return std::move(*value);
}

std::string KvXmlInput::optional(const char *attribute, const std::string &fallback)
{
    return optionalIfPresent(attribute).value_or(fallback);
}

std::optional<std::string> KvXmlInput::optionalIfPresent(const char *attribute)
{
    const QLatin1StringView name(attribute);
    // A const list: walking it must not detach (copy) the reader's attributes.
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (const QXmlStreamAttribute &a : attributes) {
        // Matching is on the qualified name, so "x:size" does not match "size".
        if (a.qualifiedName() == name)
            return utf8(a.value());
    }
    return std::nullopt;
}

std::optional<int64_t> KvXmlInput::integer(const char *attribute, bool mandatory)
{
    // A missing mandatory attribute yields an empty string with the error set. The hasError test
    // below therefore also stops on an earlier error.
    const std::optional<std::string> text = mandatory ? std::optional(required(attribute))
                                                      : optionalIfPresent(attribute);
    if (!text || hasError())
        return std::nullopt;
    const QString value = QString::fromStdString(*text);
    bool ok = false;
    // "0x1F" parses as 31, and "0X10" gives 16 because the prefix test ignores case. "-0x1F" takes
    // the decimal branch and fails.
    const qlonglong n = value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                            ? value.mid(2).toLongLong(&ok, 16)
                            : value.toLongLong(&ok, 10);
    // toLongLong tolerates surrounding whitespace, so comparing with the trimmed text rejects "
    // 5".
    if (!ok || value.trimmed() != value) {
        fail(QStringLiteral("attribute \"%1\" is not an integer: %2").arg(QLatin1String(attribute), value));
        return std::nullopt;
    }
    return int64_t(n);
}

std::optional<double> KvXmlInput::number(const char *attribute, bool mandatory)
{
    const std::optional<std::string> text = mandatory ? std::optional(required(attribute))
                                                      : optionalIfPresent(attribute);
    if (!text || hasError())
        return std::nullopt;
    const QString value = QString::fromStdString(*text);
    bool ok = false;
    const double d = value.toDouble(&ok);
    // Infinities and NaN are refused, so a returned value is always finite.
    if (!ok || !std::isfinite(d) || value.trimmed() != value) {
        fail(QStringLiteral("attribute \"%1\" is not a number: %2").arg(QLatin1String(attribute), value));
        return std::nullopt;
    }
    return d;
}

bool KvXmlInput::flag(const char *attribute, bool fallback)
{
    const std::optional<std::string> text = optionalIfPresent(attribute);
    if (!text)
        return fallback;
    // Only the exact lowercase words count. "True" or "1" records an error and still returns the
    // fallback.
    if (*text == "true")
        return true;
    if (*text == "false")
        return false;
    fail(QStringLiteral("attribute \"%1\" must be true or false").arg(QLatin1String(attribute)));
    return fallback;
}

std::vector<std::string> KvXmlInput::list(const char *attribute, char separator)
{
    std::vector<std::string> parts;
    const std::string text = optional(attribute);
    std::string::size_type start = 0;
    // The <= lets the last part be visited. For "a,,b," split at ',', the loop yields "a" and "b"
    // and skips the three empty parts; a missing attribute gives an empty list.
    while (start <= text.size()) {
        std::string::size_type end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string KvXmlInput::text()
{
    // With ErrorOnUnexpectedElement, a nested element becomes a reader error, which is copied into
    // the sticky error below.
    const QString value = m_reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_reader.hasError())
        fail(m_reader.errorString());
    return value.toStdString();
}

void KvXmlInput::fail(const QString &message)
{
    // Later messages are dropped, so errorString names the first failure and its line.
    if (!m_error.isEmpty())
        return;
    m_error = QStringLiteral("%1:%2: %3").arg(m_source).arg(m_reader.lineNumber()).arg(message);
}

} // namespace velden::config_hw::server
