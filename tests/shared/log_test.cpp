/*
 * Tests Log, which replaces Qt's message handler and writes tagged lines to a file. It covers the
 * tag and echo chosen per message type and category, opening and appending, the write overloads
 * and listeners, whole lines under concurrent messages, and the set-up calls. Set-up runs in child
 * processes of this same binary, each started with a role argument. The parent then inspects the
 * folder, file name, lines and the child's standard error. LogTest puts back the handler that each
 * in-process test replaces.
 */
#include "shared/log.h"

#include "tests/common/testutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly::zel::shared_toolkit;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Drops the empty piece after the final newline, so the count equals the number of lines written.
QStringList fileLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(kvtest::readFile(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "[yyyy-MM-dd HH:mm:ss.zzz <tag>] " in front of the text.
QRegularExpression fileLinePattern(const QString &tag, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} %1\\] %2")
            .arg(QRegularExpression::escape(tag), QRegularExpression::escape(text))));
}

// Sends standard error into a file while it lives.
class StderrCapture
{
public:
    // Flushes stderr first so earlier buffered output is not captured. It then keeps a duplicate
    // of descriptor 2 and points 2 at the file. The file's own descriptor is closed because 2 now
    // refers to the file.
    explicit StderrCapture(const QString &path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }

    // Restores stderr before reading, and the flush there puts everything written so far into the
    // file. The destructor's later restore then does nothing.
    QByteArray take()
    {
        restore();
        return kvtest::readFile(m_path);
    }

private:
    // m_saved of -1 marks stderr as already restored, so take and the destructor never close the
    // saved descriptor twice.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    int m_saved = -1;
};

// Child role: sets the log up in <folder>/<name> and emits a fixed set of messages.
// Exit code 0 when the log was set up, 3 when it was refused.
struct LateMessage
{
    // Logs through lcLocal while statics are destroyed, which happens after the log is gone, to
    // show where such messages end up.
    ~LateMessage() { qCWarning(lcLocal, "late message"); }
};

int logInitRole(int argc, char **argv)
{
    // Built before the log, so destroyed after it: its message comes after the log's end.
    static LateMessage late;
    // argv[1] is the role option and argv[2] and argv[3] are the folder and name. Fewer arguments
    // give exit code 2.
    if (argc < 4)
        return 2;
    Log *log = Log::initInDir(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), true);
    if (!log)
        return 3;
    qDebug("plain debug");
    qWarning("plain warning");
    qCDebug(lcLocal, "local debug");
    // The escaped bytes are UTF-8 text, which the parent expects back unchanged in the file and in
    // the echo.
    qCInfo(lcLocal, "local info gr\xC3\xBC\xC3\x9F");
    // Surrounding spaces and newlines are trimmed from the logged text, giving "hello".
    qCWarning(lcLocal, "  hello \n\n");
    qCWarning(lcDevelopment, "development hidden");
    qCDebug(lcPerformance, "performance hidden");
    // Filter rules change mid-run. The development warning sent before this is dropped and the one
    // sent after it is logged.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndevelopment.warning=true"));
    qCWarning(lcDevelopment, "development shown");
    return 0;
}

// Child role: Log::init with the given argument vector (possibly empty).
int logArgvRole(int argc, char **argv)
{
    // Passes the arguments after the role as the program's argument vector, so a child started
    // with no extra arguments gives Log::init a count of 0.
    int count = argc - 2;
    return Log::init(count, argv + 2, false) ? 0 : 3;
}

// Initialising this namespace-scope constant registers both roles when the binary starts.
const bool registered = kvtest::registerChildRole("log-init", logInitRole)
    && kvtest::registerChildRole("log-argv", logArgvRole);

struct ChildResult
{
    int exitCode = -1;
    qint64 pid = 0;
    QByteArray stdErr;
};

