#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velden::config_hw::server {

/// A strict element walker over QXmlStreamReader for the server's own XML files.
/// A document type declaration is refused (so no entity is ever declared or
/// expanded); the first error sticks and names the source and line.
class KvXmlInput
{
public:
    KvXmlInput(const QByteArray &xml, QString sourceName);

    /// Moves to the root element, which must have the given name.
    bool readRoot(const char *expectedName);
    /// Moves to the next child element of the current one; false at its end or after an error.
    bool nextChild();
    /// Whether the current element has the given name.
    bool is(const char *elementName) const;
    /// Fails with "unexpected element".
    void unexpected();
    /// Consumes the current element, which must hold no child elements.
    void endLeaf();

    /// A present attribute, or an error when it is missing.
    std::string required(const char *attribute);
    std::string optional(const char *attribute, const std::string &fallback = {});
    std::optional<std::string> optionalIfPresent(const char *attribute);
    /// Decimal or 0x-hexadecimal integer.
    std::optional<int64_t> integer(const char *attribute, bool mandatory);
    std::optional<double> number(const char *attribute, bool mandatory);
    bool flag(const char *attribute, bool fallback);
    /// A list attribute split at the separator, empty parts dropped.
    std::vector<std::string> list(const char *attribute, char separator);
    /// The element's text; the element must hold no child elements.
    std::string text();

    void fail(const QString &message);
    bool hasError() const { return !m_error.isEmpty(); }
    /// "<source>:<line>: <message>".
    const QString &errorString() const { return m_error; }

private:
    QXmlStreamReader m_reader;
    QString m_source;
    QString m_error;
};

} // namespace velden::config_hw::server
