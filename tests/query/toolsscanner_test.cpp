/*
 * Tests for ToolsScanner, which reads props.json files into Tool objects and adds them to a shared
 * ToolDb. processTool parses one file into a tool list and reports each problem, with a severity
 * of 3 or 4, to the QueryAPIErrorList. scan walks a folder's subfolders, or an external folder's
 * zelprops.json index, and refuses folders and programs that other users could change. The fixture
 * points the query log at a file in the temporary folder, so messages that only reach the log can
 * be checked, and builds the scanner over its own logger, error list and database.
 */
#include "query/api/program.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/tool.h"
#include "query/core/logger.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

// The smallest core section the scanner accepts, spliced into larger bodies by the cases; it has
// the id, name and version that the core checks below require.
const char kValidCore[] = R"("core": {"id": "t", "name": "tool", "version": "1.2"})";

// A scanner over a temporary tools folder, with the query log written to a file of its own.
class ToolsScannerTest : public ::testing::Test
{
protected:
    // The tools folder is made inside the temporary root, so tests can remove and rebuild it while
    // the log file beside it survives.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        toolsDir = root.filePath("tools");
        QDir().mkpath(toolsDir);
    }

    // Writes <folder>/props.json under the tools folder and returns its path, which processTool
    // takes directly.
    QString writeTool(const QString &folder, const QByteArray &props)
    {
        const QString file = toolsDir + "/" + folder + "/props.json";
        kvtest::writeFile(file, props);
        return file;
    }

    // Scans the tools folder in the mode; the result of the scan.
    bool scan(int mode, const QString &directory = QString(), bool addDespiteErrors = true,
              const ToolSource &source = ToolSource())
    {
        // An empty directory means the fixture's tools folder; addDespiteErrors defaults to true,
        // so tools that parse are added even when others fail.
        return scanner.scan(QDir(directory.isEmpty() ? toolsDir : directory), source, addDespiteErrors, mode);
    }

    // Only the message texts are kept; the tests that care about severity read the list directly.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &error : errors)
            out.append(error.message());
        return out;
    }

    // Reads the file named by ZEL_QUERY_API_LOG_FILE, where messages that never reach the error
    // list can still be found.
    QString logText() const { return QString::fromUtf8(kvtest::readFile(logFile)); }

    QTemporaryDir root;
    QString toolsDir;
    // Members are set up in declaration order: root exists before logFile is taken from it, and
    // both environment variables are set before the Logger and the scanner are constructed.
    QString logFile = root.filePath("query.log");
    kvtest::ScopedEnv logEnv{"ZEL_QUERY_API_LOG_FILE", QFile::encodeName(logFile)};
    kvtest::ScopedEnv levelEnv{"ZEL_QUERY_API_LOG_LEVEL", "9"};
    Logger logger;
    QueryAPIErrorList errors;
    // Tests that need a fresh database assign a new one here and build a scanner of their own over
    // it.
    std::shared_ptr<ToolDb> db = std::make_shared<ToolDb>();
    ToolsScanner scanner{logger, errors, db};
};

} // namespace

