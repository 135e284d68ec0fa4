/*
 * Runs an environment's code generator step against a generator tool set up in a fixture tools
 * folder, whose program is the shell script below. Each code-gen entry of the tool's props names
 * the passes it belongs to, its source and output templates and its arguments. runCodeGenerator
 * runs an entry of the pass only when an output is missing or older than an input, and it adds
 * entries to the given error list and emits step signals. SetUp scans the tools folder into a tool
 * database and installs the macro evaluator that expands the templates. makeEnv loads that
 * database into each new environment, and TearDown clears the expanders again.
 */
#include "query/api/macroexpansion.h"
#include "query/core/macroevaluator.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"
#include "tests/common/kvfixturesuite.h"
#include "tests/query/contentfakes.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/querytestutils.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QJsonObject>
#include <QSignalSpy>

#include <optional>

#include "platform/kvprocess.h"

using namespace tessaly::zel::zelqueryapi;

namespace {

// The generator: records its arguments (one per line, after their count) in calls.log of the
// folder given first; with a "hang" file there it starts a child of its own (its process id in
// child.pid) and waits for it; then fails with the text of the folder's "fail" file, or creates
// every further argument as a file.
const QByteArray kScript = R"SH(#!/bin/sh
dir="$1"
printf '%s\n' "$#" "$@" >> "$dir/calls.log"
if [ -f "$dir/hang" ]; then
    echo "started"
    sleep 300 &
    echo $! > "$dir/child.pid"
    wait
fi
if [ -f "$dir/fail" ]; then
    cat "$dir/fail"
    echo "ERROR: from standard error" >&2
    exit 3
fi
shift
for f in "$@"; do
    mkdir -p "$(dirname "$f")" && : > "$f"
done
)SH";

// missing.cfg never exists, so a missing source alone starts nothing. The FINDDIR templates with
// ignore expand to nothing and are left out. NO_SUCH_NAME makes expansion fail, for the error
// passes.
const QByteArray kProps = R"({"core": {"id": "gen-tool", "name": "generator-tool", "version": "1.0"},
 "opt": {"programs": [{"id": "gen", "display-name": "Generator", "type": "project", "short-name": "gen",
  "exe": "gen.sh", "code-gen": [
   {"name": "main", "passes": ["save", "all"],
    "sources": ["$$PROJECT_DIR$$/config.cfg", "$$PROJECT_DIR$$/missing.cfg"],
    "outputs": ["$$PROJECT_DIR$$/out/a.c", "$$PROJECT_DIR$$/out/b.c"],
    "args": "$$PROJECT_DIR$$ $$PROJECT_DIR$$/out/a.c $$PROJECT_DIR$$/out/b.c"},
   {"name": "bare", "passes": ["bare", "all"], "sources": ["$$PROJECT_DIR$$/config.cfg"], "outputs": [],
    "args": "$$PROJECT_DIR$$"},
   {"name": "ignoring", "passes": ["ignore"],
    "sources": ["$$FINDDIR:nomatch:project:absolute:ignore$$", "$$PROJECT_DIR$$/config.cfg"],
    "outputs": ["$$FINDDIR:nomatch:project:absolute:ignore$$", "$$PROJECT_DIR$$/out/a.c"],
    "args": "$$PROJECT_DIR$$ $$PROJECT_DIR$$/out/a.c"},
   {"name": "bad source", "passes": ["error"], "sources": ["$$NO_SUCH_NAME$$", "$$PROJECT_DIR$$/config.cfg"],
    "outputs": ["$$PROJECT_DIR$$/out/a.c"], "args": "$$PROJECT_DIR$$ $$PROJECT_DIR$$/out/a.c"},
   {"name": "bad output", "passes": ["error output"], "sources": ["$$PROJECT_DIR$$/config.cfg"],
    "outputs": ["$$NO_SUCH_NAME$$", "$$PROJECT_DIR$$/out/a.c"], "args": "$$PROJECT_DIR$$ $$PROJECT_DIR$$/out/a.c"}
  ]}]}})";

