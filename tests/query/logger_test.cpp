/*
 * Checks how Logger turns the ZEL_QUERY_API_LOG_FILE and ZEL_QUERY_API_LOG_LEVEL environment
 * variables into a log file, a verbosity threshold and formatted lines. Each test sets both
 * variables through ScopedEnv before it constructs a Logger, because the logger reads them at
 * construction. It then logs messages and compares the file's lines with the two start lines plus
 * the expected entries. One test routes Qt's message handler into a global list to see the
 * logger's own reports, and another checks the message counter shared by all loggers.
 */
#include "query/core/logger.h"

#include "tests/common/scopedenv.h"
#include "tests/query/querytestutils.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;
using kvtest::ScopedEnv;

namespace {

// Drops one trailing line feed so the last line gives no empty element, and returns an empty list
// for an empty or missing file instead of one empty string; for example "a\nb\n" gives ["a", "b"].
QStringList fileLines(const QString &path)
{
    QString text = QString::fromUtf8(kvtest::readFile(path));
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// The two lines every logger writes when it opens the file.
QStringList startLines(const QString &path, int level)
{
    return {QStringLiteral("INFO    : ") + QString(83, '='),
            QStringLiteral("INFO    : Logging started, file='%1', level = %2").arg(path, QString::number(level))};
}

// Global because a QtMessageHandler is a plain function with no context pointer; the test that
// uses it clears it first.
QStringList capturedDebug;

void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedDebug.append(message);
}

class LoggerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The logger creates this file itself; the temporary directory and everything in it go away
    // with the fixture.
    QString path = dir.filePath("query.log");
};

} // namespace