TEST_F(ToolsScannerTest, PropsFileBodiesGiveAToolOrTheirMessage)
{
    struct Case { const char *name; QByteArray body; QStringList expected; };
    // The file path and message prefix that the expected messages are built from.
    const QString f = toolsDir + "/t/props.json";
    const QString p = "ToolsScanner: props file '" + f + "'";
    const QByteArray core = kValidCore;
    // "{}" gets the same message as "[]" and "[1]", so an object with no members counts as empty.
    // A core lacking both id and name yields a single message, about core.name. Empty, non-numeric
    // and too-large versions share one message. Make variables that are numbers or booleans pass,
    // as does a make-vars that is a number instead of an object. Two bad make variables are both
    // reported, while two bad props stop after the first.
    const Case cases[] = {
        {"empty object", "{}",
         {"ToolsScanner error when processing '" + f
          + "': the JSON file was empty or did not contain a top-level object"}},
        {"empty array", "[]",
         {"ToolsScanner error when processing '" + f
          + "': the JSON file was empty or did not contain a top-level object"}},
        {"array", "[1]",
         {"ToolsScanner error when processing '" + f
          + "': the JSON file was empty or did not contain a top-level object"}},
        {"no core", R"({"opt": {}})", {p + " error -- does not contain a 'core' section or it is not a JSON object"}},
        {"core without id and name", R"({"core": {"version": "1"}})",
         {p + " error -- does not contain core.name or it is not a string"}},
        {"bad version", R"({"core": {"id": "t", "name": "n", "version": "abc"}})",
         {p + " error -- is missing or contains an invalid version string"}},
        {"empty version", R"({"core": {"id": "t", "name": "n", "version": ""}})",
         {p + " error -- is missing or contains an invalid version string"}},
        {"huge version", R"({"core": {"id": "t", "name": "n", "version": "99999999999999999999"}})",
         {p + " error -- is missing or contains an invalid version string"}},
        {"valid", "{" + core + "}", {}},
        {"opt not an object", "{" + core + R"(, "opt": 3})",
         {p + " contains the 'opt' entry, but it is not an object - malformed property file"}},
        {"make variables as number and per platform",
         "{" + core + R"(, "opt": {"tool": {"make-vars": {"N": 5, "P": {"linux": "l", "other": true}}}}})", {}},
        {"tool with a numeric make-vars", "{" + core + R"(, "opt": {"tool": {"make-vars": 7}}})", {}},
        {"tool not an object", "{" + core + R"(, "opt": {"tool": []}})",
         {p + " contains the 'tool' entry, but it is not an object"}},
        {"two bad make variables", "{" + core + R"(, "opt": {"tool": {"make-vars": {"A": [], "B": null}}}})",
         {p + " the property 'opt.tool.make-vars.A' has a value that is neither platform specific, nor a string, "
              "number, or boolean",
          p + " the property 'opt.tool.make-vars.B' has a value that is neither platform specific, nor a string, "
              "number, or boolean"}},
        {"two bad props", "{" + core + R"(, "opt": {"props": {"A": [], "B": null}}})",
         {p + " the property 'opt.props.A' has a value that is neither platform specific, nor a string, number, "
              "or boolean"}},
        {"prop with an array member", "{" + core + R"(, "opt": {"props": {"K": {"linux": []}}}})",
         {p + " the property 'opt.props.K.linux' has a value that is not a string, number, or boolean"}},
        {"props as array", "{" + core + R"(, "opt": {"props": []}})",
         {p + " contains the 'props' entry, but it is not an object"}},
        {"documentation not an array", "{" + core + R"(, "opt": {"documentation": {}}})",
         {"error parsing file '" + f + "' - required property 'documentation' is not a JSON array"}},
        {"not JSON", "{", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Errors are cleared per case, so messages from earlier cases do not add up.
        errors.clear();
        QList<std::shared_ptr<Tool>> tools;
        // Each case overwrites the same file that processTool reads.
        writeTool("t", c.body);
        // processTool appends to the list it is given, one tool when the file is accepted.
        const bool accepted = scanner.processTool(f, ToolSource(), tools);
        // For text that is not JSON, the tail of the message comes from the JSON parser, so only
        // its prefix is compared.
        if (QByteArray(c.name) == "not JSON") {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(tools.isEmpty());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().message().startsWith("ToolsScanner error when processing '" + f + "': "));
            continue;
        }
        EXPECT_EQ(messages(), c.expected);
        // In these cases a tool is accepted exactly when no message is reported, the documentation
        // message included.
        EXPECT_EQ(accepted, c.expected.isEmpty());
        EXPECT_EQ(tools.size(), accepted ? 1 : 0);
        // The documentation message is the only one at severity 3; every other message here is at
        // 4.
        for (const auto &error : errors)
            EXPECT_EQ(error.severity(), error.message().contains("documentation") ? 3 : 4);
    }
}