class CodeGeneratorRun : public querytest::OrvaneEnvTest
{
protected:
    void SetUp() override
    {
        OrvaneEnvTest::SetUp();
        ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
        ASSERT_TRUE(suite.addTool("gen-tool", kProps));
        const QString script = QDir(suite.toolsDir()).filePath("gen-tool/gen.sh");
        kvtest::writeFile(script, kScript);
        // Owner read, write and execute so the script can start. One test removes execute again to
        // make the start fail.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        Logger logger;
        QueryAPIErrorList errors;
        auto db = std::make_shared<ToolDb>();
        ToolsScanner scanner(logger, errors, db);
        ASSERT_TRUE(scanner.scan(QDir(suite.toolsDir()), ToolSource(), true, ToolsScanner::BaseToolsMode));
        ASSERT_NE(db->findToolByName("generator-tool"), nullptr);
        // Kept so that makeEnv can load the scanned database into each environment.
        tools = db;
        // Must come before any run so the $$...$$ templates expand. Expanders are set through a
        // free function, so TearDown clears them with empty ones.
        installMacroEvaluator();
    }
    void TearDown() override
    {
        setMacroExpanders({}, {});
        OrvaneEnvTest::TearDown();
    }

    /// A project folder with a blank in its name, holding config.cfg.
    std::shared_ptr<querytest::ContentProject> makeProject(const QString &name)
    {
        auto project = std::make_shared<querytest::ContentProject>();
        project->path = QDir(suite.workDir()).filePath(name);
        // Listing the tool by its exact name makes the project support it.
        project->tools = QStringList{"generator-tool"};
        kvtest::writeFile(project->path + "/config.cfg", "cfg");
        return project;
    }

    querytest::EnvPtr makeEnv()
    {
        querytest::EnvPtr env = make({"prog"});
        OrvaneEnvTestAccess::loadTools(*env, tools);
        return env;
    }

    static void setTime(const QString &file, const QDateTime &time)
    {
        if (!QFileInfo::exists(file))
            kvtest::writeFile(file, "");
        // The file is opened for read and write before setting its modification time.
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(time, QFileDevice::FileModificationTime));
    }

    /// The argument lists the generator was called with, one per run.
    static QList<QStringList> calls(const QString &projectDir)
    {
        // calls.log holds a count line, then that many arguments, per run. Splitting
        // "3\nA\nB\nC\n" gives 3, A, B, C and a trailing empty string: one run of three, leaving
        // one line, which ends the loop. A missing log gives one empty line, so no runs.
        QStringList lines = QString::fromUtf8(kvtest::readFile(projectDir + "/calls.log")).split('\n');
        QList<QStringList> runs;
        while (lines.size() > 1) {
            const int count = lines.takeFirst().toInt();
            runs.append(lines.mid(0, count));
            lines = lines.mid(count);
        }
        return runs;
    }

    QStringList generatorLogLines() const
    {
        QStringList found;
        // Keeps only the lines of the generator's checks and runs.
        for (const QString &line : logLines()) {
            if (line.startsWith("Running code generator"))
                found.append(line);
        }
        return found;
    }

    // Sets ZEL_QUERY_API_LOG_LEVEL to 1 while the fixture lives. The tests read the generator's
    // log lines.
    kvtest::ScopedEnv verbose{"ZEL_QUERY_API_LOG_LEVEL", "1"};
    kvtest::KvFixtureSuite suite{KVTEST_FIXTURES_DIR, QString()};
    std::shared_ptr<ToolDb> tools;
};

} // namespace

