// The query layer's template engine: no expressions, no makefile variables, sources as written,
// a looser file list, and the same refused destinations.
#include "tests/bsp/templatetestsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::TemplateJson;

namespace {

// %1 is the list file's name and %2 is the destination as it was written.
const char kLeaves[] = "Invalid filelist entry in %1. Destination '%2' leaves the BSP folder.";

TEST(QueryTemplateFileList, TableOfFileLists)
{
    // Each case reads the named list files from the "filelists" fixture folder with the query
    // engine, which takes no expression context.
    const QDir folder = templateFolder(QStringLiteral("filelists"));
    struct Case
    {
        const char *what;
        QStringList names;
        QString expected; // describe() of the map, or the message
    };
    // The same message serves a destination repeated across two files and two sources for one
    // destination within a single file.
    const QString twoSources = QStringLiteral("Destination a.c appeared multiple times with different sources.");
    // The query engine keeps sources unprefixed and drops a third part. "C:/templates/a.c:a.c"
    // splits at its first colon into source "C" and destination "/templates/a.c", which is
    // absolute and therefore refused. Expression text is neither evaluated nor checked, so
    // "`${out}`" passes as a destination.
    const Case cases[] = {
        {"no names", {}, ""},
        {"comments", {"comments.txt"}, "a.c=src/a.c\nb.c=src/b#c.c"},
        {"the same entry in two files", {"repeated_line.txt", "same_entry.txt"}, "a.c=src/a.c"},
        {"a repeated destination with another source", {"repeated_line.txt", "other_source.txt"}, twoSources},
        {"two source texts for one file", {"two_texts.txt"}, twoSources},
        {"three parts: the third dropped", {"three_parts.txt"}, "a.c=src/a.c"},
        {"no colon", {"no_colon.txt"},
         "Invalid filelist entry in no_colon.txt. Line 'src/a.c' was evaluated to 'src/a.c' which has multiple colons."},
        {"a drive letter makes the path the destination", {"drive_letter.txt"},
         QString(kLeaves).arg("drive_letter.txt", "/templates/a.c")},
        {"expressions kept as text", {"expression.txt"}, "`${name}`.c=src/`${name}`.c"},
        {"leading and trailing colon", {"edge_colons.txt"}, "=src/e.c\ntop.txt="},
        {"blanks around the colon stay", {"blanks.txt"}, " a.c=src/a.c "},
        {"no final line feed", {"no_final_lf.txt"}, "a.c=src/a.c\nb.c=src/b.c"},
        {"a file that cannot be opened", {"absent.txt"}, "Cannot open file " + folder.absolutePath() + "/absent.txt."},
        {"../x", {"dest_parent.txt"}, QString(kLeaves).arg("dest_parent.txt", "../x")},
        {"/etc/x", {"dest_absolute.txt"}, QString(kLeaves).arg("dest_absolute.txt", "/etc/x")},
        {"a/../../x", {"dest_climb.txt"}, QString(kLeaves).arg("dest_climb.txt", "a/../../x")},
        {"an expression is no parameter here", {"dest_parameter.txt"}, "`${out}`=src/a.c"},
        {"a/../b stays inside", {"dest_inside.txt"}, "a/../b=src/a.c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        // The text is assigned inside the lambda, so it is only set when readFileList returns
        // normally.
        const QString thrown = thrownText([&] { text = describe(TemplateJson::readFileList(folder, c.names)); });
        // thrownText yields "no exception" when nothing was thrown; in that case the described map
        // is compared instead of the message.
        EXPECT_EQ(thrown == QLatin1String("no exception") ? text : thrown, c.expected);
    }
}

TEST(QueryTemplateJson, BoardFixtureWithoutMakefileVariables)
{
    const QueryTemplate board(templateFolder(QStringLiteral("board")).filePath(QStringLiteral("props.json")));
    // The expected text shows the tree under root with each node's lists, followed by the deps,
    // components and defines groups; none of it carries makefile variables.
    EXPECT_EQ(describeTemplate(board),
              "root=family{alpha:core{m0:[files=common.txt,alpha.txt;filesInit=init.txt;deps=base,missing,alpha;"
              "components=usb,absent,display;defines=debug],m4:[files=common.txt;deps=base;"
              "components=display]},beta:[files=math.txt],gamma:core{}}"
              " deps:alpha=deps/alpha-extras.zelx deps:base=deps/core-lib.zelx,deps/hal.zelx"
              " components:display=Display driver(LCD\"LCD\")|Touch(TOUCH\"Touch\")"
              " components:usb=USB stack/Device or host!(USB_DEVICE\"Device\"*,USB_HOST\"Host\")"
              " defines:debug=Debug level(DEBUG_LEVEL=2,DEBUG_LEVEL=0\"Off\"*)");

    // Instantiating with family alpha and core m0 merges the lists of that branch. The file
    // entries keep their expressions unevaluated.
    const TemplateJson::InstantiatedTemplate result = board.instantiate({{"family", "alpha"}, {"core", "m0"}});
    EXPECT_EQ(describe(result.files), "source/board.c=src/`${family}`_`${core}`.c\nsource/main.c=src/main.c\n"
                                      "source/startup.s=src/startup_`${toUpper(core)}`.s");
    EXPECT_EQ(describe(result.filesInit), "README.md=init/readme.md");
    // The deps names "base,missing,alpha" give base's two files and then alpha's one; "missing"
    // contributes nothing.
    EXPECT_EQ(result.deps.join(','), "deps/core-lib.zelx,deps/hal.zelx,deps/alpha-extras.zelx");
    // The group "absent" is missing and adds nothing.
    EXPECT_EQ(describeSets(result.components), "USB stack/Device or host!(USB_DEVICE\"Device\"*,USB_HOST\"Host\")"
                                               "|Display driver(LCD\"LCD\")|Touch(TOUCH\"Touch\")");
    // Option file lists are also kept as written, including nested backtick quoting.
    EXPECT_EQ(describe(result.components.at(0).options.at(0).files), "source/usb_`${\"device\"}`.c=usb/device.c");
    EXPECT_EQ(describe(result.components.at(1).options.at(0).files), "source/lcd.c=src/lcd_`${\"`\"}`${core}`.c");
    EXPECT_EQ(describeSets(result.defines), "Debug level(DEBUG_LEVEL=2,DEBUG_LEVEL=0\"Off\"*)");

    // Leaving out a parameter that the tree branches on raises an error. "ALPHA" is refused while
    // "alpha" matches, so here values match by exact case.
    EXPECT_EQ(thrownText([&] { board.instantiate({{"family", "alpha"}}); }), "Device did not contain parameter core");
    EXPECT_EQ(thrownText([&] { board.instantiate({{"family", "ALPHA"}}); }),
              "Templates did not address value ALPHA for parameter family");
}

// Each document is written into a temporary folder beside the list files, and loadDescribed
// returns either its description or the thrown text.
TEST(QueryTemplateJson, TableOfDocuments)
{
    struct Case
    {
        const char *what;
        QByteArray document;
        QString expected;
    };
    // Makefile variables outside TemplateData are ignored even when they have the wrong type.
    // Beside udd_key, makefile_vars is read as a child node and must be an object. The messages
    // name the JSON key that failed.
    const Case cases[] = {
        {"makefile variables ignored, also malformed", R"({"opt": {"props": {"TemplateData": {"makefile_vars": 5,
             "files": "f"}, "makefile_var_sets": 5}}})", "root=[files=f]"},
        {"makefile_vars beside udd_key is a child", R"({"TemplateData": {"udd_key": "k", "makefile_vars": ["a"]}})",
         "makefile_vars: expected object but found array"},
        {"an array document", "[1]", "Expected JSON object."},
        {"opt a string", R"({"opt": "x"})", "opt: expected object but found string"},
        {"no TemplateData", R"({"dependency_sets": {}})", "Template JSON did not contain TemplateData section"},
        {"a component option without display", R"({"TemplateData": {}, "component_sets": {"g": [{"display": "G",
             "options": [{"name": "N"}]}]}})", "display: expected string but found undefined"},
        {"an option file list with an expression loads as text", R"({"TemplateData": {}, "define_sets": {"g": [
             {"display": "G", "options": [{"define": "X", "value": "1", "files": "list.txt"}]}]}})",
         "root=[] defines:g=G(X=1)"},
        {"an option file list leaving the folder", R"({"TemplateData": {}, "define_sets": {"g": [
             {"display": "G", "options": [{"define": "X", "value": "1", "files": "escape.txt"}]}]}})",
         QString(kLeaves).arg("escape.txt", "../x")},
    };
    // ASSERT stops the test here, since no case can run without the folder.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // list.txt holds an expression in its source, which loads as text. escape.txt has the
    // destination "../x", which is refused while loading even though it sits in an option.
    const QHash<QString, QByteArray> lists = {{"list.txt", "src/`${family}`.c:x.c\n"}, {"escape.txt", "a.c:../x\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadDescribed<QueryTemplate>(temp.path(), c.document, lists), c.expected);
    }
}

TEST(QueryTemplateJson, OptionFilesStayAsWritten)
{
    const QueryTemplate escape(templateFolder(QStringLiteral("escape")).filePath(QStringLiteral("props.json")));
    // With "kind" set to "option", the branch whose component option carries the file list is
    // chosen. "out" is "../x", yet nothing is refused because the expression is never evaluated.
    const auto result = escape.instantiate({{"kind", "option"}, {"out", "../x"}});
    EXPECT_EQ(describe(result.components.at(0).options.at(0).files), "`${\"`\"}`${out}`=src/a.c");
    // The plain branch shows the same behaviour for the template's own files.
    EXPECT_EQ(describe(escape.instantiate({{"kind", "plain"}}).files), "`${out}`=src/a.c");
}

} // namespace
