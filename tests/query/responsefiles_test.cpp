/*
 * Tests how createOrvaneEnv reads its command line: @name=value arguments, @file response files
 * whose lines become both variables and arguments, the --library option, and TEST_ names that set
 * test overrides instead of make variables. ResponseArgumentsAndFiles runs a table of cases built
 * through a small add helper; each writes its files, turns its arguments into a C-style argv, and
 * compares either the factory's single fatal entry or the made environment's state and log.
 * HostileStartFilesStopTheStartAtOnce puts each hostile kind of file in place of a response,
 * settings or library properties file and expects one fatal entry within a second.
 */
#include "query/core/gitjobcmdmgr.h"
#include "query/core/orvaneenv.h"
#include "query/core/orvaneenvfactory.h"
#include "query/core/platformpaths.h"
#include "toolkit/core/kvinputfile.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/querytestutils.h"

#include <QMap>

#include <functional>
#include <optional>
#include <vector>

using namespace tessaly::zel::zelqueryapi;
using querytest::EnvPtr;
using querytest::OrvaneEnvTest;

namespace {

struct ResponseCase
{
    const char *name = "";
    QStringList arguments;                   // "$" stands for the temporary folder
    QMap<QString, QByteArray> files;         // response files written first, by name
    QMap<QString, QString> variables;        // expected make variables
    QStringList errors;                      // start-up problems that do not stop it, as logged
    // Expected test tools folder, tools folder variable and test application folder; each stays
    // empty when the case sets none.
    QString testToolsDir;
    QString toolsDirVariable;
    QString testAppDir;
    bool bypass = false;
    bool overridden = false;                 // the lines reached the library overrides
    int failCount = -1;                      // -1: no git job fails on purpose
    QStringList logged;                      // lines expected in the query log
    std::optional<QString> fatal;            // the factory fails with this FATAL text
};

} // namespace

