// The makefile's variables, the MPN list, the in-memory edits and the write-back of "bsp.mk".
#include "tests/bsp/bsptestsupport.h"
#include "toolkit/core/kvcheckedwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using namespace tessaly::zel::zelqueryapi;

namespace {

/// A loaded model over a package whose makefile holds the bytes (no checks, no normalisation).
struct Loaded
{
    // errors is declared before model, so it already exists when model(errors) binds to it. temp
    // is declared first, so it is destroyed last.
    explicit Loaded(const QByteArray &bytes) : model(errors)
    {
        folder = writeBsp(temp.path(), "E", bytes);
        model.bspDir = QDir(folder);
        model.bspName = QStringLiteral("E");
        model.readMakefile(false);
    }
    // Reads the bytes on disk. This is how the tests tell an edit held in memory from one that was
    // written.
    QByteArray file() const { return readBytes(folder + "/bsp.mk"); }

    QTemporaryDir temp;
    QString folder;
    QueryAPIErrorList errors;
    ConfigProbe model;
};

TEST(MakefileVariables, ValuesAndMpnList)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString variable;
        QList<QString> values; // makefileValues of the variable
        QList<QString> mpns;
        QString device;
    };
    // For "X:= a  b" the blanks leave empty values, which makefileValues drops. A non-empty
    // MPN_LIST is the MPN list. An empty one falls back to DEVICE followed by ADDITIONAL_DEVICES,
    // e.g. D, A, B. For "DEVICE:= D" the value D is still listed, yet device() and the MPN list
    // come out empty.
    const Case cases[] = {
        {"empty first and third values dropped", "X:= a  b\n", "X", {"a", "b"}, {}, ""},
        {"no such variable", "X:=a\n", "Y", {}, {}, ""},
        {"conditional assignments count, in line order", "ifdef Q\nX:=a\nelse\nX:=b\nendif\nX+=c\n", "X",
         {"a", "b", "c"}, {}, ""},
        {"MPN_LIST wins", "MPN_LIST:=M1 M2\nDEVICE:=D\nADDITIONAL_DEVICES:=A\n", "MPN_LIST", {"M1", "M2"},
         {"M1", "M2"}, "D"},
        {"empty MPN_LIST falls back to DEVICE and ADDITIONAL_DEVICES", "MPN_LIST:=\nDEVICE:=D\nADDITIONAL_DEVICES:=A B\n",
         "ADDITIONAL_DEVICES", {"A", "B"}, {"D", "A", "B"}, "D"},
        {"blank after DEVICE's := gives no device", "DEVICE:= D\nADDITIONAL_DEVICES:=A\n", "DEVICE", {"D"}, {}, ""},
        {"nothing at all", "# none\n", "DEVICE", {}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(c.bytes);
        EXPECT_EQ(loaded.model.makefileValues(c.variable), c.values);
        EXPECT_EQ(loaded.model.mpnList(), c.mpns);
        EXPECT_EQ(loaded.model.device(), c.device);
        // value(0) gives an empty string for an empty list, so primaryMpn is expected to be empty
        // whenever there are no MPNs.
        EXPECT_EQ(loaded.model.primaryMpn(), c.mpns.value(0));
        EXPECT_TRUE(loaded.errors.isEmpty());
        EXPECT_EQ(loaded.file(), c.bytes);
    }
}