TEST_F(ToolsScannerTest, AcceptedToolKeepsItsValues)
{
    // The body begins with a // comment line that the scanner skips, and the S value checks that a
    // // inside a string is kept.
    const QString file = writeTool("t", R"({
      // a comment line
      "core": {"id": "t", "name": "tool", "version": "1.2.3"},
      "opt": {
        "tool": {"make-vars": {"N": 5, "S": "http://host//x", "P": {"linux": "l", "other": true}, "E": {}}},
        "props": {"C": 1, "Q": {"": "common"}, "L": {"linux": [1]}},
        "documentation": [
          {"type": "help", "title": "Help", "location": "doc/help.html", "path": []},
          {"type": "help", "title": "", "location": "x", "path": []}
        ]
      }
    })");
    // The prop with an array member rejects the file; without it the tool is accepted.
    QList<std::shared_ptr<Tool>> tools;
    // The array inside the L prop rejects the whole file before any value is read back.
    EXPECT_FALSE(scanner.processTool(file, ToolSource(), tools));
    // Removes only the L entry, by text, so the rewritten file is otherwise identical.
    kvtest::writeFile(file, kvtest::readFile(file).replace(R"(, "L": {"linux": [1]})", ""));
    errors.clear();
    // The ToolSource fields are name, version, id and kind, in that order, each read back below
    // through the tool's source getters.
    ToolSource source{"Pack", Version(3, 1), "guid", Pack};
    ASSERT_TRUE(scanner.processTool(file, source, tools)) << messages().join('\n').toStdString();
    ASSERT_EQ(tools.size(), 1);
    const Tool &tool = *tools.first();
    EXPECT_EQ(tool.id(), "t");
    EXPECT_EQ(tool.name(), "tool");
    EXPECT_EQ(tool.version().toString(true), "1.2.3");
    EXPECT_EQ(tool.sourceName(), "Pack");
    EXPECT_EQ(tool.sourceVersion().toString(), "3.1");
    EXPECT_EQ(tool.sourceId(), "guid");
    EXPECT_EQ(tool.sourceKind(), Pack);
    // The tool's folder is the folder that holds its props.json.
    EXPECT_EQ(tool.directory().absolutePath(), toolsDir + "/t");
    // A numeric make variable reads back as an empty string, and so does the boolean set for
    // "other", though contains() still finds that one.
    EXPECT_EQ(tool.makeVars().value("N", "linux"), "");
    EXPECT_EQ(tool.makeVars().value("S", "linux"), "http://host//x");
    EXPECT_EQ(tool.makeVars().value("P", "linux"), "l");
    EXPECT_EQ(tool.makeVars().value("P", "other"), "");
    EXPECT_TRUE(tool.makeVars().contains("P", "other"));
    // A per-platform object with no platforms in it adds no entry.
    EXPECT_FALSE(tool.makeVars().contains("E", "linux"));
    // Props keep their JSON type, so C compares as the number 1.
    EXPECT_EQ(tool.props().value("C", "x"), QJsonValue(1));
    EXPECT_EQ(tool.props().value("Q", "x"), QJsonValue("common"));
    // The documentation entry with an empty title is dropped, and the kept entry's location is
    // made absolute against the tool's folder.
    ASSERT_EQ(tool.documentation().size(), 1);
    EXPECT_EQ(tool.documentation().first().location(), toolsDir + "/t/doc/help.html");
}