// Runs this test binary as a child in the given role. TMPDIR is replaced when a folder is given,
// and Qt's logging rules and message pattern are removed so outside settings cannot change the
// output. A child that fails to start or crashes reports exit code -1.
ChildResult runChild(const QString &role, const QStringList &arguments, const QString &tmpDir = {})
{
    QProcess process;
    process.setProgram(kvtest::testBinaryPath());
    process.setArguments(QStringList{QStringLiteral("--kv-child-role=") + role} + arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!tmpDir.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmpDir);
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    process.setProcessEnvironment(env);
    process.start();
    ChildResult result;
    if (!process.waitForStarted(30000))
        return result;
    result.pid = process.processId();
    process.waitForFinished(120000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.stdErr = process.readAllStandardError();
    return result;
}

void ageFile(const QString &path, const QDateTime &time)
{
    // Qt can set a file's modification time only on an open file. A failed assertion returns from
    // this helper but still fails the calling test.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime)) << path.toStdString();
}

mode_t folderMode(const QString &path)
{
    // lstat reports a link's own mode, not its target's. Only the permission bits are kept, for
    // comparison with 0700.
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Each Log object installs the process's message handler; give the previous one back
// afterwards, so the other tests of this binary keep Qt's own output.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installing null returns the current handler but also restores Qt's default, so the old
        // one is installed again at once and left unchanged.
        m_previous = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_previous);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(LogTest, LineTagsAndEchoTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Log log;
    const QString path = dir.filePath(QStringLiteral("tags.log"));
    ASSERT_TRUE(log.open(path));
    log.setEchoToStderr(true);

    // development gives DEV and performance gives PER for every type. Other categories, unnamed or
    // "default" included, get the type's tag, and an unknown type gets an empty tag. Only info and
    // above are echoed, and only for named categories other than default, development and
    // performance.
    struct Case { QtMsgType type; const char *category; const char *message; const char *tag; bool echoed; };
    const Case cases[] = {
        {QtWarningMsg, "LOCAL", "  hello \n\n", "WRN", true},
        {QtInfoMsg, "LOCAL", "info", "INF", true},
        {QtCriticalMsg, "LOCAL", "critical", "CRT", true},
        {QtFatalMsg, "LOCAL", "fatal", "ERR", true},
        {QtDebugMsg, "LOCAL", "debug", "DBG", false},
        {QtWarningMsg, "development", "dev", "DEV", false},
        {QtInfoMsg, "development", "dev info", "DEV", false},
        {QtDebugMsg, "performance", "timing", "PER", false},
        {QtCriticalMsg, "performance", "slow", "PER", false},
        {QtWarningMsg, nullptr, "plain", "WRN", false},
        {QtWarningMsg, "default", "named default", "WRN", false},
        {QtWarningMsg, "other.category", "other", "WRN", true},
        {QtMsgType(5), "LOCAL", "odd type", "", true},
        {QtInfoMsg, "LOCAL", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "INF", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        StderrCapture capture(dir.filePath(QStringLiteral("stderr.txt")));
        // The handler is called directly with a built context, so no Qt filter rule applies. Each
        // call's echo is captured on its own.
        log.messageHandler(c.type, QMessageLogContext(nullptr, 0, nullptr, c.category), q(c.message));
        const QByteArray echoed = capture.take();

        const QString text = q(c.message).trimmed();
        // Each file line carries the trimmed text after a timestamp and tag, whether echoed or
        // not. The echo is "[tag] text" plus a newline.
        EXPECT_TRUE(fileLinePattern(q(c.tag), text).match(fileLines(path).last()).hasMatch())
            << fileLines(path).last().toStdString();
        EXPECT_EQ(echoed, c.echoed ? QStringLiteral("[%1] %2\n").arg(q(c.tag), text).toUtf8() : QByteArray());
    }
    // Every message, the fatal one included, added exactly one line.
    EXPECT_EQ(fileLines(path).size(), int(std::size(cases)));

    log.setEchoToStderr(false);
    StderrCapture capture(dir.filePath(QStringLiteral("stderr.txt")));
    log.messageHandler(QtWarningMsg, QMessageLogContext(nullptr, 0, nullptr, "LOCAL"), q("quiet"));
    EXPECT_EQ(capture.take(), QByteArray());
}

TEST_F(LogTest, OpenAppendsAndNamesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // fileName returns the path exactly as given, doubled slash and "." included, while writing
    // appends after the existing content.
    const QString path = dir.path() + QStringLiteral("//./existing.log");
    kvtest::writeFile(dir.filePath(QStringLiteral("existing.log")), "before\n");

    Log log;
    EXPECT_EQ(log.fileName(), QString());
    ASSERT_TRUE(log.open(path));
    EXPECT_EQ(log.fileName(), path);
    log.write("after\n");
    EXPECT_EQ(kvtest::readFile(dir.filePath(QStringLiteral("existing.log"))), QByteArray("before\nafter\n"));

    // A failed open leaves no file open and later writes go nowhere.
    EXPECT_FALSE(log.open(dir.filePath(QStringLiteral("missing/folder/x.log"))));
    EXPECT_EQ(log.fileName(), QString());
    log.write("lost\n");
    EXPECT_EQ(kvtest::readFile(dir.filePath(QStringLiteral("existing.log"))), QByteArray("before\nafter\n"));

    // close also clears the file name.
    ASSERT_TRUE(log.open(path));
    log.close();
    EXPECT_EQ(log.fileName(), QString());
}

TEST_F(LogTest, WritesReachFileAndListeners)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Log log;
    const QString path = dir.filePath(QStringLiteral("w.log"));

    QByteArray heard;
    // Listeners are registered by address, so this object must outlive every registration of it.
    LogListener listener = [&](const char *data, int size) { heard.append(data, size); };

    // Without a file the listeners still hear every write.
    log.addListener(&listener);
    log.write("no file;");
    EXPECT_EQ(heard, QByteArray("no file;"));

    ASSERT_TRUE(log.open(path));
    heard.clear();
    // Every overload writes UTF-8. QString and wide text are encoded, std::string keeps its
    // embedded NUL, and the (data, size) form writes only its first six characters.
    log.write(QStringView(u"view;"));
    log.write(QStringLiteral("qstring\u00e9;"));
    log.write(QLatin1String("latin1;"));
    log.write(QByteArray("bytes;"));
    log.write(std::wstring(L"wide\u20ac;"));
    log.write(std::string("std\0nul;", 8));
    log.write("chars;xx", 6);
    log.write("cstring;");
    const QByteArray expected = QByteArray("view;qstring\xC3\xA9;latin1;bytes;wide\xE2\x82\xAC;std") + '\0'
        + QByteArray("nul;chars;cstring;");
    EXPECT_EQ(kvtest::readFile(path), expected);
    EXPECT_EQ(heard, expected);

    // Qt messages go to the file only, unless direct writing is off.
    heard.clear();
    const QMessageLogContext local(nullptr, 0, nullptr, "LOCAL");
    log.setEchoToStderr(false);
    // With direct writing on, handled messages reach the file but not the listeners. Once it is
    // off, listeners get the full formatted line, whose trailing newline chopped(1) removes.
    log.messageHandler(QtInfoMsg, local, q("direct"));
    EXPECT_EQ(heard, QByteArray());
    log.setDirectWrite(false);
    EXPECT_FALSE(log.isDirectWrite());
    log.messageHandler(QtInfoMsg, local, q("through"));
    EXPECT_TRUE(fileLinePattern(q("INF"), q("through")).match(QString::fromUtf8(heard).chopped(1)).hasMatch());

    // A listener registered twice hears twice; one removal drops one registration.
    log.addListener(&listener);
    heard.clear();
    log.write("x");
    EXPECT_EQ(heard, QByteArray("xx"));
    log.removeListener(&listener);
    heard.clear();
    log.write("y");
    EXPECT_EQ(heard, QByteArray("y"));
    log.removeListener(&listener);
    // Removing a listener that is no longer registered has no effect.
    log.removeListener(&listener);
    heard.clear();
    log.write("z");
    EXPECT_EQ(heard, QByteArray());
}

TEST_F(LogTest, ConcurrentMessagesKeepLinesIntact)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Log log;
    const QString path = dir.filePath(QStringLiteral("threads.log"));
    ASSERT_TRUE(log.open(path));
    log.setEchoToStderr(false);

    constexpr int threadCount = 8;
    constexpr int messageCount = 300;
    // Long padding makes each line large enough that interleaved writes would break the line
    // pattern below.
    const QString padding(200, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&log, &padding, t] {
            const QMessageLogContext context(nullptr, 0, nullptr, "LOCAL");
            for (int m = 0; m < messageCount; ++m)
                log.messageHandler(QtWarningMsg, context, QStringLiteral("thread %1 message %2 %3").arg(t).arg(m).arg(padding));
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\[[-0-9]+ [:.0-9]+ WRN\\] thread (\\d+) message (\\d+) x{200}")));
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), threadCount * messageCount);
    QSet<QString> seen;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        seen.insert(match.captured(1) + QLatin1Char('/') + match.captured(2));
    }
    // Every line matches the pattern in full, and every thread/message pair appears exactly once,
    // so no line was lost, split or merged.
    EXPECT_EQ(seen.size(), threadCount * messageCount);
}

