#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

/// The query layer's error: a runtime error with a severity (0 NONE .. 5 FATAL),
/// optionally a file and line, and a detail text for status displays.
/// The message is held as UTF-8 and read back as UTF-8.
class QueryAPIError : public std::runtime_error
{
public:
    /// An empty NONE error; reports nothing.
    QueryAPIError();
    QueryAPIError(int severity, const QString &message);

    int severity() const { return m_severity; }
    const QString &file() const { return m_file; }
    int line() const { return m_line; }
    bool hasFile() const { return !m_file.isEmpty(); }
    bool hasLine() const { return m_line != 0; }

    bool hasDetail() const { return m_hasDetail; }
    const QString &detail() const { return m_detail; }
    /// Sets the detail; hasDetail() follows whether the text is empty.
    void setDetail(const QString &text);

    /// The message decoded from its UTF-8 bytes.
    QString message() const;

    /// Same severity and byte-for-byte equal messages; file, line and detail do not count.
    bool operator==(const QueryAPIError &other) const;
    bool operator!=(const QueryAPIError &other) const { return !(*this == other); }

    /// One "LEVEL:[file:][line:]text" entry per non-blank line of the message.
    QStringList toStringList() const;

    /// The level word of a severity: "NONE" .. "FATAL", "INVALID" for any other value.
    static QString severityName(int severity);

private:
    QString m_file;
    int m_line = 0;
    int m_severity = 0;
    bool m_hasDetail = false;
    QString m_detail;
};

} // namespace tessaly::zel::zelqueryapi
