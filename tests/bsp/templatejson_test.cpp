// The configurator's template document: where the template properties sit, the data nodes, the
// named sets, and the message of every malformed part.
#include "tests/bsp/templatetestsupport.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;

namespace {

// This is the shape of every type-mismatch message: the member key or set name, then the expected
// and the found type. Missing members are reported as "undefined" and numbers as "double".
const char kType[] = "%1: expected %2 but found %3";

// Builds the expected mismatch message, so table rows read as context, expected, found.
QString typeMessage(const char *context, const char *expected, const char *found)
{
    return QString(kType).arg(context, expected, found);
}

// loadDescribed writes each document into its own numbered folder. The result is compared with
// either the describeTemplate text or the thrown message.
TEST(TemplateJsonDocument, TableOfDocuments)
{
    struct Case
    {
        const char *what;
        QByteArray document;
        QString expected; // describeTemplate, or the message
    };
    // Both skeletons have a single group "g" holding one set named G, with %1 filled in by
    // QString::arg to give the option list under test.
    const QByteArray component = R"("component_sets": {"g": [{"display": "G", "options": [%1]}]})";
    const QByteArray define = R"("define_sets": {"g": [{"display": "G", "options": [%1]}]})";
    // Prefixes an empty TemplateData, which loads as an empty leaf, so only the named-set members
    // differ between cases.
    const auto withTree = [](const QByteArray &rest) { return R"({"TemplateData": {}, )" + rest + "}"; };
    // Where TemplateData is read from: when opt.props exists, TemplateData is taken from there
    // even if the top level has one, as the "no TemplateData" row shows. A single string counts as
    // a one-element list, and unknown leaf members such as "other" are ignored. Under udd_key
    // every other member, even "files", must be an object child. Component options need name and
    // display, while define options need value and may omit display.
    const Case cases[] = {
        {"TemplateData at the top level", R"({"TemplateData": {"files": "a.txt"}})", "root=[files=a.txt]"},
        {"under opt then props", R"({"TemplateData": 1, "opt": {"props": {"TemplateData": {"files": "a.txt"}}}})",
         "root=[files=a.txt]"},
        {"opt without props: the top level", R"({"opt": {"x": 1}, "TemplateData": {"deps": ["d"]}})", "root=[deps=d]"},
        {"opt a string", R"({"opt": "x", "TemplateData": {}})", typeMessage("opt", "object", "string")},
        {"props a number", R"({"opt": {"props": 1}})", typeMessage("props", "object", "double")},
        {"an array document", "[]", "Expected JSON object."},
        {"no TemplateData", R"({"opt": {"props": {}}, "TemplateData": {}})",
         "Template JSON did not contain TemplateData section"},
        {"TemplateData an array", R"({"TemplateData": []})", typeMessage("TemplateData", "object", "array")},
        {"TemplateData empty: a leaf with no lists", R"({"TemplateData": {}})", "root=[]"},
        {"every leaf list, one string each", R"({"TemplateData": {"files": "f", "files_init": "i", "deps": "d",
             "makefile_vars": "m", "components": "c", "defines": "x", "other": 5}})",
         "root=[files=f;filesInit=i;deps=d;makefileVars=m;components=c;defines=x]"},
        {"files a number", R"({"TemplateData": {"files": 5}})", typeMessage("files", "array", "double")},
        {"files an array with a number", R"({"TemplateData": {"files": ["a", 5]}})",
         typeMessage("files", "string", "double")},
        {"a branch: every other member a child", R"({"TemplateData": {"udd_key": "k", "b": {"files": "b"},
             "a": {"udd_key": "j"}}})", "root=k{a:j{},b:[files=b]}"},
        {"files beside udd_key is a child", R"({"TemplateData": {"udd_key": "k", "files": ["a"]}})",
         typeMessage("files", "object", "array")},
        {"a branch member a string", R"({"TemplateData": {"udd_key": "k", "v": "x"}})",
         typeMessage("v", "object", "string")},
        {"udd_key a number", R"({"TemplateData": {"udd_key": 1}})", typeMessage("udd_key", "string", "double")},
        {"dependency sets", withTree(R"("dependency_sets": {"a": "x", "b": ["y", "z"]})"),
         "root=[] deps:a=x deps:b=y,z"},
        {"dependency_sets an array", withTree(R"("dependency_sets": [])"),
         typeMessage("dependency_sets", "object", "array")},
        {"repeated variable names: the later value", withTree(R"("makefile_var_sets": {"s": [{"name": "A",
             "value": "1"}, {"name": "B", "value": "2"}, {"name": "A", "value": "3"}]})"),
         "root=[] vars:s=A=3,B=2"},
        {"a variable set an object", withTree(R"("makefile_var_sets": {"s": {}})"), typeMessage("s", "array", "object")},
        {"a variable a string", withTree(R"("makefile_var_sets": {"s": ["A"]})"), typeMessage("s", "object", "string")},
        {"a variable without value", withTree(R"("makefile_var_sets": {"s": [{"name": "A"}]})"),
         typeMessage("value", "string", "undefined")},
        {"a variable without name", withTree(R"("makefile_var_sets": {"s": [{"value": "A"}]})"),
         typeMessage("name", "string", "undefined")},
        {"a component set", withTree(QString(component).arg(R"({"name": "N", "display": "D", "default": true})").toUtf8()),
         "root=[] components:g=G(N\"D\"*)"},
        {"sets in document order with description and required",
         withTree(R"("component_sets": {"g": [{"display": "B", "description": "d", "required": true, "options": []},
             {"display": "A", "options": []}]})"), "root=[] components:g=B/d!()|A()"},
        {"a component option without display",
         withTree(QString(component).arg(R"({"name": "N"})").toUtf8()), typeMessage("display", "string", "undefined")},
        {"a component option without name",
         withTree(QString(component).arg(R"({"display": "D"})").toUtf8()), typeMessage("name", "string", "undefined")},
        {"a define option without display", withTree(QString(define).arg(R"({"define": "X", "value": "1"})").toUtf8()),
         "root=[] defines:g=G(X=1)"},
        {"a define option without value", withTree(QString(define).arg(R"({"define": "X"})").toUtf8()),
         typeMessage("value", "string", "undefined")},
        {"default a string", withTree(QString(define).arg(R"({"define": "X", "value": "1", "default": "y"})").toUtf8()),
         typeMessage("default", "bool", "string")},
        {"an option a string", withTree(QString(component).arg(R"("N")").toUtf8()), typeMessage("g", "object", "string")},
        {"a set without options", withTree(R"("component_sets": {"g": [{"display": "G"}]})"),
         typeMessage("options", "array", "undefined")},
        {"a set without display", withTree(R"("define_sets": {"g": [{"options": []}]})"),
         typeMessage("display", "string", "undefined")},
        {"a group an object", withTree(R"("define_sets": {"g": {}})"), typeMessage("g", "array", "object")},
        {"a set a number", withTree(R"("define_sets": {"g": [1]})"), typeMessage("g", "object", "double")},
    };
    // One temporary parent serves every case; loadDescribed's counter gives each case its own
    // subfolder.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadDescribed<ConfigTemplate>(temp.path(), c.document), c.expected);
    }
}