TEST(LogSetUp, NamesTheFileAndFiltersMessages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ChildResult child = runChild(QStringLiteral("log-init"), {dir.path(), QStringLiteral("pinwright")});
    ASSERT_EQ(child.exitCode, 0) << child.stdErr.toStdString();

    const QString folder = dir.filePath(QStringLiteral("pinwright"));
    // The new folder is closed to others and holds one file, named after the given name, a
    // timestamp to the millisecond and the child's process id.
    EXPECT_EQ(folderMode(folder), mode_t(0700));
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("pinwright-\\d{8}\\.\\d{6}\\.\\d{3}-%1\\.log").arg(child.pid)));
    EXPECT_TRUE(name.match(files.first()).hasMatch()) << files.first().toStdString();

    const QString path = QDir(folder).filePath(files.first());
    const QStringList lines = fileLines(path);
    // The first line names the log file. Both debug messages and the development warning sent
    // before the rule change are missing, and "hello" is trimmed.
    const std::pair<const char *, QString> expected[] = {
        {"INF", QStringLiteral("Log file= \"%1\"").arg(path)},
        {"WRN", q("plain warning")},
        {"INF", q("local info grüß")},
        {"WRN", q("hello")},
        {"DEV", q("development shown")},
    };
    ASSERT_EQ(lines.size(), int(std::size(expected))) << lines.join('\n').toStdString();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(fileLinePattern(q(expected[i].first), expected[i].second).match(lines[i]).hasMatch())
            << lines[i].toStdString();

    // Only named categories from info up are echoed; the message after the log's end
    // goes to Qt's own handler instead of the destroyed log.
    const QByteArray echo = QStringLiteral("[INF] Log file= \"%1\"\n[INF] local info grüß\n[WRN] hello\n")
                                .arg(path)
                                .toUtf8();
    EXPECT_TRUE(child.stdErr.startsWith(echo)) << child.stdErr.toStdString();
    EXPECT_FALSE(child.stdErr.contains("[WRN] late message"));
    // Qt's own handler prints the category and a colon before the text. The late message therefore
    // shows that Qt's handler was back in place after the log ended.
    EXPECT_TRUE(child.stdErr.endsWith("LOCAL: late message\n")) << child.stdErr.toStdString();
    EXPECT_FALSE(kvtest::readFile(path).contains("late message"));
}