TEST_F(ToolsScannerTest, ProgramEntriesGiveAProgramOrTheirMessage)
{
    // A real exe and icon under the tool folder, against which the relative paths in the entries
    // are resolved.
    QDir().mkpath(toolsDir + "/t/bin");
    kvtest::writeFile(toolsDir + "/t/bin/tool", "#!/bin/sh\n");
    kvtest::writeFile(toolsDir + "/t/icon.png", "png");
    const QString f = toolsDir + "/t/props.json";
    const QString p = "ToolsScanner: props file '" + f + "'";
    // The warnings for an exe that does not exist and for one that resolves to a folder; in both
    // cases the program is kept.
    const QString missingExe = p + " program 's' the property 'exe' exists, but the file it references does not exist";
    const QString directoryExe = p + " program 's' the property 'exe' exists, but the file it references is a directory";
    // The four fields every program entry carries; cases add to them or replace them.
    const QByteArray base = R"("id": "i", "display-name": "D", "type": "none", "short-name": "s")";

    struct Case { const char *name; QByteArray entries; QStringList expected; int programs; };
    // An entry without exe resolves to the tool folder and gets the directory warning, unless a
    // make target replaces the exe; exe together with a make target warns and keeps the program. A
    // path that leaves the tool folder once ".." is resolved rejects the tool, while "..x" and
    // "...png" are plain names. type is checked case-sensitively. A non-object in programs is
    // counted from one, and the list ends there, so the entry after it is never read. Two invalid
    // entries are both reported, with zero-based indexes in their property paths.
    const Case cases[] = {
        {"exe kept as written", "{" + base + R"(, "exe": "bin/tool"})", {}, 1},
        {"exe missing", "{" + base + R"(, "exe": "bin/none"})", {missingExe}, 1},
        {"no exe names the folder", "{" + base + "}", {directoryExe}, 1},
        {"exe a directory", "{" + base + R"(, "exe": "bin"})", {directoryExe}, 1},
        {"make target needs no exe", "{" + base + R"(, "cmd-make-target": "all"})", {}, 1},
        {"exe with make target", "{" + base + R"(, "exe": "bin/tool", "cmd-make-target": "all"})",
         {"ToolsScanner: props file '" + f + "': 'opt.programs[0].exe' cannot be used with "
                                            "'opt.programs[0].cmd-make-target'"},
         1},
        {"exe leaving the tool folder", "{" + base + R"(, "exe": "../other/bin/tool"})",
         {p + " entry 'opt.programs[0].exe' names a file outside the tool's folder"}, 0},
        {"icon leaving the tool folder", "{" + base + R"(, "exe": "bin/tool", "icon": "bin/../../x.png"})",
         {p + " entry 'opt.programs[0].icon' names a file outside the tool's folder"}, 0},
        {"exe through .. staying inside", "{" + base + R"(, "exe": "bin/../bin/tool", "icon": "./bin/../icon.png"})",
         {}, 1},
        {"dots in names only", "{" + base + R"(, "exe": "bin/tool", "icon": "bin/..x/...png"})",
         {p + " program 's' the property 'icon' exists, but the file it references does not exist"}, 1},
        {"missing icon", "{" + base + R"(, "exe": "bin/tool", "icon": "none.png"})",
         {p + " program 's' the property 'icon' exists, but the file it references does not exist"}, 1},
        {"type in upper case", R"({"id": "i", "display-name": "D", "type": "BSP", "short-name": "s"})",
         {"the property 'opt.programs[0].type' is invalid, must be 'bsp', 'project', or 'all', or 'none'."}, 0},
        {"missing short name", R"({"id": "i", "display-name": "D", "type": "bsp", "exe": "bin/tool"})",
         {p + " does not contain entry 'opt.programs[0].short-name'"}, 0},
        {"id not a string", R"({"id": 1})", {p + " contains entry 'opt.programs[0].id' but it is not a string"}, 0},
        {"non-object in programs", "{" + base + R"(, "exe": "bin/tool"}, 5, {"id": "never"})",
         {p + " entry 2 in the 'programs' array is not an object"}, 1},
        {"two invalid entries both reported", R"({"id": 1}, {"id": "j"})",
         {p + " contains entry 'opt.programs[0].id' but it is not a string",
          p + " does not contain entry 'opt.programs[1].display-name'"},
         0},
        {"extensions as a string", "{" + base + R"(, "exe": "bin/tool", "extensions": "c"})",
         {p + " entry 'opt.programs[0].extensions' exists but is not an array"}, 0},
        {"file name not a string", "{" + base + R"(, "exe": "bin/tool", "file-names": ["a", 2]})",
         {p + " entry 'opt.programs[0].file-names[1]' is not a string"}, 0},
        {"code-gen without args",
         "{" + base + R"(, "exe": "bin/tool", "code-gen": [{"name": "g", "sources": [], "outputs": [], "passes": []}]})",
         {p + " does not contain entry 'opt.programs[0].code-gen.args'"}, 0},
        {"code-gen output not a string",
         "{" + base + R"(, "exe": "bin/tool", "code-gen": [{"name": "g", "sources": [], "outputs": ["a", 1]}]})",
         {p + " entry 'opt.programs[0].code-gen.outputs[1]' is not a string"}, 0},
        {"code-gen element not an object", "{" + base + R"(, "exe": "bin/tool", "code-gen": [3]})",
         {p + " entry 'opt.programs[0].code-gen[0]' is not a JSON object"}, 0},
        {"make-vars with a number", "{" + base + R"(, "exe": "bin/tool", "make-vars": {"A": "a", "B": 2}})",
         {p + " entry 'opt.programs[0].make-vars.B' does not have a string value"}, 0},
        {"make-vars not an object", "{" + base + R"(, "exe": "bin/tool", "make-vars": []})",
         {p + " entry 'opt.programs[0].make-vars' exists but is not a JSON object"}, 0},
        {"compat open with a number", "{" + base + R"(, "exe": "bin/tool", "compat": {"open": {"x": 1}}})",
         {p + " the entry 'opt.programs[0].compat.open.x' does not have a string value"}, 0},
        {"compat not an object", "{" + base + R"(, "exe": "bin/tool", "compat": 1})",
         {p + " contains the 'opt.programs[0].compat' entry, but it is not an object"}, 0},
        {"two entries with one short name",
         "{" + base + R"(, "exe": "bin/tool"}, {"id": "j", "display-name": "E", "type": "all", "short-name": "s",
           "exe": "bin/tool"})",
         {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // Each case's entries are spliced into a programs array after the valid core.
        writeTool("t", "{" + QByteArray(kValidCore) + R"(, "opt": {"programs": [)" + c.entries + "]}}");
        QList<std::shared_ptr<Tool>> tools;
        const bool accepted = scanner.processTool(f, ToolSource(), tools);
        EXPECT_EQ(messages(), c.expected);
        // The tool is accepted exactly when every message is at severity 3, so a case with no
        // messages must be accepted.
        bool onlyWarnings = true;
        for (const auto &error : errors)
            onlyWarnings = onlyWarnings && error.severity() == 3;
        EXPECT_EQ(accepted, onlyWarnings);
        if (!accepted)
            continue;
        ASSERT_EQ(tools.size(), 1);
        // For rejected cases the program count is never checked, since the loop has already moved
        // on.
        EXPECT_EQ(tools.first()->programs().size(), c.programs);
        // When two entries share a short name both are kept, and the lookup answers the first one.
        if (c.programs == 2)
            EXPECT_EQ(tools.first()->findProgram("s")->id(), "i");
    }
}

