/*
 * Tests for ToolDb, which keeps one tool per id and answers lookups for tools, programs,
 * documentation and file extensions. When a tool arrives with an id it already holds, the database
 * chooses which one stays from the source kind and the version. Lookups then walk the kept tools
 * in their stored order, and each tool's programs in theirs. The last test fills a database
 * through ToolsScanner from a fixture suite folder, so the scanner's output is checked through
 * these same lookups.
 */
#include "query/api/program.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/tool.h"
#include "query/core/logger.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"
#include "tests/common/kvfixturesuite.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

// Builds a tool whose name defaults to its id and whose folder is /opt/tools/<id>; the only field
// set on the ToolSource is the source kind, which the settling cases vary together with the
// version.
std::shared_ptr<Tool> makeTool(const QString &id, const char *version, int kind, const QString &name = QString())
{
    ToolSource source;
    source.sourceKind = kind;
    return std::make_shared<Tool>(source, id, name.isEmpty() ? id : name, Version(QString::fromUtf8(version)),
                                  QDir("/opt/tools/" + id));
}

// Adds a program with the short name, icon and extensions to the tool.
void addProgram(const std::shared_ptr<Tool> &tool, const QString &shortName, const QString &icon,
                const QStringList &priority = {}, const QStringList &extensions = {})
{
    // The program id is "<tool id>/<short name>", the form the id lookups below compare against.
    Program program(tool, tool->id() + "/" + shortName, shortName, shortName, "none");
    program.setShortName(shortName);
    program.setIcon(icon);
    program.addPriorityExtensions(priority);
    program.addExtensions(extensions);
    tool->addProgram(program);
}

QStringList names(const QList<std::shared_ptr<Tool>> &tools)
{
    QStringList out;
    for (const auto &tool : tools)
        out.append(tool->name());
    return out;
}

QStringList ids(const QList<std::shared_ptr<const Program>> &programs)
{
    QStringList out;
    for (const auto &program : programs)
        out.append(program->id());
    return out;
}

} // namespace

