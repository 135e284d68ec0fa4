#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

QT_BEGIN_NAMESPACE
class QDir;
class QFile;
class QTextStream;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {
class QueryAPIErrorList;
}

namespace tessaly::zel::shared_toolkit {

/// The widget-independent half of the status console: classifies, prefixes and counts the
/// texts that tools, jobs and the query layer report, and keeps a transcript of everything
/// written, optionally mirrored into a log file. The six surface operations draw the text;
/// the console widget supplies them.
class StatusConsoleBase
{
public:
    /// Console levels.
    enum ConsoleLevel : int {
        Normal = 0,
        Warning = 1,
        Problem = 2,
        Error = 3,
        Success = 4,
        Auto = 5,
    };

    /// Bits of addText's flags.
    enum ConsoleFlags : unsigned {
        ClearFirst = 1,
        BlankBefore = 2,
        BlankAfter = 4,
        NoTranscript = 8,
    };

    /// How writeMessage puts its output on the surface.
    enum ConsoleWriteMode : int {
        Insert = 0,
        Replace = 1,
        Append = 2,
    };

    StatusConsoleBase();
    StatusConsoleBase(const StatusConsoleBase &) = delete;
    StatusConsoleBase &operator=(const StatusConsoleBase &) = delete;
    /// Closes the log file.
    virtual ~StatusConsoleBase();

    virtual void clearConsole() = 0;
    virtual void moveCursorToEnd() = 0;
    virtual void appendParagraph(const QString &text) = 0;
    virtual void insertPlain(const QString &text) = 0;
    virtual void replacePlain(const QString &text) = 0;
    /// Sets the colour of the text that follows.
    virtual void applyLevelColor(const int &level) = 0;

    /// Classifies, counts and shows one text, and copies what is shown to the transcript.
    virtual void writeMessage(const QString &text, int level, unsigned flags, int mode);
    /// An error word outside an INFO or WARNING tag.
    virtual bool isErrorText(const QString &text) const;
    /// The word warning outside an ERROR or INFO tag.
    virtual bool isWarningText(const QString &text) const;
    /// One of the success phrases of the suite's tools.
    virtual bool isSuccessText(const QString &text) const;
    /// The text without quoted strings, paths and a URL at its end, which say nothing of its level.
    virtual QString stripForClassification(const QString &text) const;

    /// Writes one entry as a paragraph of its own, ended by a line feed in the transcript.
    void addText(const QString &text, int level, unsigned flags);
    /// writeMessage at the cursor, without blank paragraphs or a line feed.
    void insertText(const QString &text, int level, unsigned flags);
    /// writeMessage in place of the whole text, without blank paragraphs or a line feed.
    void replaceText(const QString &text, int level, unsigned flags);
    /// Every error of the list at the level of its severity, each followed by a blank paragraph.
    void addErrors(const zelqueryapi::QueryAPIErrorList &errors);

    /// Mirrors the transcript into the file, starting with what was written so far; the same
    /// file again changes nothing, another one starts a new transcript.
    void setLogFile(const QDir &directory, const QString &fileName);
    void closeLogFile();
    /// The path the log file was created with; empty without one.
    QString logFileName() const;
    QString transcript() const;
    void clearTranscript();

    /// Non-empty texts written at the level; 0 for a level never written.
    int messageCount(int level) const;
    int errorCount() const { return messageCount(Error); }
    int warningCount() const { return messageCount(Warning); }

    /// Sets highlighting and starts new counts.
    void reset(bool highlighting);
    void setHighlighting(bool highlighting) { m_highlighting = highlighting; }
    bool highlighting() const { return m_highlighting; }

protected:
    /// Appends the text (and, with BlankAfter, a line feed) to the transcript and the log file.
    void writeToTranscript(const QString &text, unsigned flags);

private:
    QString levelPrefix(int level, const QString &text) const;
    void closeLogFileLocked();

    QString m_transcript;
    std::unique_ptr<QFile> m_logFile;
    std::unique_ptr<QTextStream> m_logStream;
    mutable std::mutex m_mutex;
    bool m_highlighting = true;
    QMap<int, int> m_counts;
};

/// The console level of a query-layer severity: INFO -> Normal, WARNING -> Warning,
/// ERROR and FATAL -> Error, anything else -> Auto.
int consoleSeverity(int severity);

inline int consoleLevelForSeverity(int severity)
{
    return consoleSeverity(severity);
}

} // namespace tessaly::zel::shared_toolkit