TEST_F(ToolsScannerTest, ProgramEntryFillsEveryField)
{
    // Empty files are enough, as the exe and the icon only have to exist.
    kvtest::writeFile(toolsDir + "/t/tool", "");
    kvtest::writeFile(toolsDir + "/t/icon.png", "");
    const QString f = writeTool("t", "{" + QByteArray(kValidCore) + R"(, "opt": {"programs": [{
        "id": "my-id", "display-name": "Mine", "type": "project", "short-name": "mine", "exe": "tool",
        "platforms": ["linux", "windows"], "icon": "icon.png",
        "priority-extensions": [" .c", "h", ".c"], "extensions": ["..x", "y "], "file-names": ["a", "a", "b"],
        "open-file": "$$FILE$$", "new-file": "-n", "export-memory": "-m",
        "prj-make-targets": ["p"], "app-make-targets": ["a1", "a2"], "make-vars": {"V": "v"},
        "code-gen": [{"name": "g", "sources": ["s"], "outputs": ["o"], "args": "-g", "passes": ["1"]}],
        "compat": {"open": {"ext": "open it"}}
    }]}})");
    QList<std::shared_ptr<Tool>> tools;
    // A fully filled entry must pass with no message at all, not even a warning.
    ASSERT_TRUE(scanner.processTool(f, ToolSource(), tools)) << messages().join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << messages().join('\n').toStdString();
    const auto program = tools.first()->findProgram("mine");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->tool().lock(), tools.first());
    EXPECT_EQ(program->id(), "my-id");
    EXPECT_EQ(program->displayName(), "Mine");
    EXPECT_EQ(program->type(), "project");
    EXPECT_EQ(program->exe(), "tool");
    EXPECT_EQ(program->platforms(), QStringList({"linux", "windows"}));
    EXPECT_EQ(program->icon(), "icon.png");
    // Extensions are trimmed, lose one leading full stop and drop repeats, keeping the first: "
    // .c", "h", ".c" give c and h, and "..x" keeps one stop.
    EXPECT_EQ(program->priorityExtensions(), QStringList({"c", "h"}));
    EXPECT_EQ(program->extensions(), QStringList({".x", "y"}));
    // File names drop the repeated "a" as well.
    EXPECT_EQ(program->fileNames(), QStringList({"a", "b"}));
    // Command templates are stored unexpanded, $$FILE$$ included.
    EXPECT_EQ(program->openFile(), "$$FILE$$");
    EXPECT_EQ(program->newFile(), "-n");
    EXPECT_EQ(program->exportMemory(), "-m");
    EXPECT_EQ(program->prjMakeTargets(), QStringList({"p"}));
    EXPECT_EQ(program->appMakeTargets(), QStringList({"a1", "a2"}));
    // Program make variables are read with a single key, without a platform.
    EXPECT_EQ(program->makeVars().value("V"), "v");
    ASSERT_EQ(program->codeGenerators().size(), 1);
    EXPECT_EQ(program->codeGenerators().first()->args, "-g");
    EXPECT_EQ(program->codeGenerators().first()->passes, QStringList({"1"}));
    EXPECT_EQ(program->compatOpen().value("ext"), "open it");
}