TEST(TemplateJsonDocument, UnreadableFiles)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString absent = temp.filePath(QStringLiteral("absent/props.json"));
    // The constructor throws; the braces build a temporary only so the call has something to
    // construct.
    EXPECT_EQ(thrownText([&] { ConfigTemplate{absent}; }), QStringLiteral("Cannot open file %1.").arg(absent));

    // An empty file fails at line 1, column 1; an error behind a line feed counts lines.
    QJsonParseError error;
    // Qt's own message for empty input is taken as the expected text, so the test does not depend
    // on Qt's wording.
    QJsonDocument::fromJson(QByteArray(), &error);
    const QString empty = loadDescribed<ConfigTemplate>(temp.path(), QByteArray());
    // Parse failures are reported as "path:line:column: " followed by the parser's message.
    EXPECT_TRUE(empty.endsWith(QStringLiteral("/props.json:1:1: ") + error.errorString())) << empty.toStdString();
    // The missing colon sits after the line feed, so the line count must reach 2.
    const QString second = loadDescribed<ConfigTemplate>(temp.path(), "{\n\"a\" 1}");
    EXPECT_TRUE(second.contains(QStringLiteral("/props.json:2:"))) << second.toStdString();
}

TEST(TemplateJsonDocument, OptionFileListsAreReadAtLoad)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // One component option whose files member names list.txt, so the list is read while the
    // document loads.
    const QByteArray document = R"({"TemplateData": {}, "component_sets": {"g": [{"display": "G", "options": [
        {"name": "N", "display": "D", "files": "list.txt"}]}]}})";

    // Expressions are evaluated without parameters and functions; one that names either fails
    // the load.
    EXPECT_EQ(loadDescribed<ConfigTemplate>(temp.path(), document, {{"list.txt", "src/`${\"n\"}`.c:`${1+1}`.c\n"}}),
              "root=[] components:g=G(N\"D\")");
    EXPECT_EQ(loadDescribed<ConfigTemplate>(temp.path(), document, {{"list.txt", "src/`${toUpper(\"n\")}`.c:x.c\n"}}),
              "Unsupported function \"toUpper\"");
    // The usb option's list in the board fixture is already resolved at load, with sources made
    // absolute against the template folder.
    ConfigTemplate board(templateFolder(QStringLiteral("board")).filePath(QStringLiteral("props.json")));
    const QString folder = templateFolder(QStringLiteral("board")).absolutePath();
    EXPECT_EQ(describe(board.componentSets.value(QStringLiteral("usb")).at(0).options.at(0).files),
              QStringLiteral("source/usb_device.c=%1/usb/device.c").arg(folder));
    EXPECT_EQ(loadDescribed<ConfigTemplate>(temp.path(), document, {{"list.txt", "src/`${family}`.c:x.c\n"}}),
              "Undefined identifier \"family\"");
    // The rule that a destination must stay inside the folder also applies to option lists read at
    // load.
    EXPECT_EQ(loadDescribed<ConfigTemplate>(temp.path(), document, {{"list.txt", "src/a.c:../x.c\n"}}),
              "Invalid filelist entry in list.txt. Destination '../x.c' leaves the BSP folder.");
    // The message contains the numbered subfolder, which depends on how many loads ran before, so
    // only its start and end are checked.
    const QString missing = loadDescribed<ConfigTemplate>(temp.path(), document, {});
    EXPECT_TRUE(missing.startsWith(QStringLiteral("Cannot open file ") + temp.path()) && missing.endsWith("/list.txt."))
        << missing.toStdString();
}