TEST_F(OrvaneEnvTest, ResponseArgumentsAndFiles)
{
    kvtest::writeFile(path("lib/devicesupport.xml"), "<library/>");
    std::vector<ResponseCase> cases;
    // Each case starts from a default ResponseCase and the lambda fills in only what differs, so
    // unset fields keep defaults such as failCount -1.
    const auto add = [&cases](const char *name, const std::function<void(ResponseCase &)> &setUp) {
        ResponseCase c;
        c.name = name;
        setUp(c);
        cases.push_back(c);
    };
    add("name=value argument", [](ResponseCase &c) {
        c.arguments = {"prog", "@FOO=bar"};
        c.variables = {{"FOO", "bar"}};
    });
    add("a file with a line without equal sign", [](ResponseCase &c) {
        c.arguments = {"prog", "@$/a.rsp", "after"};
        c.files = {{"a.rsp", "A=1\n\nB\nC= spaced = kept \n"}};
        c.variables = {{"A", "1"}, {"C", " spaced = kept "}};
        c.errors = {"invalid line in response file '$/a.rsp', line 3 - no equal sign in line"};
    });
    add("response-file lines are arguments too", [](ResponseCase &c) {
        c.arguments = {"prog", "@$/lib.rsp"};
        // Each line is also taken as an argument, so --library and the path reach the library
        // overrides while both lines are still logged as lacking an equal sign.
        c.files = {{"lib.rsp", "--library\n$/lib/devicesupport.xml\n"}};
        c.errors = {"invalid line in response file '$/lib.rsp', line 1 - no equal sign in line",
                    "invalid line in response file '$/lib.rsp', line 2 - no equal sign in line"};
        c.overridden = true;
    });
    add("later lines replace earlier values", [](ResponseCase &c) {
        c.arguments = {"prog", "@$/a2.rsp", "@A=3"};
        // CRLF lines give A twice, then a later @A=3 argument; the last value in argument order
        // wins.
        c.files = {{"a2.rsp", "A=1\r\nA=2\r\n"}};
        c.variables = {{"A", "3"}};
    });
    add("missing response file", [](ResponseCase &c) {
        // The missing file stops creation even though valid arguments come before and after it.
        c.arguments = {"prog", "@X=1", "@$/missing.rsp", "@Y=2"};
        c.fatal = "Failed to create the IOrvaneEnv object. ERROR:cannot open response file '$/missing.rsp' for reading: "
                  "No such file or directory";
    });
    add("a folder is no response file", [](ResponseCase &c) {
        c.arguments = {"prog", "@$"};
        c.fatal = "Failed to create the IOrvaneEnv object. ERROR:cannot open response file '$' for reading: it is a "
                  "folder, not a file";
    });
    add("two library options", [](ResponseCase &c) {
        c.arguments = {"prog", "-l", "$/lib/devicesupport.xml", "--library", "$/lib/devicesupport.xml"};
        c.fatal = "Failed to create the IOrvaneEnv object. ERROR:Invalid argument: --library/-l specified more "
                  "than once";
    });
    add("bypass only with TRUE", [](ResponseCase &c) {
        // Lower-case true does not bypass; like every TEST_ name in these cases it yields no make
        // variable.
        c.arguments = {"prog", "@TEST_BYPASS_TOOLS_CHECKS=true"};
    });
    add("bypass with TRUE", [](ResponseCase &c) {
        c.arguments = {"prog", "@$/t.rsp"};
        c.files = {{"t.rsp", "TEST_BYPASS_TOOLS_CHECKS=TRUE\n"}};
        c.bypass = true;
        c.logged = {"TESTVAR OVERRIDE: Bypassing the tools directory integrity check"};
    });
    add("tools folder both ways", [](ResponseCase &c) {
        c.arguments = {"prog", "@$/t2.rsp"};
        // ZEL_TOOLS_DIR is kept as a make variable and also read as the tools folder variable,
        // while the two TEST_ names only set the test folders.
        c.files = {{"t2.rsp", "ZEL_TOOLS_DIR=x\nTEST_TOOLS_DIR=/t\nTEST_APP_DIR=/app\n"}};
        c.variables = {{"ZEL_TOOLS_DIR", "x"}};
        c.testToolsDir = "/t";
        c.toolsDirVariable = "x";
        c.testAppDir = "/app";
        c.logged = {"TESTVAR OVERRIDE: Set test tools directory (mTestToolsDir) to '/t'",
                    "TESTVAR OVERRIDE: Set test application directory (mTestAppDir) to '/app'"};
    });
    add("valid git failure count", [](ResponseCase &c) {
        c.arguments = {"prog", "@TEST_GIT_JOB_MGR_FAIL_COUNT=3"};
        c.failCount = 3;
        c.logged = {"TESTVAR OVERRIDE: Set git job fail count to 3"};
    });
    add("invalid git failure count is only logged", [](ResponseCase &c) {
        // A hex spelling is refused; the count stays at -1 and creation still succeeds.
        c.arguments = {"prog", "@TEST_GIT_JOB_MGR_FAIL_COUNT=0x3"};
        c.logged = {"TESTVAR OVERRIDE: Git job fail count value '0x3' was invalid"};
    });
    add("data folder overrides", [](ResponseCase &c) {
        // The folders these set are checked after the loop, through systemDataDirectory and
        // userDataDirectory, once every environment is gone.
        c.arguments = {"prog", "@TEST_LUMET_ALL_DIR=$/all", "@TEST_LUMET_USER_DIR=$/user"};
        c.logged = {"TESTVAR OVERRIDE: Set the Lumet Tech Pack Directory (all users) to '$/all'",
                    "TESTVAR OVERRIDE: Set the Lumet Tech Pack Directory (current users) to '$/user'"};
    });
    add("names compare exactly", [](ResponseCase &c) {
        // Lower-case test_tools_dir is no test override and becomes an ordinary variable, and an
        // empty name is stored as it is.
        c.arguments = {"prog", "@test_tools_dir=/t", "@=empty"};
        c.variables = {{"test_tools_dir", "/t"}, {"", "empty"}};
    });
    for (const ResponseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Library arguments leave their value exported after shutdown.
        kvtest::ScopedEnv libraries("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
            kvtest::writeFile(path(it.key()), fill(QString::fromUtf8(it.value())).toUtf8());
        QStringList arguments;
        for (const QString &argument : c.arguments)
            arguments.append(fill(argument));

        // bytes owns the encoded arguments for as long as argv points into them, and is filled
        // completely before argv takes any pointer.
        std::vector<QByteArray> bytes;
        std::vector<char *> argv;
        for (const QString &argument : arguments)
            bytes.push_back(argument.toLocal8Bit());
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        QueryAPIErrorList factoryErrors;
        IOrvaneEnv *created = createOrvaneEnv(0, int(argv.size()), argv.data(), factoryErrors);
        if (c.fatal) {
            EXPECT_EQ(created, nullptr);
            // A fatal start yields no environment and exactly one entry, at severity 5, whose text
            // is also written to the log.
            EXPECT_EQ(querytest::entries(factoryErrors), QStringList{"5:" + fill(*c.fatal)});
            EXPECT_TRUE(logLines().contains(fill(*c.fatal)));
            continue;
        }
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(factoryErrors.isEmpty());
        // Ownership passes to EnvPtr; the static_cast relies on the factory making an OrvaneEnv,
        // which the accessors below need.
        EnvPtr env(static_cast<OrvaneEnv *>(created));
        EXPECT_EQ(env->makeVariables(), c.variables);
        // Non-fatal start-up problems go to the log, not to errors(), which stays empty in every
        // case.
        EXPECT_TRUE(env->errors().isEmpty());
        EXPECT_EQ(env->hasDevicePathOverrides(), c.overridden);
        EXPECT_EQ(env->testToolsDirectory(), c.testToolsDir);
        EXPECT_EQ(env->toolsDirVariable(), c.toolsDirVariable);
        EXPECT_EQ(env->testAppDirectory(), c.testAppDir);
        EXPECT_EQ(env->bypassesToolsChecks(), c.bypass);
        EXPECT_EQ(env->gitJobCmdMgr()->failCount(), c.failCount);
        const QStringList lines = logLines();
        // Checked with contains, so the log may hold other lines too.
        for (const QString &line : c.errors + c.logged)
            EXPECT_TRUE(lines.contains(fill(line))) << line.toStdString();
    }
    EXPECT_EQ(systemDataDirectory(), QDir(path("all")));
    EXPECT_EQ(userDataDirectory(), QDir(path("user")));
}

// A response file, the settings file or a library file named by --library that is a pipe, a
// device, a folder or too large stops the start at once, naming the file and the reason.
TEST_F(OrvaneEnvTest, HostileStartFilesStopTheStartAtOnce)
{
    namespace bound = velden::config_toolkit::kvinputbound;
    struct Start
    {
        const char *name;
        QString file;
        QStringList arguments;
        qint64 bound;
        QString refusal; // what the one fatal entry says, up to the reason
    };
    const QString response = path("hostile.rsp");
    const QString settings = path("settings/settings.json");
    const QString props = path("lib/props.json");
    const QString failed = QStringLiteral("5:Failed to create the IOrvaneEnv object. ");
    const Start starts[] = {
        {"response file", response, {"prog", "@" + response}, bound::kResponseFile,
         failed + "ERROR:cannot open response file '" + response + "' for reading: "},
        {"settings file", settings, {"prog"}, bound::kSettings,
         failed + "Can't open settings file '" + settings + "' for reading: "},
        {"props.json of --library", props, {"prog", "--library", props}, bound::kProperties,
         failed + "ERROR:Failed to read " + props + ": "},
    };
    for (const Start &start : starts) {
        for (const kvtest::HostileCase &c : kvtest::hostileCases()) {
            SCOPED_TRACE(std::string(start.name) + ", " + c.name);
            kvtest::ScopedEnv libraries("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
            kvtest::ScopedEnv settingsFile("TEST_SETTINGS_FILE",
                                           QFile::encodeName(start.file == settings ? settings : path("settings.json")));
            kvtest::makeHostileFile(c.kind, start.file, start.bound);
            std::vector<QByteArray> bytes;
            std::vector<char *> argv;
            for (const QString &argument : start.arguments)
                bytes.push_back(argument.toLocal8Bit());
            for (QByteArray &b : bytes)
                argv.push_back(b.data());
            QueryAPIErrorList factoryErrors;
            IOrvaneEnv *created = nullptr;
            // The creation must return within a second, so a start that blocks on the file fails
            // here.
            ASSERT_TRUE(kvtest::returnsWithinASecond(dir.path(), [&] {
                created = createOrvaneEnv(0, int(argv.size()), argv.data(), factoryErrors);
            }));
            // Taken into EnvPtr before the checks, so an environment made against expectation is
            // still destroyed.
            EnvPtr env(static_cast<OrvaneEnv *>(created));
            EXPECT_EQ(created, nullptr);
            const QStringList errors = querytest::entries(factoryErrors);
            ASSERT_EQ(errors.size(), 1);
            // Only the prefix is compared, because the reason after it depends on the hostile
            // kind.
            EXPECT_TRUE(errors.first().startsWith(start.refusal)) << errors.first().toStdString();
            // Removed so the next kind can be made at the same path.
            QFile::remove(start.file);
        }
    }
}
