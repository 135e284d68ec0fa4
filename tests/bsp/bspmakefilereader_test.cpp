// The makefile reader: lines, line break and assignments of "bsp.mk", its checks, the DEVICE
// normalisation of a load, and the load for editing.
#include "tests/bsp/bsptestsupport.h"
#include "toolkit/bsp/kvbspmakefiletext.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using namespace tessaly::zel::zelqueryapi;
using velden::config_toolkit::scanMakefileAssignments;

namespace {

// %1 is filled with the variable's name.
const char kNotAdditive[] = "The BSP makefile had multiple values for %1 that were not additive";
const char kUnbalanced[] = "The BSP makefile did not have a matching number of if/endif statements";
const char kNoMpnList[] = "The BSP makefile must either contain MPN_LIST or have only one value for DEVICE";

TEST(MakefileReader, TableOfMakefiles)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool ok;
        QString error;        // the one message, when not ok
        QString assignments;  // as describeAssignments gives them
        int lineCount;
        QString lineBreak;
    };
    // Assignments are listed sorted by name, with @line and then c when inside a conditional. A
    // blank right after the operator shows as an empty value, as ":= M1" gives "||M1", but ?=
    // takes that blank into its operator. Only unindented NAME:=, +=, ?= and " ::=" lines count.
    // "C :=", "=" and "!=" lines do not. A failing file still records its assignments. An endif
    // before any if is balanced by a later if, and lines between them are not conditional. A lone
    // CR neither ends a line nor sets the line break, and an empty file has no lines and no break.
    const Case cases[] = {
        {"plain assignments", "A:=x y\nB+=z\n", true, {}, "A@0:=|x|y;B@1+=|z", 2, "\n"},
        {":= then +=", "A:=x\nA+=y\n", true, {}, "A@0:=|x;A@1+=|y", 2, "\n"},
        {"+= then :=", "A+=x\nA:=y\n", false, QString(kNotAdditive).arg("A"), "A@0+=|x;A@1:=|y", 2, "\n"},
        {"two := in the branches of ifeq", "ifeq ($(X),1)\nA:=x\nelse\nA:=y\nendif\n", true, {},
         "A@1c:=|x;A@3c:=|y", 5, "\n"},
        {"endif before ifeq balances", "endif\nA:=x\nA+=y\nifeq (a,b)\n", true, {}, "A@1:=|x;A@2+=|y", 4, "\n"},
        {"endif before ifeq: := twice outside", "endif\nA:=x\nA:=y\nifdef B\n", false, QString(kNotAdditive).arg("A"),
         "A@1:=|x;A@2:=|y", 4, "\n"},
        {"unbalanced", "ifneq (a,b)\nA:=x\n", false, kUnbalanced, "A@1c:=|x", 2, "\n"},
        {"no assignments: indented, =, blank before :=, !=", "  A:=x\nB=y\nC :=z\nD!=w\n# A:=q\n", true, {}, "", 5,
         "\n"},
        {"::= after a blank", "A ::= x\n", true, {}, "A@0 ::=||x", 1, "\n"},
        {"?= takes the blank after it", "A?= x y \n", true, {}, "A@0?= |x|y|", 1, "\n"},
        {"nothing after the operator", "A:=\n", true, {}, "A@0:=|", 1, "\n"},
        {"comment words and a backslash stay", "A:=x # c \\\nB:=y\n", true, {}, "A@0:=|x|#|c|\\;B@1:=|y", 2, "\n"},
        {"DEVICE and MPN_LIST forms", "DEVICE:= M1\nMPN_LIST:=M1 M2\nADDITIONAL_DEVICES+=M2\n", true, {},
         "ADDITIONAL_DEVICES@2+=|M2;DEVICE@0:=||M1;MPN_LIST@1:=|M1|M2", 3, "\n"},
        {"CR LF", "A:=x\r\nB:=y\r\n", true, {}, "A@0:=|x;B@1:=|y", 2, "\r\n"},
        {"no final line break", "A:=x\nB:=y", true, {}, "A@0:=|x;B@1:=|y", 2, "\n"},
        {"one line, no line break at all", "A:=x", true, {}, "A@0:=|x", 1, ""},
        {"Latin-1 byte", "A:=caf\xe9\n", true, {}, QString::fromUtf8("A@0:=|caf\xc3\xa9"), 1, "\n"},
        {"byte-order mark", "\xef\xbb\xbf" "A:=x\n", true, {}, "A@0:=|x", 1, "\n"},
        // The UTF-8 of U+00C5 holds the byte 0x85, a line break when read as Latin-1.
        {"UTF-8 text before the first line feed", "A:=\xc3\x85\r\nB:=y\n", true, {},
         QString::fromUtf8("A@0:=|\xc3\x85;B@1:=|y"), 2, "\r\n"},
        {"carriage return alone ends no line", "# a\rb\nA:=x\n", true, {}, "A@1:=|x", 2, "\n"},
        // A value with a character the expression's "." may refuse goes through the expression.
        {"form feed in a value, then the same name", "AB_1:=x\x0cy\nAB_1+=z\nC?= w\x0c\n", true, {},
         "AB_1@0:=|x|y;AB_1@1+=|z;C@2?= |w|", 3, "\n"},
        {"empty file", "", true, {}, "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString folder = writeBsp(temp.path(), "R", c.bytes);
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        model.bspDir = QDir(folder);
        model.bspName = QStringLiteral("R");
        // false is the argument the edits tests' Loaded helper uses as well. A failure yields
        // exactly one message.
        EXPECT_EQ(model.readMakefile(false), c.ok);
        EXPECT_EQ(texts(errors), c.ok ? QStringList() : QStringList{c.error});
        EXPECT_EQ(describeAssignments(model), c.assignments);
        EXPECT_EQ(model.makefileLines.size(), c.lineCount);
        EXPECT_EQ(model.makefileLineBreak, c.lineBreak);
        EXPECT_EQ(readBytes(folder + "/bsp.mk"), c.bytes) << "reading never writes";
    }
}