TEST(LogSetUp, SweepsOnlyOldPlainLogFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir folder(dir.filePath(QStringLiteral("pinwright")));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);

    const QDateTime now = QDateTime::currentDateTime();
    // Two weeks is the dividing age: a file an hour older is swept and one an hour younger is
    // kept.
    const QDateTime old = now.addDays(-14).addSecs(-3600);
    const QDateTime recent = now.addDays(-14).addSecs(3600);
    struct Entry { const char *name; QDateTime time; bool kept; };
    // Only old regular files ending in .log and not starting with a dot are swept. A folder named
    // like a log, a link to a log outside, and that outside file are all left alone.
    const Entry entries[] = {
        {"old.log", old, false},
        {"pinwright-20200101.000000.000-1.log", now.addYears(-3), false},
        {"recent.log", recent, true},
        {"old.txt", old, true},
        {".hidden.log", old, true},
    };
    for (const Entry &e : entries) {
        kvtest::writeFile(folder.filePath(q(e.name)), "x\n");
        ageFile(folder.filePath(q(e.name)), e.time);
    }
    ASSERT_TRUE(folder.mkdir(QStringLiteral("sub.log")));
    const QString outside = dir.filePath(QStringLiteral("outside.log"));
    kvtest::writeFile(outside, "keep\n");
    ageFile(outside, old);
    ASSERT_TRUE(QFile::link(outside, folder.filePath(QStringLiteral("link.log"))));

    const ChildResult child = runChild(QStringLiteral("log-init"), {dir.path(), QStringLiteral("pinwright")});
    ASSERT_EQ(child.exitCode, 0) << child.stdErr.toStdString();

    for (const Entry &e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(QFileInfo::exists(folder.filePath(q(e.name))), e.kept);
    }
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("sub.log"))).isDir());
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("link.log"))).isSymLink());
    EXPECT_EQ(kvtest::readFile(outside), QByteArray("keep\n"));
    // An existing folder of ours is closed to others.
    EXPECT_EQ(folderMode(folder.path()), mode_t(0700));
}