TEST(ToolDb, SettlesWhichToolOfOneIdStays)
{
    struct Added { const char *name; const char *version; int kind; };
    struct Case { const char *title; std::vector<Added> added; QStringList expected; };
    // Each case adds tools with the id "same" in order and names the one that must stay. Equal
    // versions keep the first, since "1.2" and "1.2.0" compare equal. A higher version replaces,
    // and a lower one is dropped. An early access pack beats other kinds whatever the versions,
    // and a later Pack at 9.0 does not displace it. External directories, and two early access
    // packs, compete on version alone.
    const Case cases[] = {
        {"equal versions keep the first", {{"first", "1.2", BaseTools}, {"second", "1.2.0", BaseTools}}, {"first"}},
        {"a higher version replaces", {{"base", "1.2", BaseTools}, {"pack", "1.3", Pack}}, {"pack"}},
        {"a lower version is dropped", {{"base", "2.0", BaseTools}, {"pack", "1.3", Pack}}, {"base"}},
        {"early access wins whatever the version",
         {{"base", "2.0", BaseTools}, {"early", "1.0", EarlyAccessPack}, {"pack", "9.0", Pack}},
         {"early"}},
        {"external directories compete by version", {{"external", "0.5", ExternalDirectory}, {"pack", "0.6", Pack}},
         {"pack"}},
        {"two early access tools compare versions",
         {{"old", "1.0", EarlyAccessPack}, {"new", "1.1", EarlyAccessPack}, {"older", "0.9", EarlyAccessPack}},
         {"new"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh database per case, so tools from one case cannot settle against those of the
        // next.
        ToolDb db;
        for (const Added &added : c.added)
            db.addTool(makeTool("same", added.version, added.kind, added.name));
        EXPECT_EQ(names(db.tools()), c.expected);
        ASSERT_NE(db.findToolById("same"), nullptr);
        EXPECT_EQ(db.findToolById("same"), db.tools().constLast()); // the lookup follows the settled tool
        EXPECT_EQ(db.toolCount(), 1);
    }

    ToolDb db;
    db.addTool(makeTool("a", "1", BaseTools));
    db.addTool(makeTool("b", "1", BaseTools));
    db.addTool(makeTool("a", "2", Pack, "a2"));
    // Replacing "a" removes the old entry and puts the winner at the end, so b now comes first.
    EXPECT_EQ(names(db.tools()), QStringList({"b", "a2"}));
    EXPECT_EQ(db.findToolById("a")->name(), "a2");
    EXPECT_EQ(db.findToolById("b")->name(), "b");
    EXPECT_EQ(db.findToolById("c"), nullptr);
    // A null tool is ignored and leaves the count unchanged.
    db.addTool(nullptr);
    EXPECT_EQ(db.toolCount(), 2);
}

TEST(ToolDb, LooksUpToolsAndProgramsInWalkOrder)
{
    ToolDb db;
    // An empty database answers with null and an empty list rather than failing.
    EXPECT_EQ(db.findToolByName("x"), nullptr);
    EXPECT_TRUE(db.allPrograms().isEmpty());

    const auto first = makeTool("one", "1", BaseTools, "First");
    addProgram(first, "plain", "");
    addProgram(first, "editor", "e.png", {"c"}, {"h"});
    const auto second = makeTool("two", "1", BaseTools, "Second");
    addProgram(second, "plain", "p.png", {}, {"c", ".c"});
    addProgram(second, "both", "b.png", {"c"}, {"c"});
    first->setDocumentation({DocumentationLink("A", "/a", "help")});
    second->setDocumentation({DocumentationLink("A", "/a", "help"), DocumentationLink("B", "/b", "help")});
    db.addTool(first);
    db.addTool(second);

    EXPECT_EQ(db.findToolById("two"), second);
    EXPECT_EQ(db.findToolByName("Second"), second);
    EXPECT_EQ(db.findToolByName("second"), nullptr);
    // Programs are listed tool by tool, in the order the tools were added, and within each tool in
    // the order its programs were added.
    EXPECT_EQ(ids(db.allPrograms()), QStringList({"one/plain", "one/editor", "two/plain", "two/both"}));
    // one/plain has an empty icon and is left out.
    EXPECT_EQ(ids(db.programsWithIcon()), QStringList({"one/editor", "two/plain", "two/both"}));
    // Both tools have a "plain" program; the first tool walked wins, and the match is
    // case-sensitive.
    EXPECT_EQ(db.findProgram("plain")->id(), "one/plain");
    EXPECT_EQ(db.findProgram("Plain"), nullptr);
    EXPECT_EQ(db.programById("two/both")->shortName(), "both");
    EXPECT_EQ(db.programById("Two/both"), nullptr);
    // Documentation from every tool is concatenated, and the repeated "A" link is kept: one link
    // plus two gives three.
    EXPECT_EQ(db.documentation().size(), 3);

    struct Case { const char *extension; QStringList expected; bool priority; };
    // Matches on priority extensions are listed first and matches on plain extensions after them,
    // so two/both appears twice for "c". One leading full stop on the query is removed, and
    // two/plain, which holds both "c" and ".c", is still listed once. The flag reports whether any
    // priority match was found. "C" misses because matching is case-sensitive, and an empty
    // extension finds nothing.
    const Case cases[] = {
        {"c", {"one/editor", "two/both", "two/plain", "two/both"}, true},
        {".c", {"one/editor", "two/both", "two/plain", "two/both"}, true},
        // Only one full stop is removed: ".c" is looked for, as the second program's extension holds it.
        {"..c", {"two/plain"}, false},
        {"h", {"one/editor"}, false},
        {"C", {}, false},
        {"", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        // The flag starts at the opposite of the expected value, which shows the call writes it in
        // every case instead of leaving it untouched.
        bool priority = !c.priority;
        EXPECT_EQ(ids(db.programsForExtension(c.extension, priority)), c.expected);
        EXPECT_EQ(priority, c.priority);
    }
    ToolDb empty;
    bool priority = true;
    // With nothing stored, the flag is cleared to false.
    EXPECT_TRUE(empty.programsForExtension("c", priority).isEmpty());
    EXPECT_FALSE(priority);
}

TEST(ToolDb, FindsTheServerOfTheFixtureSuiteByToolAndProgramName)
{
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    // Adds one more tool to the suite's tools folder; the count of three below includes it.
    ASSERT_TRUE(suite.addTool("second", R"({"core": {"id": "second", "name": "second", "version": "1"}})"));

    Logger logger;
    QueryAPIErrorList errors;
    auto db = std::make_shared<ToolDb>();
    ToolsScanner scanner(logger, errors, db);
    EXPECT_TRUE(scanner.scan(QDir(suite.toolsDir()), ToolSource(), true, ToolsScanner::BaseToolsMode));
    // The streamed message is only built when the expectation fails, so errors.first() is never
    // reached on an empty list.
    EXPECT_TRUE(errors.isEmpty()) << errors.first().message().toStdString();
    EXPECT_EQ(db->toolCount(), 3);

    const auto tool = db->findToolByName("tarnhold-server");
    ASSERT_NE(tool, nullptr);
    const auto program = tool->findProgram("tarnhold-server");
    ASSERT_NE(program, nullptr);
    // The program's exe is stored relative to its tool, so resolving it against the tool folder
    // must give the suite's server executable.
    EXPECT_EQ(tool->directory().absoluteFilePath(program->exe()), suite.serverExecutable());
    // The id lookup returns the same program object as the tool's short-name lookup, so here the
    // id equals the short name.
    EXPECT_EQ(db->programById("tarnhold-server"), program);
    EXPECT_TRUE(QFileInfo(suite.serverExecutable()).isExecutable());
}