TEST_F(ToolsScannerTest, BaseAndPackModesReadEverySubfolderAndReportBadFiles)
{
    // The scan runs in mode 0 and in mode 1 over the same layout, with the same expectations.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        errors.clear();
        // A fresh database and scanner for each mode, so tools found in the first pass do not
        // count in the second.
        db = std::make_shared<ToolDb>();
        ToolsScanner modeScanner(logger, errors, db);
        // The folder is rebuilt with an empty subfolder, two valid tools and one whose core has no
        // version.
        QDir(toolsDir).removeRecursively();
        QDir().mkpath(toolsDir + "/empty");
        writeTool("good", R"({"core": {"id": "g", "name": "good", "version": "1"}})");
        writeTool("bad", R"({"core": {"id": "b", "name": "bad"}})");
        writeTool("good2", R"({"core": {"id": "g2", "name": "good2", "version": "1"}})");

        // The scan reports failure because of the bad file, yet with addDespiteErrors set both
        // valid tools are added.
        EXPECT_FALSE(modeScanner.scan(QDir(toolsDir), ToolSource(), true, mode));
        EXPECT_EQ(db->toolCount(), 2);
        EXPECT_NE(db->findToolByName("good"), nullptr);
        EXPECT_NE(db->findToolByName("good2"), nullptr);
        // Only the file with no version is an error; a subfolder without props.json is not.
        EXPECT_EQ(messages(), QStringList({"ToolsScanner: props file '" + toolsDir
                                           + "/bad/props.json' error -- is missing or contains an invalid version "
                                             "string"}));
        // The skipped subfolder is only written to the log.
        EXPECT_TRUE(logText().contains("ToolsScanner: directory '" + toolsDir
                                       + "/empty' does not contain a 'props.json' file. It is not a tool and has "
                                         "been skipped."));

        // Without addDespiteErrors a failure adds nothing.
        auto strictDb = std::make_shared<ToolDb>();
        ToolsScanner strict(logger, errors, strictDb);
        // With addDespiteErrors false, the one bad file keeps every tool out.
        EXPECT_FALSE(strict.scan(QDir(toolsDir), ToolSource(), false, mode));
        EXPECT_EQ(strictDb->toolCount(), 0);
    }
}