TEST(LogSetUp, RefusesUnsafeFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();

    // A folder of ours that a link points at: nothing in it may be swept or written.
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString aged = QDir(target).filePath(QStringLiteral("aged.log"));
    kvtest::writeFile(aged, "keep\n");
    ageFile(aged, QDateTime::currentDateTime().addDays(-30));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("linked"))));

    kvtest::writeFile(dir.filePath(QStringLiteral("plainfile")), "not a folder\n");

    // A folder of another user.
    QString foreignFolder = root;
    QString foreignName = QStringLiteral("foreign");
    // As root, a folder is made and given to user and group 65534. Otherwise /proc is used, which
    // is expected to belong to another user.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(foreignName)));
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath(foreignName)).constData(), 65534, 65534), 0);
    } else {
        foreignFolder = QStringLiteral("/");
        foreignName = QStringLiteral("proc");
    }

    struct Case { QString folder; QString name; const char *reason; };
    // Each case must exit with code 3 and a message naming its reason. The plain file's reason is
    // empty, so only the common prefix is checked there.
    const Case cases[] = {
        {root, QStringLiteral("linked"), "it is a symbolic link"},
        {foreignFolder, foreignName, "it belongs to another user"},
        {root, QStringLiteral("plainfile"), ""},
        {root, QStringLiteral(".."), "not a plain folder name"},
        {root, QStringLiteral(""), "not a plain folder name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ChildResult child = runChild(QStringLiteral("log-init"), {c.folder, c.name});
        EXPECT_EQ(child.exitCode, 3) << child.stdErr.toStdString();
        EXPECT_TRUE(child.stdErr.contains("Could not create log file:")) << child.stdErr.toStdString();
        EXPECT_TRUE(child.stdErr.contains(c.reason)) << child.stdErr.toStdString();
    }
    // After every refusal the linked folder still holds its aged log, and no log file was written
    // into the root.
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("aged.log")});
    EXPECT_EQ(QDir(root).entryList(QStringList{QStringLiteral("*.log")}, QDir::Files), QStringList());
}

TEST(LogSetUp, NamesTheFolderAfterTheProgram)
{
    struct Case { QStringList argv; const char *name; };
    // The folder is named after the last component of argv[0] with only its final suffix dropped,
    // so tool.v2.exe gives tool.v2. With no arguments it is named "log".
    const Case cases[] = {
        {{}, "log"},
        {{QStringLiteral("/opt/tools/pinwright.bin"), QStringLiteral("--design")}, "pinwright"},
        {{QStringLiteral("tool.v2.exe")}, "tool.v2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Another user's folder of the shared name (here a file) does not stop the log.
        kvtest::writeFile(dir.filePath(q(c.name)), "taken\n");
        // TMPDIR points at this case's folder, so the per-user folder is created there.
        const ChildResult child = runChild(QStringLiteral("log-argv"), c.argv, dir.path());
        ASSERT_EQ(child.exitCode, 0) << child.stdErr.toStdString();
        // One folder per user, closed to others.
        const QString folder = dir.filePath(q(c.name) + QStringLiteral("-%1").arg(::geteuid()));
        EXPECT_EQ(folderMode(folder), mode_t(0700));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.first().startsWith(q(c.name) + QLatin1Char('-'))) << files.first().toStdString();
        // Echo off: nothing reaches standard error.
        EXPECT_EQ(child.stdErr, QByteArray());
    }
}
