#pragma once

#include "query/api/queryapierrorlist.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <vector>

class QDomDocument;

namespace tessaly::zel::zelqueryapi {

class Logger;

/// The common base of the manifest parsers: one document (its bytes and the URL it came from),
/// the query layer's log and the messages of the parse. A parser parses one document once.
class ManifestParserBase : public QObject
{
    Q_OBJECT

public:
    /// The largest document a parser reads; real manifests are far smaller.
    static constexpr qsizetype kMaximumDocumentSize = 16 * 1024 * 1024;
    /// The deepest nesting of XML elements a parser reads; manifests nest six levels.
    static constexpr int kMaximumDepth = 256;

    ManifestParserBase(Logger *logger, QByteArray data, QUrl url);
    ~ManifestParserBase() override;

    /// Reads the document; each parser defines its success value. Never throws.
    virtual bool parse() = 0;

    QueryAPIErrorList &errors() { return m_errors; }
    const QueryAPIErrorList &errors() const { return m_errors; }
    Logger *logger() const { return m_logger; }
    const QByteArray &data() const { return m_data; }
    const QUrl &url() const { return m_url; }

    void clearErrors() { m_errors.clear(); }
    /// Adds the error unless an equal one (severity and text) is held.
    void addError(const QueryAPIError &error);
    /// Adds the message followed by " [url: <url>, line: <line>]" at the severity.
    void addError(const QString &message, int line, int severity);

    /// Each writes the text to the log at debug severity and detail level, then emits the signal.
    void emitStartStep(int level, const QString &text);
    void emitFinishStep(int level, const QString &text, bool success);
    void emitVerboseOutput(int level, const QString &text) const;

    /// From now on the log lines and steps are kept instead of written and emitted, so that the
    /// parse touches neither the log nor the receivers and may run on another thread.
    void keepMessages() { m_keepMessages = true; }
    /// Writes and emits the kept messages in the order they came, and keeps no more.
    void giveOutKeptMessages();

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step) const;

protected:
    /// The URL in Qt's default string form without user name and password, as the messages
    /// show it.
    QString urlText() const { return m_url.toString(QUrl::RemoveUserInfo); }
    /// True (with the error added) when the document is over the size cap.
    bool refuseOversized(int severity = 4);
    /// Reads the bytes as XML without namespace processing; on failure adds the reader's error in
    /// the form "XML error parsing '%1'. Location %2,%3. Error: %4" and returns false. The line of
    /// the error goes into lineOut when given.
    bool readXml(QDomDocument &document, QString *message, int *lineOut = nullptr, int *columnOut = nullptr);
    /// The number of error and fatal entries.
    int errorEntries() const { return m_errors.errorCount(); }
    void log(int severity, int level, const QString &text) const;

private:
    struct KeptMessage
    {
        enum class Kind { Log, StartStep, FinishStep, VerboseOutput };
        Kind kind = Kind::Log;
        int severity = 0;
        int level = 0;
        QString text;
        bool success = false;
    };

    Logger *m_logger = nullptr;
    QByteArray m_data;
    QUrl m_url;
    QueryAPIErrorList m_errors;
    bool m_keepMessages = false;
    mutable std::vector<KeptMessage> m_keptMessages;
};

/// The origin kind of a version's source type: "system", "pack" or "user" (any case), else unknown.
int sourceTypeKind(const QString &type);

} // namespace tessaly::zel::zelqueryapi
