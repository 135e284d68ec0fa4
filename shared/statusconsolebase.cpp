/*
 * Turns reported texts into console output. writeMessage picks a level for each text, adds an
 * ERROR: or WARNING: prefix where one is missing, counts non-empty texts per level, and hands the
 * result to the pure virtual surface operations that a subclass supplies. Whatever reaches the
 * surface is also appended to a transcript and, once setLogFile has opened a file, to a UTF-8 log.
 * Transcript and log are guarded by m_mutex; the counts and the highlighting flag are not. Problem
 * and Auto texts may be split into lines and written again at a concrete level, which ends the
 * recursion after one step.
 */
#include "shared/statusconsolebase.h"

#include "query/api/queryapierrorlist.h"
#include "shared/consoletext.h"
#include "shared/logginglevels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

namespace tessaly::zel::shared_toolkit {

namespace {

const QLatin1Char kLineFeed('\n');

// Case-insensitive substring test, so "fail" also matches "Failed" and "failure".
bool containsAny(const QString &text, std::initializer_list<QLatin1String> words)
{
    for (const QLatin1String &word : words) {
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

StatusConsoleBase::StatusConsoleBase() = default;

StatusConsoleBase::~StatusConsoleBase()
{
    closeLogFile();
}

void StatusConsoleBase::addText(const QString &text, int level, unsigned flags)
{
    // ClearFirst empties only the surface; the transcript keeps its earlier text.
    if (flags & ClearFirst)
        clearConsole();
    else
        moveCursorToEnd();
    // The blank paragraphs exist on the surface only and never reach the transcript.
    if (flags & BlankBefore)
        appendParagraph(QString());
    applyLevelColor(level);
    writeMessage(text, level, flags, Append);
    if (flags & BlankAfter)
        appendParagraph(QString());
    moveCursorToEnd();
    // writeMessage writes to the transcript without BlankAfter, so this empty write adds the
    // single line feed that ends the entry; NoTranscript in flags still suppresses it.
    writeToTranscript(QString(), flags | BlankAfter);
}

void StatusConsoleBase::insertText(const QString &text, int level, unsigned flags)
{
    writeMessage(text, level, flags, Insert);
}

void StatusConsoleBase::replaceText(const QString &text, int level, unsigned flags)
{
    writeMessage(text, level, flags, Replace);
}

void StatusConsoleBase::addErrors(const zelqueryapi::QueryAPIErrorList &errors)
{
    // what() holds the message as UTF-8.
    for (const zelqueryapi::QueryAPIError &error : errors)
        addText(QString::fromUtf8(error.what()), consoleSeverity(error.severity()), BlankAfter);
}

void StatusConsoleBase::writeMessage(const QString &text, int level, unsigned flags, int mode)
{
    // Each line of a Problem text is trimmed, given a line feed, and written as Warning when it
    // reads as a warning, otherwise as Error. Without highlighting the text stays at Problem and
    // is counted there.
    if (level == Problem && m_highlighting) {
        for (const QString &part : text.split(kLineFeed)) {
            const QString line = part.trimmed() + kLineFeed;
            writeMessage(line, isWarningText(line) ? Warning : Error, flags, mode);
        }
        return;
    }
    if (level == Auto) {
        if (m_highlighting && (isErrorText(text) || isWarningText(text) || isSuccessText(text))) {
            // For example, "Build failed\nDone" gives "Build failed" at Error and "Done" at
            // Normal. A trailing line feed in the text adds one more line that holds only a line
            // feed, which is counted at Normal.
            for (const QString &part : text.split(kLineFeed)) {
                QString line = part.trimmed();
                // A line wrapped in double quotes loses them, and escaped quotes are unescaped; a
                // lone quote character has size 1 and becomes empty.
                if (line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
                    line = line.size() >= 2 ? line.mid(1, line.size() - 2) : QString();
                line.replace(QLatin1String("\\\""), QLatin1String("\""));
                line += kLineFeed;
                // Classification uses the stripped copy, but the line is written unstripped: in
                // 'Opened "error.log"' the quoted name is removed, so the line stays Normal.
                const QString stripped = stripForClassification(line);
                int lineLevel = Normal;
                if (isErrorText(stripped))
                    lineLevel = Error;
                else if (isWarningText(stripped))
                    lineLevel = Warning;
                else if (isSuccessText(stripped))
                    lineLevel = Success;
                writeMessage(line, lineLevel, flags, mode);
            }
            return;
        }
        // Without highlighting, only success phrases get a colour and other lines go back at
        // Normal. An Auto text without such a phrase falls through and is counted under Auto.
        if (!m_highlighting && isSuccessText(text)) {
            for (const QString &part : text.split(kLineFeed)) {
                const QString line = part + kLineFeed;
                writeMessage(line, isSuccessText(line) ? Success : Normal, flags, mode);
            }
            return;
        }
    }

    // Empty texts are drawn but not counted.
    if (!text.isEmpty())
        ++m_counts[level];
    applyLevelColor(level);
    QString output;
    switch (mode) {
    case Insert:
        output = levelPrefix(level, text) + text;
        insertPlain(output);
        break;
    case Replace:
        output = levelPrefix(level, text) + text;
        replacePlain(output);
        break;
    // Append drops one trailing line feed before the prefix is added; Insert and Replace keep the
    // text as given.
    case Append: {
        QString shortened = text;
        if (shortened.endsWith(kLineFeed))
            shortened.chop(1);
        output = levelPrefix(level, shortened) + shortened;
        appendParagraph(output);
        break;
    }
    default:
        // An unknown mode writes nothing and skips the transcript, even though the text was
        // already counted.
        return;
    }
    // BlankAfter is masked so that no line feed is added here; addText adds one per entry.
    writeToTranscript(output, flags & ~unsigned(BlankAfter));
}

QString StatusConsoleBase::levelPrefix(int level, const QString &text) const
{
    // An empty text never gets a prefix, and a text that isWarningLine or isErrorLine already
    // accepts gets none, so no second tag is added.
    if (text.isEmpty())
        return {};
    if (level == Warning)
        return isWarningLine(text) ? QString() : QStringLiteral("WARNING:");
    if (level == Error)
        return isErrorLine(text) ? QString() : QStringLiteral("ERROR:");
    return {};
}

bool StatusConsoleBase::isErrorText(const QString &text) const
{
    if (!containsAny(text, {QLatin1String("error"), QLatin1String("fatal"), QLatin1String("fail"),
                            QLatin1String("mistake"), QLatin1String("corrupt"),
                            QLatin1String("Can't find a valid super-manifest.")}))
        return false;
    // A text with an error word is still excluded when isWarningLine or isInfoLine accepts it.
    return !isWarningLine(text) && !isInfoLine(text);
}

bool StatusConsoleBase::isWarningText(const QString &text) const
{
    return text.contains(QLatin1String("warning"), Qt::CaseInsensitive) && !isErrorLine(text) && !isInfoLine(text);
}

bool StatusConsoleBase::isSuccessText(const QString &text) const
{
    return containsAny(text, {QLatin1String("Successfully acquired the information."),
                              QLatin1String("created successfully."), QLatin1String("was successfully exported to"),
                              QLatin1String("Successfully created")});
}

QString StatusConsoleBase::stripForClassification(const QString &text) const
{
    static const QRegularExpression quoted(QStringLiteral("(\"[^\"]*\")|('[^']*')"));
    static const QRegularExpression path(QStringLiteral("(\\/[a-zA-Z0-9_\\-\\.]+)+"));
    // A URL ending the text. The host part "labels with single dots between them" is spelled
    // without a nested repetition, so that a long text that is no URL fails in linear time.
    static const QRegularExpression url(
        QStringLiteral("((https?|ftp)://(-\\.)?[^\\s/?\\.#-]+(\\.[^\\s/?\\.#-]+)*\\.?(/[^\\s]*)?$)"));
    QString stripped = text;
    // The stock phrase is removed first, so its "warnings or errors" does not classify a line by
    // itself.
    stripped.remove(QLatin1String("for any warnings or errors"), Qt::CaseInsensitive);
    // Quoted runs go before paths, so a quoted path disappears together with its quotes.
    stripped.remove(quoted);
    stripped.remove(path);
    stripped.remove(url);
    return stripped;
}

void StatusConsoleBase::writeToTranscript(const QString &text, unsigned flags)
{
    if (flags & NoTranscript)
        return;
    const bool lineFeed = flags & BlankAfter;
    // One lock covers the transcript and the stream, so the text and line feed of one call are
    // written together.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transcript += text;
    if (lineFeed)
        m_transcript += kLineFeed;
    if (m_logStream) {
        *m_logStream << text;
        if (lineFeed)
            *m_logStream << kLineFeed;
        // Flushed on every write, so the file holds everything written so far.
        m_logStream->flush();
    }
}

void StatusConsoleBase::setLogFile(const QDir &directory, const QString &fileName)
{
    const QString path = directory.absoluteFilePath(fileName);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_logFile) {
        // Paths are compared through QFileInfo. A different file closes the old one and drops the
        // transcript, so the new log starts empty.
        if (QFileInfo(path) == QFileInfo(m_logFile->fileName()))
            return;
        closeLogFileLocked();
        m_transcript.clear();
    }
    m_logFile = std::make_unique<QFile>(path);
    // On failure the QFile object stays, so logFileName still reports the path, but with no
    // stream, writes reach only the transcript.
    if (!m_logFile->open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return;
    m_logStream = std::make_unique<QTextStream>(m_logFile.get());
    m_logStream->setEncoding(QStringConverter::Utf8);
    *m_logStream << m_transcript << kLineFeed;
    m_logStream->flush();
}

void StatusConsoleBase::closeLogFile()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    closeLogFileLocked();
}

// The caller must hold m_mutex; the stream is flushed and destroyed before the file it writes to.
void StatusConsoleBase::closeLogFileLocked()
{
    if (m_logStream) {
        m_logStream->flush();
        m_logStream.reset();
    }
    if (m_logFile) {
        if (m_logFile->isOpen())
            m_logFile->close();
        m_logFile.reset();
    }
}

QString StatusConsoleBase::logFileName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logFile ? m_logFile->fileName() : QString();
}

QString StatusConsoleBase::transcript() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transcript;
}

void StatusConsoleBase::clearTranscript()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transcript.clear();
}

int StatusConsoleBase::messageCount(int level) const
{
    // Read without m_mutex, like the other count and highlighting state.
    return m_counts.value(level, 0);
}

void StatusConsoleBase::reset(bool highlighting)
{
    m_highlighting = highlighting;
    m_counts.clear();
}

int consoleSeverity(int severity)
{
    switch (severity) {
    case INFO: return StatusConsoleBase::Normal;
    case WARNING: return StatusConsoleBase::Warning;
    case ERROR:
    case FATAL: return StatusConsoleBase::Error;
    // An unknown severity becomes Auto, so writeMessage classifies the text itself.
    default: return StatusConsoleBase::Auto;
    }
}

} // namespace tessaly::zel::shared_toolkit