TEST_F(CodeGeneratorRun, RunsOnlyWhatIsOutOfDate)
{
    // An hour back, so every offset used below stays in the past.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    struct Case
    {
        const char *name;
        QString pass;
        bool supported;
        std::function<void(const QString &project)> prepare;
        bool result;
        int runs;
        QStringList extraEntries; // after "1:Running generator 'gen'" (when the pass has an entry)
        QString logLine;          // "$" the project folder; "" no line
    };
    // A missing bAge leaves b.c absent.
    const auto both = [&](const QString &p, int inputAge, int aAge, std::optional<int> bAge) {
        setTime(p + "/config.cfg", base.addSecs(inputAge));
        setTime(p + "/out/a.c", base.addSecs(aAge));
        if (bAge)
            setTime(p + "/out/b.c", base.addSecs(*bAge));
    };
    // Worked ages: "an output older" sets config 30, a.c 40 and b.c 10, so b.c is older and the
    // check names it. The unsupported case lists "Generator-Tool", which differs only in case, so
    // the tool match is case-sensitive. The failing templates add an entry and start nothing, but
    // the check still logs a.c.
    const Case cases[] = {
        {"a pass no entry lists", "build", true, {}, true, 0, {}, ""},
        {"a tool the project does not support", "save", false, {}, true, 0, {}, ""},
        {"sources all missing", "save", true, [](const QString &p) { QFile::remove(p + "/config.cfg"); }, true, 0,
         {}, ""},
        {"outputs newer than inputs", "save", true, [&](const QString &p) { both(p, 0, 10, 20); }, true, 0, {}, ""},
        {"one output missing", "save", true, [&](const QString &p) { both(p, 0, 10, std::nullopt); }, true, 1, {},
         "Running code generator 'main' target file '$/out/b.c' does not exist"},
        {"a missing output followed by an existing one", "save", true,
         [&](const QString &p) {
             both(p, 0, 10, 20);
             QFile::remove(p + "/out/a.c");
         },
         true, 0, {}, ""},
        {"an output older than an input", "save", true, [&](const QString &p) { both(p, 30, 40, 10); }, true, 1, {},
         "Running code generator 'main' target file '$/out/b.c' is older than source file '$/config.cfg'"},
        {"no output templates", "bare", true, {}, true, 1, {},
         "Running code generator 'bare' target file '' does not exist"},
        {"ignored templates are left out", "ignore", true, {}, true, 1, {},
         "Running code generator 'ignoring' target file '$/out/a.c' does not exist"},
        {"a failing source template", "error", true, {}, false, 0,
         {"4:pseudo variable 'NO_SUCH_NAME' is not a valid value"},
         "Running code generator 'bad source' target file '$/out/a.c' does not exist"},
        {"a failing output template", "error output", true, {}, false, 0,
         {"4:pseudo variable 'NO_SUCH_NAME' is not a valid value"},
         "Running code generator 'bad output' target file '$/out/a.c' does not exist"},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, with a blank in the name, so logs and outputs do not mix.
        const auto project = makeProject(QString("case %1 project").arg(++number));
        if (!c.supported)
            project->tools = QStringList{"other-tool", "Generator-Tool"};
        if (c.prepare)
            c.prepare(project->path);
        // Log lines accumulate across cases, so only the lines after this point are compared.
        const QStringList logBefore = generatorLogLines();
        const querytest::EnvPtr env = makeEnv();

        QueryAPIErrorList errors;
        EXPECT_EQ(env->runCodeGenerator(errors, c.pass, project), c.result);
        QStringList expected;
        // The "Running generator" entry comes only when the tool is supported and the pass has an
        // entry.
        if (c.pass != "build" && c.supported)
            expected.append("1:Running generator 'gen'");
        expected += c.extraEntries;
        EXPECT_EQ(querytest::entries(errors).join('\n').toStdString(), expected.join('\n').toStdString());
        EXPECT_EQ(calls(project->path).size(), c.runs);
        const QStringList logAfter = generatorLogLines().mid(logBefore.size());
        const QStringList checkLines = logAfter.filter("target file");
        if (c.logLine.isEmpty()) {
            EXPECT_TRUE(checkLines.isEmpty()) << checkLines.join('\n').toStdString();
        } else {
            EXPECT_EQ(checkLines, QStringList{QString(c.logLine).replace("$", project->path)});
        }
        // Every generator log line other than a check is a run's command line, so the remainder
        // equals the run count.
        EXPECT_EQ(logAfter.size() - checkLines.size(), c.runs); // the command line of each run
    }
}