TEST(MakefileVariables, AppendInMemory)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString variable;
        QList<QString> values;
        QList<QString> lines; // makefileLines afterwards
    };
    // A new variable is added as a new ":=" line, with or without values. Values go to the last
    // unconditional assignment, keeping its operator and any blank after it. When every assignment
    // is conditional they go to the first one. A value already held is added again.
    const Case cases[] = {
        {"new variable with two values", "A:=x\n", "N", {"p", "q"}, {"A:=x", "N:=p q"}},
        {"new variable without values", "A:=x\n", "N", {}, {"A:=x", "N:="}},
        {"+= is kept", "A+=x\n", "A", {"y"}, {"A+=x y"}},
        {"after the conditional one", "ifdef Q\nA:=c\nendif\nA:=x\n", "A", {"y"}, {"ifdef Q", "A:=c", "endif", "A:=x y"}},
        {"only conditional: the first", "ifdef Q\nA:=c\nelse\nA:=d\nendif\n", "A", {"y"},
         {"ifdef Q", "A:=c y", "else", "A:=d", "endif"}},
        {"blank after the operator stays one blank", "A:= x\n", "A", {"y"}, {"A:= x y"}},
        {"a value held already comes twice", "A:=x\n", "A", {"x"}, {"A:=x x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(c.bytes);
        loaded.model.appendMakefileValues(c.variable, c.values);
        EXPECT_EQ(loaded.model.makefileLines, c.lines);
        EXPECT_EQ(loaded.file(), c.bytes) << "appending writes nothing";
        // Every recorded line index must still point at a line that starts with its variable's
        // name, so the assignment map stays in step with makefileLines after lines are added.
        for (auto it = loaded.model.makefileVariables.cbegin(); it != loaded.model.makefileVariables.cend(); ++it) {
            for (const auto &assignment : it.value())
                EXPECT_TRUE(loaded.model.makefileLines.value(assignment.line).startsWith(it.key()));
        }
    }
}

TEST(MakefileEdits, SetVariable)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString variable;
        QList<QString> values;
        QByteArray after;
        QString assignments; // afterwards
    };
    const Case cases[] = {
        {"removal shifts later lines", "# 0\nA:=a\n# 2\nBSP_DEFINES:=d1\nC:=c\n# 5\n# 6\nBSP_DEFINES+=d2\nE:=e\n",
         "BSP_DEFINES", {}, "# 0\nA:=a\n# 2\nC:=c\n# 5\n# 6\nE:=e\n", "A@1:=|a;C@3:=|c;E@6:=|e"},
        {"the only assignment keeps +=", "X+=a b\n", "X", {"c"}, "X+=c\n", "X@0+=|c"},
        {"two assignments share out the values", "X:=a b\nX+=c\n", "X", {"c", "d"}, "X:=d\nX+=c\n",
         "X@0:=|d;X@1+=|c"},
        {"a new variable goes to the end", "A:=a\n", "N", {"p", "q"}, "A:=a\nN:=p q\n", "A@0:=|a;N@1:=|p|q"},
        {"removing an absent variable rewrites the file unchanged", "A:=a\n", "N", {}, "A:=a\n", "A@0:=|a"},
        {"no final line break", "A:=a\nB:=b", "B", {"c"}, "A:=a\nB:=c\n", "A@0:=|a;B@1:=|c"},
        {"no line break at all: added lines are not run together", "A:=a", "N", {"n"}, "A:=a\nN:=n",
         "A@0:=|a;N@1:=|n"},
        {"CR LF kept for added lines", "A:=a\r\n", "N", {"n"}, "A:=a\r\nN:=n\r\n", "A@0:=|a;N@1:=|n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(c.bytes);
        // A set writes the file at once, so the bytes on disk are compared right after the call.
        EXPECT_TRUE(loaded.model.setMakefileVariable(c.variable, c.values));
        EXPECT_EQ(loaded.file(), c.after);
        EXPECT_EQ(describeAssignments(loaded.model), c.assignments);
        EXPECT_TRUE(loaded.errors.isEmpty());
    }
}

TEST(MakefileEdits, SetSeveralComponentsAndDefines)
{
    Loaded loaded("BSP_COMPONENTS:=A\nBSP_DEFINES:=D\n");
    EXPECT_TRUE(loaded.model.setBspComponents({"B", "C"}));
    // An empty list removes every BSP_DEFINES line rather than leaving an empty assignment.
    EXPECT_TRUE(loaded.model.setBspDefines({}));
    EXPECT_EQ(loaded.file(), "BSP_COMPONENTS:=B C\n");
    // Several variables are written in one call. The new Z goes to the end, and the existing
    // BSP_COMPONENTS is rewritten where it stands.
    EXPECT_TRUE(loaded.model.setMakefileVariables({{"Z", {"z"}}, {"BSP_COMPONENTS", {"C"}}}));
    EXPECT_EQ(loaded.file(), "BSP_COMPONENTS:=C\nZ:=z\n");
    EXPECT_EQ(loaded.model.bspComponents(), QList<QString>{"C"});
    // An empty set of changes still counts as success.
    EXPECT_TRUE(loaded.model.setMakefileVariables({}));
}

