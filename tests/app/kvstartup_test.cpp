// The program's start-up, each case in a child process: the test program, installed in a
// fixture suite as `pinwright`, runs the same entry as the program.

#include "tests/app/kvpinwrightrun.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace kvtest;

namespace {

class StartUp : public PinwrightSuiteTest<StartUp>
{
public:
    // Without a props.json of its own the program still runs without query environment:
    // the first props.json above it lies beside the program's marker.
    static void prepareSuite(KvFixtureSuite &suite)
    {
        const QDir tools(suite.toolsDir());
        writeFile(tools.filePath(QStringLiteral("props.json")), R"({"core":{"id":"tools"}})");
        writeFile(tools.filePath(QStringLiteral("pinwright.config")), QByteArray());
    }

protected:
    /// Writes the program's props.json, or removes it for none.
    static void setProps(const std::optional<QByteArray> &props)
    {
        const QString path = QDir(s_suite->programDir()).filePath(QStringLiteral("props.json"));
        QFile::remove(path);
        if (props)
            writeFile(path, *props);
    }
};

const char kStandardProps[] = R"({"core":{"id":"pinwright","name":"pinwright","version":"5.50.0.1"}})";
const char kOpenPlaceholder[] = "<a href='#open'>Open</a> an existing *.velden file to edit it.";
const char kAppDirLine[] =
    "The app-dir command line argument has been provided that is no longer supported. It will be ignored.";

TEST_F(StartUp, TableOfStartUps)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> props;
        QStringList arguments;
        int exitCode;
        bool windowShown;
        const char *boxText;   // a box showing this text, or null for no box
        const char *outText;   // on standard output, or null
        const char *errText;   // on standard error, or null
        QStringList identity;  // version and display name when the window was shown
    };
    const QStringList standardIdentity{"5.50.0.1", "Pinwright 5.50"};
    const Case cases[] = {
        {"no props.json", std::nullopt, {}, 0, true, nullptr, nullptr, nullptr, {"5.50.0", "Pinwright 5.50"}},
        {"empty version", QByteArray(R"({"core":{"version":""}})"), {}, 1, false, "Unexpected failure. ", nullptr,
         "Unexpected failure. ", {}},
        {"help", QByteArray(kStandardProps), {"--help"}, 0, false, nullptr,
         "Provides graphical configuration of hardware peripherals.", nullptr, {}},
        {"version", QByteArray(kStandardProps), {"--version"}, 0, false, nullptr, "5.50.0.1", nullptr, {}},
        {"unknown option", QByteArray(kStandardProps), {"--no-such-option"}, 0, true,
         "Unknown option 'no-such-option'.", nullptr, "Unknown option 'no-such-option'.", standardIdentity},
        {"app-dir", QByteArray(kStandardProps), {"--app-dir", "somewhere"}, 0, true, nullptr, nullptr, kAppDirLine,
         standardIdentity},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setProps(c.props);
        // The libraries on the command line keep the stand-alone hint away.
        QStringList arguments = c.arguments;
        if (c.windowShown)
            arguments << QStringLiteral("--library") << s_suite->libraryFile();
        const PinwrightRun run = PinwrightSuite::run(*s_suite, arguments);
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript();

        const auto shown = run.records(QStringLiteral("SHOWN"));
        EXPECT_EQ(shown.size(), c.windowShown ? 1 : 0) << run.transcript();
        if (c.windowShown && !shown.isEmpty()) {
            EXPECT_EQ(shown.first(), c.identity);
            const auto settled = run.records(QStringLiteral("SETTLED"));
            ASSERT_EQ(settled.size(), 1) << run.transcript();
            EXPECT_EQ(settled.first().join(QLatin1Char('|')), QLatin1String(kOpenPlaceholder));
        }

        const auto boxes = run.records(QStringLiteral("BOX"));
        if (c.boxText) {
            ASSERT_EQ(boxes.size(), 1) << run.transcript();
            EXPECT_TRUE(boxes.first().value(1).contains(QString::fromUtf8(c.boxText))) << run.transcript();
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << run.transcript();
        }
        EXPECT_TRUE(run.records(QStringLiteral("DIALOG")).isEmpty()) << run.transcript();
        if (c.outText)
            EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.outText))) << run.transcript();
        if (c.errText)
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.errText))) << run.transcript();
    }
    setProps(QByteArray(kStandardProps));
}

// File-open requests resolve against the folder of the start, not the current one; an empty
// request emits nothing.
TEST_F(StartUp, FileOpenRequestsResolveAgainstTheStartUpFolder)
{
    const PinwrightRun run = PinwrightSuite::run(
        *s_suite, {}, {{QStringLiteral("KV_PINWRIGHT_TEST_ROLE"), QStringLiteral("file-open")},
                       {QStringLiteral("KV_PINWRIGHT_TEST_MOVE_TO"), s_suite->libraryDir()}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
    EXPECT_EQ(run.records(QStringLiteral("CURRENT")), QList<QStringList>{{s_suite->libraryDir()}});
    const QList<QStringList> expected{{QDir(s_suite->workDir()).filePath(QStringLiteral("sub/relative.velden"))},
                                      {QStringLiteral("/abs/absolute.velden")}};
    EXPECT_EQ(run.records(QStringLiteral("OPEN")), expected) << run.transcript();
}

// A suite whose program makes its query environment (no marker beside it).
class StartUpWithQueryEnvironment : public PinwrightSuiteTest<StartUpWithQueryEnvironment>
{
public:
    static void prepareSuite(KvFixtureSuite &suite)
    {
        QFile::remove(QDir(suite.programDir()).filePath(QStringLiteral("pinwright.config")));
    }
};

// A response file or settings file that does not read leaves no query environment: the start
// ends with the environment's own cause in a plain box and the start-up failure's code.
TEST_F(StartUpWithQueryEnvironment, EnvironmentThatCannotBeMadeEndsTheStartWithItsCause)
{
    const QString missingResponse = QDir(s_suite->workDir()).filePath(QStringLiteral("absent.rsp"));
    const QString settingsFolder = QDir(s_suite->workDir()).filePath(QStringLiteral("settings-folder.json"));
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    struct Case
    {
        const char *name;
        QStringList arguments;
        std::vector<std::pair<QString, QString>> variables;
        QString cause; // in the box
    };
    const Case cases[] = {
        {"response file that does not exist", {"@" + missingResponse}, {},
         "response file '" + missingResponse + "'"},
        {"settings file that cannot be opened", {}, {{QStringLiteral("TEST_SETTINGS_FILE"), settingsFolder}},
         "Can't open settings file '" + settingsFolder + "' for reading: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments =
            c.arguments + QStringList{QStringLiteral("--library"), s_suite->libraryFile(), s_suite->designPath()};
        const PinwrightRun run = PinwrightSuite::run(*s_suite, arguments, c.variables);
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, 1) << run.transcript();
        EXPECT_TRUE(run.records(QStringLiteral("SHOWN")).isEmpty()) << run.transcript();
        const auto boxes = run.records(QStringLiteral("BOX"));
        ASSERT_EQ(boxes.size(), 1) << run.transcript();
        EXPECT_TRUE(boxes.first().value(1).contains(c.cause)) << run.transcript();
        EXPECT_FALSE(boxes.first().value(1).contains(QStringLiteral("device support library"))) << run.transcript();
        EXPECT_EQ(boxes.first().value(2), QStringLiteral("plain"));
        EXPECT_TRUE(run.err.contains(c.cause)) << run.transcript();
    }
}

} // namespace