TEST_F(CodeGeneratorRun, ProjectFolderWithABlankIsOneArgumentAndTheStepIsReported)
{
    const auto project = makeProject("my project");
    const querytest::EnvPtr env = makeEnv();
    QSignalSpy started(env.get(), &IOrvaneEnv::startStep);
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    QueryAPIErrorList errors;
    ASSERT_TRUE(env->runCodeGenerator(errors, "save", project));
    const QList<QStringList> runs = calls(project->path);
    ASSERT_EQ(runs.size(), 1);
    // The folder with a blank arrives as one argument, not two.
    EXPECT_EQ(runs.first(), (QStringList{project->path, project->path + "/out/a.c", project->path + "/out/b.c"}));
    EXPECT_TRUE(QFileInfo::exists(project->path + "/out/b.c"));
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.first().at(1).toString(), "Starting code generator 'gen '");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(1).toString(), "Code generator 'gen' finished");
    // The third argument of finishStep carries success.
    EXPECT_TRUE(finished.first().at(2).toBool());

    // Up to date now: a second run starts nothing.
    ASSERT_TRUE(env->runCodeGenerator(errors, "save", project));
    EXPECT_EQ(calls(project->path).size(), 1);
    // No step signals are emitted when nothing runs.
    EXPECT_EQ(started.count(), 1);
}

TEST_F(CodeGeneratorRun, FailingGeneratorOutputBecomesErrorEntries)
{
    const auto project = makeProject("failing project");
    // The ERROR: prefix is stripped with the rest kept as is, plain lines are kept, and the
    // repeated line is dropped.
    kvtest::writeFile(project->path + "/fail", "ERROR: first problem\nplain line\nERROR:second\nERROR: first problem\n");
    const querytest::EnvPtr env = makeEnv();
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    QSignalSpy verbose(env.get(), &IOrvaneEnv::verboseOutput);
    QueryAPIErrorList errors;
    // Both entries of the pass run; the failure of the first does not stop the second, whose
    // equal entries are not added again.
    EXPECT_FALSE(env->runCodeGenerator(errors, "all", project));
    // The "all" pass lists both main and bare, so the script runs twice.
    EXPECT_EQ(calls(project->path).size(), 2);
    // Each run yields four entries. The second run's entries all equal the first's, so nothing is
    // added, and standard error comes after standard output.
    EXPECT_EQ(querytest::entries(errors),
              (QStringList{"1:Running generator 'gen'", "4: first problem", "4:plain line", "4:second",
                           "4: from standard error"}));
    ASSERT_EQ(finished.count(), 2);
    // The first run failed, so its finishStep reports false.
    EXPECT_FALSE(finished.at(0).at(2).toBool());
    EXPECT_EQ(verbose.count(), 0); // collected, not streamed
}