TEST_F(ToolsScannerTest, CandidateThatIsNoRegularFileIsReportedNotRead)
{
    writeTool("good", R"({"core": {"id": "g", "name": "good", "version": "1"}})");
    // Comments go, "//" inside strings stays, and bytes that are no UTF-8 do not stop the read.
    writeTool("commented", "// a comment line\n{\"core\": {\"id\": \"c//d\", \"name\": \"c\xff\", "
                           "\"version\": \"2\"}} // trailing /\n");
    // A folder named props.json, a FIFO and a dangling link each sit where a props.json is
    // expected.
    QDir().mkpath(toolsDir + "/folder/props.json");
    QDir().mkpath(toolsDir + "/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(toolsDir + "/fifo/props.json").constData(), 0644), 0);
    QDir().mkpath(toolsDir + "/dangling");
    // The link's target does not exist, so the folder is treated as holding no props.json at all.
    ASSERT_TRUE(QFile::link(root.filePath("nowhere.json"), toolsDir + "/dangling/props.json"));

    // The FIFO has no writer: reading it would wait forever.
    EXPECT_FALSE(scan(0));
    // The good tool and the commented one are added, while the two candidates that cannot be
    // opened make the scan return false.
    EXPECT_EQ(db->toolCount(), 2);
    ASSERT_NE(db->findToolById("c//d"), nullptr);
    // The byte that is not valid UTF-8 becomes the Unicode replacement character instead of
    // failing the read.
    EXPECT_EQ(db->findToolById("c//d")->name(), QString::fromUtf8("c\xef\xbf\xbd"));
    // The two errors come in folder name order, fifo before folder.
    EXPECT_EQ(messages(), QStringList({"ToolsScanner error when processing '" + toolsDir
                                           + "/fifo/props.json': cannot open the props file",
                                       "ToolsScanner error when processing '" + toolsDir
                                           + "/folder/props.json': cannot open the props file"}));
    EXPECT_TRUE(logText().contains("ToolsScanner: directory '" + toolsDir
                                   + "/dangling' does not contain a 'props.json' file."));
    // On the FIFO readPropsFile returns an empty object without waiting for a writer; on a real
    // file it returns the parsed object.
    EXPECT_TRUE(scanner.readPropsFile(QFileInfo(toolsDir + "/fifo/props.json")).isEmpty());
    EXPECT_EQ(scanner.readPropsFile(QFileInfo(toolsDir + "/good/props.json")).value("core").toObject().value("id"),
              QJsonValue("g"));
}

TEST_F(ToolsScannerTest, EmptyOrMissingDirectoryAddsNothing)
{
    // An empty tools folder and a folder that does not exist both scan successfully, with nothing
    // added and nothing reported.
    EXPECT_TRUE(scan(0));
    EXPECT_TRUE(scan(0, root.filePath("missing")));
    EXPECT_EQ(db->toolCount(), 0);
    EXPECT_TRUE(errors.isEmpty());
    // The start of the scan is logged with the folder's path.
    EXPECT_TRUE(logText().contains("ToolScanner: scanning tools directory '" + toolsDir + "'"));
}

TEST_F(ToolsScannerTest, ExternalDirectoryReadsItsIndexOrItsOwnPropsFile)
{
    const QString external = root.filePath("external");
    kvtest::writeFile(external + "/a/props.json", R"({"core": {"id": "a", "name": "a", "version": "1"}})");
    kvtest::writeFile(external + "/b/tool.json", R"({"core": {"id": "b", "name": "b", "version": "1"}})");
    kvtest::writeFile(external + "/props.json", R"({"core": {"id": "own", "name": "own", "version": "1"}})");
    // The index names a, a non-string 7 and b with a doubled slash; an index may name a file other
    // than props.json, as b's tool.json shows.
    kvtest::writeFile(external + "/zelprops.json", R"({"prop_files": ["a/props.json", 7, "b//tool.json"]})");

    // With the index present the folder's own props.json is not read; the non-string entry is
    // reported, but the scan still succeeds.
    EXPECT_TRUE(scan(2, external));
    EXPECT_EQ(messages(), QStringList({"ToolsScanner: the props file '" + external
                                       + "/zelprops.json' contains a non-string value '7' in the prop_files property"}));
    // Two tools: the index's a and b, without the folder's own.
    ASSERT_EQ(db->toolCount(), 2);
    // Each tool's folder is the folder of the file the index named, with b's doubled slash
    // collapsed.
    EXPECT_EQ(db->findToolById("a")->directory().absolutePath(), external + "/a");
    EXPECT_EQ(db->findToolById("b")->directory().absolutePath(), external + "/b");

    // Without the index the external folder's own props.json is read, and that tool's folder is
    // the external folder itself.
    QFile::remove(external + "/zelprops.json");
    errors.clear();
    EXPECT_TRUE(scan(2, external));
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_NE(db->findToolById("own"), nullptr);
    EXPECT_EQ(db->findToolById("own")->directory().absolutePath(), external);
}

TEST_F(ToolsScannerTest, BadExternalIndexesAreReportedWithoutFailingTheScan)
{
    const QString external = root.filePath("external");
    const QString index = external + "/zelprops.json";
    kvtest::writeFile(external + "/a/props.json", R"({"core": {"id": "a", "name": "a", "version": "1"}})");
    struct Case { const char *name; QByteArray body; QString expected; };
    // A string prop_files, an empty object and a top-level array each give one message and add no
    // tool, while the scan still returns true. The empty object is reported as unparsable, not as
    // lacking prop_files.
    const Case cases[] = {
        {"prop_files a string", R"({"prop_files": "a/props.json"})",
         "ToolsScanner: the props file '" + index
             + "' either does not contain a prop_files property or that property is not an array. No tools from "
               "this file will be added to the database."},
        {"empty object", "{}",
         "ToolsScanner: cannot parse props file '" + index
             + "' - no error occurred, tool/configurator not added to database"},
        {"array", R"(["a/props.json"])",
         "ToolsScanner: props file '" + index
             + "' contains a JSON array and not a JSON object, tool/configurator not added to database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // The index is rewritten for each case, and a/props.json is never read while an index is
        // present.
        kvtest::writeFile(index, c.body);
        EXPECT_TRUE(scan(2, external));
        EXPECT_EQ(messages(), QStringList{c.expected});
        // The fixture's database is shared across cases, so a count of zero shows that no case
        // added anything.
        EXPECT_EQ(db->toolCount(), 0);
    }
}

TEST_F(ToolsScannerTest, RefusesADirectoryOthersMayWrite)
{
    writeTool("good", R"({"core": {"id": "g", "name": "good", "version": "1"}})");
    // Mode 0777 lets other users write the tools folder, so the whole scan is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(toolsDir).constData(), 0777), 0);
    EXPECT_FALSE(scan(0));
    ::chmod(QFile::encodeName(toolsDir).constData(), 0755);
    // Nothing from the refused folder reaches the database.
    EXPECT_EQ(db->toolCount(), 0);
    ASSERT_EQ(errors.size(), 1);
    // One error names the refused folder.
    EXPECT_TRUE(errors.first().message().startsWith("ToolsScanner: tools directory '" + toolsDir + "' is not trusted"));
    // The same scanner, run again once the mode is back to 0755, accepts the folder, so a refusal
    // is not remembered.
    EXPECT_TRUE(scan(0));
    EXPECT_EQ(db->toolCount(), 1);
}

TEST_F(ToolsScannerTest, RefusesAToolThatOthersMayChange)
{
    // A tool with one program whose exe is bin/run inside the tool folder.
    const QByteArray props = R"({"core": {"id": "t", "name": "tool", "version": "1"}, "opt": {"programs": [
        {"id": "p", "display-name": "P", "type": "none", "short-name": "p", "exe": "bin/run"}]}})";
    const QString folder = toolsDir + "/t";
    const QString bin = folder + "/bin";
    const QString exe = bin + "/run";
    // ASSERT inside the lambda returns only from the lambda, which gtest allows because it returns
    // void.
    auto mode = [](const QString &path, mode_t bits) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), bits), 0) << path.toStdString();
    };
    struct Case
    {
        const char *name;
        std::function<void()> spoil;
        QString refused; // the path named in the refusal; empty: the tool is accepted
    };
    // A tool folder that the group or others may write refuses the folder. A program that others
    // may write, or one in a folder others may write, refuses the program. This holds even when
    // the program's folder is reached through a link.
    const Case cases[] = {
        {"folders and program kept to the user", [] {}, QString()},
        {"tool folder writable by others", [&] { mode(folder, 0757); }, "directory '" + folder + "'"},
        {"tool folder writable by the group", [&] { mode(folder, 0775); }, "directory '" + folder + "'"},
        {"program writable by others", [&] { mode(exe, 0757); }, "program '" + exe + "'"},
        {"program folder writable by others", [&] { mode(bin, 0777); }, "program '" + exe + "'"},
        {"program folder a link to a folder others may write",
         [&] {
             // The program moves to an open folder and bin becomes a link to it, so the check has
             // to follow the link to see the open folder.
             const QString open = toolsDir + "/open";
             QDir().mkpath(open);
             ASSERT_TRUE(QFile::rename(exe, open + "/run"));
             ASSERT_TRUE(QDir(bin).removeRecursively());
             ASSERT_TRUE(QFile::link(open, bin));
             mode(open, 0777);
         },
         "program '" + exe + "'"},
        {"program of another user",
         [&] {
             // When the test runs as root, the program is given to another user id; otherwise the
             // case sets the others-write bit, which is refused the same way.
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown(QFile::encodeName(exe).constData(), 65534, 65534), 0);
             else
                 mode(exe, 0757); // only root can give a file away
         },
         "program '" + exe + "'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the tool and sets every mode explicitly, so the process umask cannot
        // change the starting modes.
        QDir(toolsDir).removeRecursively();
        QDir().mkpath(bin);
        writeTool("t", props);
        kvtest::writeFile(exe, "#!/bin/sh\n");
        mode(folder, 0755);
        mode(bin, 0755);
        mode(exe, 0755);
        // Only the case's spoil step differs from the accepted layout.
        c.spoil();
        errors.clear();
        // A fresh database and scanner for each case.
        db = std::make_shared<ToolDb>();
        ToolsScanner caseScanner(logger, errors, db);
        // The scan succeeds only when nothing is refused.
        EXPECT_EQ(caseScanner.scan(QDir(toolsDir), ToolSource(), true, ToolsScanner::BaseToolsMode),
                  c.refused.isEmpty());
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << messages().join('\n').toStdString();
            // The accepted tool keeps its one program.
            ASSERT_NE(db->findToolById("t"), nullptr);
            EXPECT_EQ(db->findToolById("t")->programs().size(), 1);
            continue;
        }
        // A refusal skips the whole tool, not only the program.
        EXPECT_EQ(db->toolCount(), 0);
        // Exactly one error is reported, and it names the refused path.
        ASSERT_EQ(errors.size(), 1) << messages().join('\n').toStdString();
        const QString prefix = "ToolsScanner: the tool " + c.refused + " is not trusted and the tool has been skipped: ";
        EXPECT_TRUE(errors.first().message().startsWith(prefix)) << errors.first().message().toStdString();
        // The refusal also reaches the log.
        EXPECT_TRUE(logText().contains(prefix));
    }
    QDir(toolsDir).removeRecursively();
}