TEST(TemplateJsonDocument, BoardFixtureLoadsWholly)
{
    const ConfigTemplate board(templateFolder(QStringLiteral("board")).filePath(QStringLiteral("props.json")));
    // dir is the folder that holds props.json.
    EXPECT_EQ(board.dir.absolutePath(), templateFolder(QStringLiteral("board")).absolutePath());
    // alpha is itself a core branch, beta a leaf and gamma an empty branch. Leaves keep set names
    // such as "missing" and "absent" even though no set has them. vars:base sets CORE=generic,
    // which alpha's CORE=cortex overrides in the first instantiation test.
    EXPECT_EQ(describeTemplate(board),
              "root=family{alpha:core{m0:[files=common.txt,alpha.txt;filesInit=init.txt;deps=base,missing,alpha;"
              "makefileVars=base,alpha;components=usb,absent,display;defines=debug],m4:[files=common.txt;deps=base;"
              "components=display]},beta:[files=math.txt],gamma:core{}}"
              " deps:alpha=deps/alpha-extras.zelx deps:base=deps/core-lib.zelx,deps/hal.zelx"
              " components:display=Display driver(LCD\"LCD\")|Touch(TOUCH\"Touch\")"
              " components:usb=USB stack/Device or host!(USB_DEVICE\"Device\"*,USB_HOST\"Host\")"
              " defines:debug=Debug level(DEBUG_LEVEL=2,DEBUG_LEVEL=0\"Off\"*)"
              " vars:alpha=CORE=cortex vars:base=CORE=generic,HEAP=0x400");
}

} // namespace