TEST_F(CodeGeneratorRun, ConfiguratorSupportPropsCountAsInput)
{
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    const auto project = makeProject("asset project");
    const QString support = QDir(suite.workDir()).filePath("assets/support");
    const QString other = QDir(suite.workDir()).filePath("assets/other");
    setTime(support + "/props.json", base);
    setTime(other + "/props.json", base.addSecs(100));
    // Only the second asset carries a configurator_support key, and its props.json is the one
    // compared.
    project->assets = {std::make_shared<querytest::FakeAsset>(other, QJsonObject{{"name", "other"}}),
                       std::make_shared<querytest::FakeAsset>(support, QJsonObject{{"configurator_support", false}})};
    setTime(project->path + "/config.cfg", base);
    setTime(project->path + "/out/a.c", base.addSecs(10));
    setTime(project->path + "/out/b.c", base.addSecs(10));

    const querytest::EnvPtr env = makeEnv();
    QueryAPIErrorList errors;
    ASSERT_TRUE(env->runCodeGenerator(errors, "save", project));
    EXPECT_TRUE(calls(project->path).isEmpty()); // the newer props of the other asset do not count

    setTime(support + "/props.json", base.addSecs(20));
    ASSERT_TRUE(env->runCodeGenerator(errors, "save", project));
    // The support props now at +20 are newer than the outputs at +10, so main runs once.
    EXPECT_EQ(calls(project->path).size(), 1);
    EXPECT_TRUE(generatorLogLines().contains("Running code generator 'main' target file '" + project->path +
                                             "/out/a.c' is older than source file '" + support + "/props.json'"));
}

TEST_F(CodeGeneratorRun, WithoutToolsDatabaseOneEntryAndFalse)
{
    const auto project = makeProject("p");
    // Without loadTools, the tools database is missing.
    const querytest::EnvPtr env = make({"prog"});
    QueryAPIErrorList errors;
    EXPECT_FALSE(env->runCodeGenerator(errors, "save", project));
    EXPECT_EQ(querytest::entries(errors),
              QStringList{"4:Retrieving the tools database, but it was not requested in the call to "
                          "loadEnvironmentData()"});
    // The entry goes only to the list passed in, not to the environment's own errors.
    EXPECT_TRUE(env->errors().isEmpty());
}

TEST_F(CodeGeneratorRun, GeneratorThatCannotStartGivesItsReason)
{
    const auto project = makeProject("p");
    // Without the execute bit the script cannot start, and the reason names it.
    QFile::setPermissions(QDir(suite.toolsDir()).filePath("gen-tool/gen.sh"), QFile::ReadOwner | QFile::WriteOwner);
    const querytest::EnvPtr env = makeEnv();
    QueryAPIErrorList errors;
    EXPECT_FALSE(env->runCodeGenerator(errors, "bare", project));
    const QStringList got = querytest::entries(errors);
    ASSERT_EQ(got.size(), 2) << got.join('\n').toStdString();
    EXPECT_EQ(got.at(0), "1:Running generator 'gen'");
    EXPECT_TRUE(got.at(1).startsWith("4:")) << got.at(1).toStdString();
    EXPECT_TRUE(got.at(1).contains("gen.sh")) << got.at(1).toStdString();
}

TEST_F(CodeGeneratorRun, HungGeneratorIsStoppedWithItsChildrenAndReported)
{
    const auto project = makeProject("hung project");
    kvtest::writeFile(project->path + "/hang", "");
    const querytest::EnvPtr env = makeEnv();
    EXPECT_EQ(env->codeGeneratorTimeLimit(), OrvaneEnv::kDefaultCodeGeneratorTimeLimitMs);
    // 1000 ms shows as "1 s" in the message below.
    env->setCodeGeneratorTimeLimit(1000);
    QSignalSpy finished(env.get(), &IOrvaneEnv::finishStep);
    QueryAPIErrorList errors;
    EXPECT_FALSE(env->runCodeGenerator(errors, "bare", project));
    // The timeout entry comes first, then the output collected before the stop.
    EXPECT_EQ(querytest::entries(errors),
              (QStringList{"1:Running generator 'gen'", "4:Code generator 'gen' did not end within 1 s and was stopped",
                           "4:started"}));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().at(2).toBool());
    // The generator's own child went with it.
    const long long child = kvtest::readFile(project->path + "/child.pid").trimmed().toLongLong();
    ASSERT_GT(child, 0);
    // Polls every 20 ms for up to 10 s, since the child may take a moment to end after being
    // stopped.
    QDeadlineTimer deadline(10000);
    while (velden::platform::isProcessRunning(child) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(velden::platform::isProcessRunning(child));
}