TEST(MakefileWriteBack, UneditedModelWritesTheSameBytes)
{
    // The cases cover encodings, mixed and lone line breaks, a repeated leading mark and a missing
    // final break. Writing back without edits must reproduce each one byte for byte.
    const QByteArray cases[] = {
        "# UTF-8 \xc3\xa4\nDEVICE:=M1\nifeq ($(A),1)\n\tX:=y\nendif\n",
        "# CR LF\r\nDEVICE:=M1\r\n\r\nB:=  a   b  \r\n",
        "# Latin-1 \xe4\xf6\nDEVICE:=M\xe9\n",
        "\xef\xbb\xbf# BOM\nDEVICE:=M1\n",
        "\xef\xbb\xbf\xef\xbb\xbf# a second mark is text\n",
        "# mixed\r\nA:=a\nB:=b\r\n# lone \r inside\n",
        "A:=x",
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        Loaded loaded(bytes);
        ASSERT_TRUE(loaded.errors.isEmpty());
        // Removing the file first shows that writeMakefile really writes, rather than leaving the
        // old file in place.
        QFile::remove(loaded.folder + "/bsp.mk");
        EXPECT_TRUE(loaded.model.writeMakefile());
        EXPECT_EQ(loaded.file(), bytes);
    }
}

TEST(MakefileWriteBack, EditKeepsTheOtherLinesBytes)
{
    // Only the edited line is re-encoded. The other lines keep their non-UTF-8 bytes and their CR
    // LF, and a leading mark stays in front when a line is removed.
    Loaded latin("# caf\xe9\r\nDEVICE:=M\xe9\r\nB:=b\r\n");
    EXPECT_TRUE(latin.model.setMakefileVariable("B", {"c"}));
    EXPECT_EQ(latin.file(), "# caf\xe9\r\nDEVICE:=M\xe9\r\nB:=c\r\n");
    Loaded bom("\xef\xbb\xbf" "A:=\xc3\xa4\nB:=b\n");
    EXPECT_TRUE(bom.model.setMakefileVariable("B", {}));
    EXPECT_EQ(bom.file(), "\xef\xbb\xbf" "A:=\xc3\xa4\n");
}

TEST(MakefileWriteBack, FailedWriteLeavesTheOldFile)
{
    const QByteArray before = "DEVICE:=M1\nB:=b\n";
    Loaded loaded(before);
    {
        // While this object lives the write fails, as the expectations below show. The block ends
        // its effect before the second half of the test.
        const velden::config_toolkit::KvCheckedWriterShortWriteForTests fullDisk(0);
        EXPECT_FALSE(loaded.model.setMakefileVariable("B", {"c"}));
    }
    EXPECT_EQ(loaded.file(), before);
    // Exactly one error is reported for the failed write.
    EXPECT_EQ(loaded.errors.size(), 1);
    EXPECT_EQ(loaded.model.makefileLines.value(1), QStringLiteral("B:=c")) << "the change stays in memory";
    // Hidden files are listed too, so a leftover temporary file from the failed write would show
    // up here.
    EXPECT_EQ(QDir(loaded.folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"bsp.mk", "props.json"}));

    // A makefile that cannot be put in place: a folder in its way.
    QFile::remove(loaded.folder + "/bsp.mk");
    // With a folder at the makefile's path the new file cannot be put in place. The write fails
    // with one error and the folder stays.
    QDir().mkpath(loaded.folder + "/bsp.mk");
    loaded.errors.clear();
    EXPECT_FALSE(loaded.model.writeMakefile());
    EXPECT_EQ(loaded.errors.size(), 1);
    EXPECT_TRUE(QFileInfo(loaded.folder + "/bsp.mk").isDir());
}

} // namespace