TEST_F(LoggerTest, WritesNothingWithoutTheVariable)
{
    ScopedEnv file("ZEL_QUERY_API_LOG_FILE", nullptr);
    ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", "9");
    Logger logger;
    EXPECT_FALSE(logger.hasSinks());
    // With no file variable the level variable is ignored: the threshold stays -1 even though it
    // is set to 9.
    EXPECT_EQ(logger.threshold(), -1);
    logger.logMessage(4, 0, QStringLiteral("lost"));
    EXPECT_TRUE(dir.isValid());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(LoggerTest, FiltersByTypeAndVerbosity)
{
    struct Case
    {
        const char *level;
        int threshold;
    };
    // Unset, a number, a text that is no number.
    const Case levels[] = {{nullptr, 0}, {"2", 2}, {"abc", 0}};
    for (const Case &c : levels) {
        SCOPED_TRACE(c.level ? c.level : "(unset)");
        // Loggers append to an existing file, so each case starts from no file.
        QFile::remove(path);
        ScopedEnv file("ZEL_QUERY_API_LOG_FILE", path.toLocal8Bit());
        ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", c.level);
        Logger logger;
        EXPECT_EQ(logger.threshold(), c.threshold);
        QStringList expected = startLines(path, c.threshold);
        for (int type = 0; type <= 7; ++type) {
            for (int verbosity = 0; verbosity <= 3; ++verbosity) {
                const QString text = QStringLiteral("t%1 v%2").arg(type).arg(verbosity);
                logger.logMessage(type, verbosity, text);
                // Types 2 to 5 are always written, type 1 only up to the threshold, and types 0, 6
                // and 7 never; with level "2", "t1 v2" is written and "t1 v3" is not, and "abc"
                // reads as 0, so only "t1 v0" of type 1 appears.
                const bool shown = (type >= 2 && type <= 5) || (type == 1 && verbosity <= c.threshold);
                if (!shown)
                    continue;
                // Every prefix is seven characters wide, so " : " lands in the same column for
                // each type; type 0 never reaches this table.
                static const char *const prefixes[] = {"", "DEBUG  ", "INFO   ", "WARNING", "ERROR  ", "FATAL  "};
                expected.append(QString::fromLatin1(prefixes[type]) + " : " + text);
            }
        }
        EXPECT_EQ(fileLines(path), expected);
    }
}

TEST_F(LoggerTest, WritesEveryLineOfAMessageAndKeepsTheFilePrivate)
{
    ScopedEnv file("ZEL_QUERY_API_LOG_FILE", path.toLocal8Bit());
    ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", nullptr);
    {
        Logger logger;
        // A message opened by hand stays in the logger's text until endMessage with EndMessage
        // writes it.
        logger.beginMessage({Logger::nextMessageNumber(), 3, 0});
        logger << QStringLiteral("x");
        // NewLine breaks the message inside the same entry; continuation lines carry ten blanks in
        // place of the prefix.
        logger.endMessage(Logger::NewLine);
        logger.text() += QStringLiteral("y");
        logger.endMessage(7); // does nothing
        logger.endMessage(Logger::EndMessage);
        // A final line feed still yields a continuation line holding only the indentation.
        logger.logMessage(2, 0, QStringLiteral("ends with a line feed\n"));
    }
    QStringList expected = startLines(path, 0);
    expected << "WARNING : x"
             << "          y"
             << "INFO    : ends with a line feed"
             << "          ";
    EXPECT_EQ(fileLines(path), expected);
    // The file is readable and writable by its owner alone.
    EXPECT_EQ(querytest::fileMode(path), 0600);
}

TEST_F(LoggerTest, EveryLoggerAppendsItsOwnStartLines)
{
    ScopedEnv file("ZEL_QUERY_API_LOG_FILE", path.toLocal8Bit());
    ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", nullptr);
    Logger first;
    Logger second;
    first.logMessage(4, 0, QStringLiteral("one"));
    // Each logger writes its start lines when it is constructed, so two loggers give four lines
    // before the single entry.
    EXPECT_EQ(fileLines(path), startLines(path, 0) + startLines(path, 0) + QStringList{"ERROR   : one"});
}

TEST_F(LoggerTest, StartLineShowsAFileNameWithPlaceholdersAsItIs)
{
    const QString odd = dir.filePath("q%1 %2.log");
    ScopedEnv file("ZEL_QUERY_API_LOG_FILE", odd.toLocal8Bit());
    ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", "3");
    Logger logger;
    // The path is passed in one multi-argument arg call, which substitutes in a single pass, so
    // the "%1" and "%2" inside the name stay literal.
    EXPECT_EQ(fileLines(odd).value(1), "INFO    : Logging started, file='" + odd + "', level = 3");
}

TEST_F(LoggerTest, BeginningWhileAMessageIsOpenIsReportedAndKeepsTheText)
{
    ScopedEnv file("ZEL_QUERY_API_LOG_FILE", path.toLocal8Bit());
    ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", nullptr);
    Logger logger;
    capturedDebug.clear();
    // The handler is restored before the checks, so later Qt output goes to the usual handler
    // again.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    logger.beginMessage({41, 4, 0});
    logger << QStringLiteral("first ");
    logger.beginMessage({42, 2, 0});
    logger << QStringLiteral("second");
    logger.endMessage(Logger::EndMessage);
    logger.beginMessage({43, 2, 0}); // closed before: no report
    logger.endMessage(Logger::EndMessage);
    qInstallMessageHandler(previous);
    EXPECT_EQ(capturedDebug, QStringList{"Did not end previous message, current message 42"});
    // The reopened message keeps "first " and takes the new message's type 2, giving INFO; the
    // empty message 43 still writes its prefix.
    EXPECT_EQ(fileLines(path).mid(2), (QStringList{"INFO    : first second", "INFO    : "}));
}

TEST(LoggerCounter, NumbersMessagesOfAllLoggers)
{
    // No start value is assumed, because other tests also draw numbers from this shared counter.
    const int first = Logger::nextMessageNumber();
    EXPECT_EQ(Logger::nextMessageNumber(), first + 1);
}