TEST(MakefileReader, DeviceNormalisationOnLoad)
{
    struct Case
    {
        const char *name;
        QByteArray before;
        bool ok;
        QString error;
        QByteArray after;
        QList<QString> mpns;
    };
    // With MPN_LIST, DEVICE becomes its first entry and ADDITIONAL_DEVICES the rest, added at the
    // end if absent. A DEVICE assigned in both branches gets M1 in the first branch and nothing in
    // the second. Without MPN_LIST, DEVICE needs a single value; a blank after := or two branches
    // count as more, so the load fails and the file is left alone. MPN_LIST alone adds DEVICE,
    // plus ADDITIONAL_DEVICES only when there is more than one MPN.
    const Case cases[] = {
        {"one DEVICE value stays", "DEVICE:=M1\nMPN_LIST:=M1 M2\n", true, {}, "DEVICE:=M1\nMPN_LIST:=M1 M2\n",
         {"M1", "M2"}},
        {"blank after := with MPN_LIST", "DEVICE:= M1\nMPN_LIST:=M1 M2\n", true, {},
         "DEVICE:=M1\nMPN_LIST:=M1 M2\nADDITIONAL_DEVICES:=M2\n", {"M1", "M2"}},
        {"blank after := without MPN_LIST", "DEVICE:= M1\n", false, kNoMpnList, "DEVICE:= M1\n", {}},
        {"two DEVICE values, CR LF kept", "DEVICE:=A B\r\nMPN_LIST:=M1 M2 M3\r\nADDITIONAL_DEVICES:=X\r\n", true, {},
         "DEVICE:=M1\r\nMPN_LIST:=M1 M2 M3\r\nADDITIONAL_DEVICES:=M2 M3\r\n", {"M1", "M2", "M3"}},
        {"DEVICE in both branches with MPN_LIST",
         "ifeq ($(V),1)\nDEVICE:=A\nelse\nDEVICE:=B\nendif\nMPN_LIST:=M1 M2\n", true, {},
         "ifeq ($(V),1)\nDEVICE:=M1\nelse\nDEVICE:=\nendif\nMPN_LIST:=M1 M2\nADDITIONAL_DEVICES:=M2\n", {"M1", "M2"}},
        {"DEVICE in both branches without MPN_LIST", "ifeq ($(V),1)\nDEVICE:=A\nelse\nDEVICE:=B\nendif\n", false,
         kNoMpnList, "ifeq ($(V),1)\nDEVICE:=A\nelse\nDEVICE:=B\nendif\n", {}},
        {"no DEVICE, MPN_LIST only", "MPN_LIST:=M1\n", true, {}, "MPN_LIST:=M1\nDEVICE:=M1\n", {"M1"}},
        {"no line break at all", "MPN_LIST:=M1 M2", true, {}, "MPN_LIST:=M1 M2\nDEVICE:=M1\nADDITIONAL_DEVICES:=M2",
         {"M1", "M2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString folder = writeBsp(temp.path(), "N", c.before);
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        // An empty asset id and commit, with no env, load the package as it is.
        EXPECT_EQ(model.loadBsp(QDir(folder), QString(), QString()), c.ok);
        EXPECT_EQ(texts(errors), c.ok ? QStringList() : QStringList{c.error});
        EXPECT_EQ(readBytes(folder + "/bsp.mk"), c.after);
        // The MPN list is compared only after a successful load.
        if (c.ok)
            EXPECT_EQ(model.mpnList(), c.mpns);
    }
}

TEST(MakefileReader, LoadForEditClearsAHeldPackageFirst)
{
    QTemporaryDir temp;
    const QString first = writeBsp(temp.path(), "ONE", "# one\nDEVICE:=M1\nA:=x\nB:=y\n");
    const QString second = writeBsp(temp.path(), "TWO", "B:=p\nC:=q\n");
    // Both models run the same steps through the base class, so the two load-for-edit paths are
    // held to the same result.
    for (bool query : {false, true}) {
        SCOPED_TRACE(query ? "query layer" : "configurator");
        QueryAPIErrorList errors;
        std::unique_ptr<velden::config_toolkit::KvBspDataModelBase> owner;
        ConfigProbe config(errors);
        QueryProbe queryModel(errors, nullptr);
        velden::config_toolkit::KvBspDataModelBase &model =
            query ? static_cast<velden::config_toolkit::KvBspDataModelBase &>(queryModel) : config;
        ASSERT_TRUE(model.loadBsp(QDir(first), QString(), QString()));
        // The second package replaces the first one, whose makefile has already been read and
        // normalised.
        ASSERT_TRUE(model.loadBspForEdit(second)) << texts(errors).join('\n').toStdString();
        // The edit rewrites the right line of the second makefile.
        EXPECT_TRUE(model.setMakefileVariable(QStringLiteral("C"), {QStringLiteral("r")}));
        EXPECT_EQ(readBytes(second + "/bsp.mk"), "B:=p\nC:=r\n");
        // A exists only in the first makefile, so its absence shows the held data was cleared
        // before the second read.
        EXPECT_EQ(model.makefileValues(QStringLiteral("A")), QList<QString>());
        EXPECT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();
    }
}

TEST(MakefileReader, LoadForEditFailures)
{
    QTemporaryDir temp;
    const QString noProps = writeBsp(temp.path(), "NOPROPS", "A:=x\n", QByteArray());
    // props is a number here, not an object, which gives the two messages expected below.
    const QString noSection = writeBsp(temp.path(), "NOSECTION", "A:=x\n", R"({"core": {}, "opt": {"props": 3}})");
    const QString fine = writeBsp(temp.path(), "FINE", "A:=x\n", R"({"core": {}, "opt": {"props": {"deps_dir": "libs"}}})");
    // The absolute path of noProps' props.json, as the "Cannot open" message names it.
    const QString props = [](const QString &folder) { return QDir(folder).absoluteFilePath("props.json"); }(noProps);

    QueryAPIErrorList errors;
    ConfigProbe config(errors);
    EXPECT_FALSE(config.loadBspForEdit(noProps));
    EXPECT_TRUE(texts(errors).contains(QStringLiteral("Cannot open %1.").arg(props)));
    // A package whose props.json cannot be opened leaves no name and no makefile lines behind.
    EXPECT_TRUE(config.bspName.isEmpty());
    EXPECT_TRUE(config.makefileLines.isEmpty());

    errors.clear();
    EXPECT_FALSE(config.loadBspForEdit(noSection));
    const QString noSectionProps = QDir(noSection).absoluteFilePath("props.json");
    EXPECT_EQ(texts(errors),
              (QStringList{QStringLiteral("File %1 did not have a properly-formatted props section.").arg(noSectionProps),
                           QStringLiteral("%1 is malformed and cannot be edited.").arg(noSectionProps)}));

    // The configurator's model rewrites the dependency section, the query layer's never writes.
    errors.clear();
    const QByteArray before = readBytes(fine + "/props.json");
    QueryProbe query(errors, nullptr);
    ASSERT_TRUE(query.loadBspForEdit(fine));
    // deps_dir from the props section becomes the dependency folder's name.
    EXPECT_EQ(query.depsDirName, QStringLiteral("libs"));
    EXPECT_EQ(readBytes(fine + "/props.json"), before);
    // The configurator's load runs after the query layer's byte check, so that check sees the file
    // as written.
    ASSERT_TRUE(config.loadBspForEdit(fine));
    EXPECT_TRUE(readBytes(fine + "/props.json").contains("\"dependencies\""));
    EXPECT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();

    // A failed name check keeps the new folder.
    EXPECT_FALSE(config.loadBspForEdit(temp.path() + "/plain"));
    // The plain folder was never written, so the load fails, yet bspDir already names it.
    EXPECT_EQ(config.bspDir.dirName(), QStringLiteral("plain"));
}

TEST(MakefileReader, AScanAddsToTheAssignmentsAlreadyRead)
{
    QMap<QString, QList<MakefileAssignment>> variables;
    int depth = 0;
    scanMakefileAssignments({QStringLiteral("A:=x"), QStringLiteral("B:=y")}, 0, variables, depth);
    scanMakefileAssignments({QStringLiteral("ifdef X"), QStringLiteral("A+=z"), QStringLiteral("C:=w"),
                             QStringLiteral("B+=v")},
                            2, variables, depth);
    // ifdef X has no endif, so depth stays at 1 and every later assignment is marked conditional.
    EXPECT_EQ(depth, 1);
    QStringList seen;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        for (const MakefileAssignment &assignment : it.value())
            seen.append(it.key() + QString::number(assignment.line) + (assignment.inConditional ? "c" : "")
                        + assignment.op + assignment.values.join(QLatin1Char('|')));
    }
    // Keys come out in name order and each key's assignments in line order, e.g. B1 before B5c.
    EXPECT_EQ(seen, QStringList({"A0:=x", "A3c+=z", "B1:=y", "B5c+=v", "C4c:=w"}));
}

} // namespace

