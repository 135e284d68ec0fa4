/*
 * Checks the exact text each element writes for the header, the source and the combined file at a
 * given indent level. A level adds four spaces per step. It also covers how comments are framed
 * and wrapped, when a function gets a forward declaration, and the layout of whole files. That
 * layout includes the include guard, the extern "C" wrapper, the blank lines placed by
 * KvCodeWriterJoiner, and blocks or sources that write nothing.
 */
#include "tests/codegen/codegentestsupport.h"
#include "toolkit/codegen/kvcodewriteraggregates.h"
#include "toolkit/codegen/kvcodewriterelements.h"
#include "toolkit/codegen/kvcodewriterfile.h"
#include "toolkit/codegen/kvcodewriterfunction.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velden::config_toolkit::codegen;

namespace {

const QString kNone;
const QString kA = QStringLiteral("defined(A)");
const QString kB = QStringLiteral("defined(B)");
// Placement values passed as plain ints, the way addFunction takes them.
const int kGlobal = int(KvCodeWriterFunctionPlacement::Global);
const int kLocal = int(KvCodeWriterFunctionPlacement::Local);
const int kInline = int(KvCodeWriterFunctionPlacement::HeaderInline);

QString stars(int count)
{
    return QString(count, QLatin1Char('*'));
}

// A function named f with the source signature "void f(int x)"; each body line is added as an
// unconditional instruction.
std::unique_ptr<KvCodeWriterFunction> function(int placement, bool omitIfEmpty, QStringList body,
                                               const QString &headerSignature = QString(),
                                               std::optional<QString> suffix = std::nullopt)
{
    auto f = std::make_unique<KvCodeWriterFunction>(QStringLiteral("f"), std::move(suffix),
                                                    QStringLiteral("void f(int x)"), placement, omitIfEmpty,
                                                    headerSignature);
    for (const QString &line : body)
        f->addInstruction(line, kNone);
    return f;
}

// A nested array gets an empty type, as nested aggregates built through the file do; every array
// here has size "2".
std::unique_ptr<KvCodeWriterArray> array(bool nested, bool elementOfArray, QStringList elements,
                                         bool exported = true)
{
    auto a = std::make_unique<KvCodeWriterArray>(nested ? QString() : QStringLiteral("int"), QStringLiteral("a"),
                                                 std::nullopt, false, exported, nested, elementOfArray,
                                                 QStringLiteral("2"));
    for (const QString &element : elements)
        a->addElement(element, kNone);
    return a;
}

std::unique_ptr<KvCodeWriterFile> newFile(const QString &baseName = QStringLiteral("cfg"))
{
    return std::make_unique<KvCodeWriterFile>(baseName, QString(), QStringLiteral("d"), QStringList(),
                                              QStringLiteral("h"), QStringLiteral("c"));
}

/// The header comment of newFile("cfg") with the empty licence.
QString cfgHeaderBox()
{
    return QStringLiteral("/*") + stars(78) + QStringLiteral("\n * File Name: cfg.h\n *\n * Description:\n * d\n"
                                                           " * This file was automatically generated and should "
                                                           "not be modified.\n *\n *")
        + stars(78) + QStringLiteral("\n ") + stars(78) + QStringLiteral("/\n");
}

} // namespace

TEST(KvCodeWriterText, ElementTextTable)
{
    using Make = std::function<std::unique_ptr<IKvCodeWriter>()>;
    struct Case
    {
        const char *name;
        Make make;
        int level;
        QString header;
        QString source;
        QString combined;
        KvCodeWriterKind kind;
    };
    // The body a function with the single instruction "x;" writes at level 0.
    const QString body = QStringLiteral("{\n    x;\n}");
    // The rows show what each output leaves out. The header's extern declarations and instructions
    // are absent from the combined file, and so are source-only includes. Local aggregates become
    // static, and exported ones get an extern line in the header. A nested aggregate writes ".name
    // =", an aggregate that is an array element writes a bare brace, and an array with no children
    // writes "{0}".
    const Case cases[] = {
        {"header comment", [] { return std::make_unique<KvCodeWriterComment>("c", true, 80); }, 0, "/* c */\n", "",
         "/* c */\n", KvCodeWriterKind::Comment},
        {"source comment", [] { return std::make_unique<KvCodeWriterComment>("c", false, 80); }, 0, "", "/* c */\n",
         "/* c */\n", KvCodeWriterKind::Comment},
        {"header include", [] { return std::make_unique<KvCodeWriterInclude>("a.h", true); }, 1,
         "    #include \"a.h\"\n", "", "    #include \"a.h\"\n", KvCodeWriterKind::Include},
        {"source include: left out of the combined file",
         [] { return std::make_unique<KvCodeWriterInclude>("a.h", false); }, 0, "", "#include \"a.h\"\n", "",
         KvCodeWriterKind::Include},
        {"header define", [] { return std::make_unique<KvCodeWriterDefine>("X", "1", true, false); }, 0,
         "#define X 1\n", "", "#define X 1\n", KvCodeWriterKind::Define},
        {"source define, empty value", [] { return std::make_unique<KvCodeWriterDefine>("X", "", false, false); }, 0,
         "", "#define X \n", "#define X \n", KvCodeWriterKind::Define},
        {"guarded define at level 0", [] { return std::make_unique<KvCodeWriterDefine>("X", "1", true, true); }, 0,
         "#ifndef X\n    #define X 1\n#endif\n", "", "#ifndef X\n    #define X 1\n#endif\n",
         KvCodeWriterKind::Define},
        {"guarded define at level 1", [] { return std::make_unique<KvCodeWriterDefine>("X", "1", false, true); }, 1,
         "", "    #ifndef X\n        #define X 1\n    #endif\n", "    #ifndef X\n        #define X 1\n    #endif\n",
         KvCodeWriterKind::Define},
        {"const extern variable of the header",
         [] { return std::make_unique<KvCodeWriterExtVariable>("int", "e", true, true); }, 0,
         "extern const int e;\n", "", "", KvCodeWriterKind::Variable},
        {"extern variable of the source",
         [] { return std::make_unique<KvCodeWriterExtVariable>("int", "e", false, false); }, 0, "",
         "extern int e;\n", "extern int e;\n", KvCodeWriterKind::Variable},
        {"extern function of the header",
         [] { return std::make_unique<KvCodeWriterExtFunction>("void g(void)", true); }, 0,
         "extern void g(void);\n", "", "", KvCodeWriterKind::Function},
        {"extern function of the source",
         [] { return std::make_unique<KvCodeWriterExtFunction>("void g(void)", false); }, 0, "",
         "extern void g(void);\n", "extern void g(void);\n", KvCodeWriterKind::Function},
        {"header instruction: left out of the combined file",
         [] { return std::make_unique<KvCodeWriterInstruction>("x;", true); }, 1, "    x;\n", "", "",
         KvCodeWriterKind::Instruction},
        {"source instruction", [] { return std::make_unique<KvCodeWriterInstruction>("x;", false); }, 0, "", "x;\n",
         "x;\n", KvCodeWriterKind::Instruction},
        {"local const scalar at level 1",
         [] { return std::make_unique<KvCodeWriterVariableScalar>("uint8", "x", std::nullopt, "5", true, false); }, 1,
         "", "    static const uint8 x = 5;\n", "    static const uint8 x = 5;\n", KvCodeWriterKind::Variable},
        {"exported scalar with attribute, no initializer",
         [] { return std::make_unique<KvCodeWriterVariableScalar>("int", "v", "ATTR", std::nullopt, false, true); },
         0, "extern int v ATTR;\n", "int v ATTR;\n", "int v ATTR;\n", KvCodeWriterKind::Variable},
        {"empty attribute, present empty initializer",
         [] { return std::make_unique<KvCodeWriterVariableScalar>("int", "v", "", "", true, true); }, 0,
         "extern const int v;\n", "const int v = ;\n", "const int v = ;\n", KvCodeWriterKind::Variable},
        {"index member", [] { return std::make_unique<KvCodeWriterMember>("3", "4", true); }, 1, "",
         "    [3] = 4,\n", "    [3] = 4,\n", KvCodeWriterKind::Member},
        {"named member", [] { return std::make_unique<KvCodeWriterMember>("k", "v", false); }, 0, "", ".k = v,\n",
         ".k = v,\n", KvCodeWriterKind::Member},
        {"array element at level 1", [] { return std::make_unique<KvCodeWriterArrayElement>("7"); }, 1, "",
         "    7, \n", "    7, \n", KvCodeWriterKind::ArrayElement},
        {"struct without children",
         [] { return std::make_unique<KvCodeWriterStruct>("s_t", "s", std::nullopt, false, true, false, false, false); },
         0, "extern s_t s;\n", "s_t s =\n{\n};\n", "s_t s =\n{\n};\n", KvCodeWriterKind::Variable},
        {"const struct with index designators",
         [] {
             // With index designators the type gets "[]" after the name, as in "const int m[] A".
             auto s = std::make_unique<KvCodeWriterStruct>("int", "m", "A", true, true, false, true, false);
             s->addMember("1", "2", kNone);
             return s;
         },
         0, "extern const int m[] A;\n", "const int m[] A =\n{\n    [1] = 2,\n};\n",
         "const int m[] A =\n{\n    [1] = 2,\n};\n", KvCodeWriterKind::Variable},
        {"local struct", [] { return std::make_unique<KvCodeWriterStruct>("s_t", "s", "", false, false, false, false, false); },
         0, "", "static s_t s =\n{\n};\n", "static s_t s =\n{\n};\n", KvCodeWriterKind::Variable},
        {"nested struct", [] { return std::make_unique<KvCodeWriterStruct>("", "n", "", false, true, true, false, false); },
         1, "    extern  n;\n", "    .n =\n    {\n    },\n", "    .n =\n    {\n    },\n", KvCodeWriterKind::Variable},
        {"struct as array element",
         [] { return std::make_unique<KvCodeWriterStruct>("", "n", "", false, true, true, false, true); }, 1,
         "    extern  n;\n", "    {\n    },\n", "    {\n    },\n", KvCodeWriterKind::Variable},
        {"local array without children", [] { return array(false, false, {}, false); }, 0, "",
         "static int a[2] = {0};\n", "static int a[2] = {0};\n", KvCodeWriterKind::Variable},
        {"exported array", [] { return array(false, false, {"1", "2"}); }, 0, "extern int a[2];\n",
         "int a[2] =\n{\n    1, \n    2, \n};\n", "int a[2] =\n{\n    1, \n    2, \n};\n", KvCodeWriterKind::Variable},
        {"nested array without children", [] { return array(true, false, {}); }, 1, "    extern  a[2];\n",
         "    .a = {0},\n", "    .a = {0},\n", KvCodeWriterKind::Variable},
        {"nested array with children", [] { return array(true, false, {"1", "2"}); }, 0, "extern  a[2];\n",
         ".a =\n{\n    1, \n    2, \n},\n", ".a =\n{\n    1, \n    2, \n},\n", KvCodeWriterKind::Variable},
        {"empty array in an array keeps its entry", [] { return array(true, true, {}); }, 1, "    extern  a[2];\n",
         "    {0},\n", "    {0},\n", KvCodeWriterKind::Variable},
        {"array in an array", [] { return array(true, true, {"1", "2"}); }, 1, "    extern  a[2];\n",
         "    {\n        1, \n        2, \n    },\n", "    {\n        1, \n        2, \n    },\n",
         KvCodeWriterKind::Variable},
        {"global function with suffix and header signature",
         [] { return function(kGlobal, false, {"x;"}, "void f(int)", "S"); }, 0, "void f(int) S;\n",
         "void f(int x)\n" + body + " S\n", "void f(int x)\n" + body + " S\n", KvCodeWriterKind::Function},
        {"empty global function: an inline stub", [] { return function(kGlobal, false, {}, QString(), "S"); }, 0,
         "static inline void f(int x) {} S\n", "", "", KvCodeWriterKind::Function},
        {"empty global function omitted", [] { return function(kGlobal, true, {}); }, 0, "", "", "",
         KvCodeWriterKind::Function},
        {"local function", [] { return function(kLocal, false, {"x;"}); }, 0, "", "void f(int x)\n" + body + "\n",
         "void f(int x)\n" + body + "\n", KvCodeWriterKind::Function},
        {"header inline function", [] { return function(kInline, true, {"x;"}, "void h(int x)"); }, 1,
         "    void h(int x)\n    {\n        x;\n    }\n", "", "    void h(int x)\n    {\n        x;\n    }\n",
         KvCodeWriterKind::Function},
        {"empty header inline function", [] { return function(kInline, false, {}); }, 0, "void f(int x)\n{\n}\n", "",
         "void f(int x)\n{\n}\n", KvCodeWriterKind::Function},
        {"empty header inline function omitted", [] { return function(kInline, true, {}); }, 0, "", "", "",
         KvCodeWriterKind::Function},
        {"conditional block",
         [] {
             // The "#if" and "#endif" stay at column 0 while the children are indented one level
             // deeper.
             auto g = std::make_unique<KvCodeWriterGuard<IKvCodeWriter>>(kA);
             g->children.push_back(std::make_unique<KvCodeWriterInstruction>("a;", false));
             g->children.push_back(std::make_unique<KvCodeWriterInstruction>("b;", false));
             return g;
         },
         1, "", "#if defined(A)\n    a;\n    b;\n#endif /* defined(A) */\n",
         "#if defined(A)\n    a;\n    b;\n#endif /* defined(A) */\n", KvCodeWriterKind::Guard},
        {"a condition holding */ stays inside the closing comment",
         [] {
             auto g = std::make_unique<KvCodeWriterGuard<KvCodeWriterInclude>>("A /* x */");
             g->children.push_back(std::make_unique<KvCodeWriterInclude>("a.h", true));
             return g;
         },
         0, "#if A /* x */\n#include \"a.h\"\n#endif /* A /* x * / */\n", "",
         "#if A /* x */\n#include \"a.h\"\n#endif /* A /* x * / */\n", KvCodeWriterKind::Guard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All four outputs are checked on the same object, so one row fixes the element's whole
        // behaviour.
        const std::unique_ptr<IKvCodeWriter> element = c.make();
        EXPECT_EQ(element->headerText(c.level), c.header);
        EXPECT_EQ(element->sourceText(c.level), c.source);
        EXPECT_EQ(element->combinedText(c.level), c.combined);
        EXPECT_EQ(element->kind(), c.kind);
    }
}

// Only a local function with a body gets a declaration, written in the source with its suffix
// after the signature. The declaration writes nothing in the header or the combined file.
TEST(KvCodeWriterText, FunctionDeclarationOnlyForLocalFunctionsWithABody)
{
    struct Case
    {
        const char *name;
        int placement;
        QStringList body;
        QString source;
    };
    const Case cases[] = {
        {"local with a body", kLocal, {"x;"}, "void f(int x) S;\n"},
        {"local without a body", kLocal, {}, ""},
        {"global", kGlobal, {"x;"}, ""},
        {"header inline", kInline, {"x;"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KvCodeWriterFunction> f = function(c.placement, false, c.body, QString(), "S");
        const KvCodeWriterFunctionDeclaration declaration(f.get());
        EXPECT_EQ(declaration.sourceText(0), c.source);
        EXPECT_EQ(declaration.headerText(0), QString());
        EXPECT_EQ(declaration.combinedText(0), QString());
        EXPECT_EQ(declaration.kind(), KvCodeWriterKind::FunctionDeclaration);
    }
}

TEST(KvCodeWriterText, CommentFormTable)
{
    struct Case
    {
        const char *name;
        QString text;
        int level;
        int width;
        QString expected;
    };
    // A ruler is the width minus the indent minus 2: 78 stars at level 0 and 80 − 4 − 2 = 74 at
    // level 1.
    const QString r78 = stars(78);
    const QString r74 = stars(74);
    const Case cases[] = {
        {"one line", "c", 0, 80, "/* c */\n"},
        {"empty", "", 0, 80, "/*  */\n"},
        {"two lines", "a\nb", 0, 80, "/* a\n * b*/\n"},
        {"ending with a line feed", "a\n", 0, 80, "/* a\n */\n"},
        {"empty and blank-ended middle lines", "a\n\nb   \nc", 0, 80, "/* a\n *\n * b\n * c*/\n"},
        {"a mark line alone is one line", "${KvMarkLine}", 0, 80, "/* " + r78 + " */\n"},
        {"box at level 1", "${KvMarkLine}\nx\n${KvMarkLine}\ny\n${KvMarkLine}", 1, 80,
         "    /*" + r74 + "\n     * x\n     *" + r74 + "\n     * y\n     " + r74 + "/\n"},
        {"a */ in one line", "a */ b", 0, 80, "/* a * / b */\n"},
        {"a */ in a box", "${KvMarkLine}\nend */ int x;\n${KvMarkLine}", 0, 80,
         "/*" + r78 + "\n * end * / int x;\n " + r78 + "/\n"},
        {"text before a mark line", "x\na${KvMarkLine}/b", 0, 80, "/* x\n * a" + r78 + " /b*/\n"},
        {"a ruler ending a line", "x*/\n${KvMarkLine}", 0, 80, "/* x* /\n " + r78 + "/\n"},
        {"a */ joined by a line splice", "a*\\\r/b", 0, 80, "/* a*\\\r /b */\n"},
        {"a */ joined by a trigraph splice", "x*?\?/\n/y", 0, 80, "/* x*?\?/\n *  /y*/\n"},
        // No room for a ruler: the empty parts count as rulers, and the last line still closes.
        {"width not larger than the prefix", "\nx\n", 0, 2, "/*\n * x\n */\n"},
        {"deep level", "${KvMarkLine}\nx\n${KvMarkLine}", 20, 80,
         QString(80, QLatin1Char(' ')) + "/*\n" + QString(80, QLatin1Char(' ')) + " * x\n"
             + QString(80, QLatin1Char(' ')) + " */\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The comment is marked for the header, so headerText must equal formattedText at every
        // level.
        const KvCodeWriterComment comment(c.text, true, c.width);
        EXPECT_EQ(comment.formattedText(c.level), c.expected);
        EXPECT_EQ(comment.headerText(c.level), c.expected);
    }
    // Every ruler line of a box at level 1 is exactly as wide as the comment.
    const KvCodeWriterComment box(QStringLiteral("${KvMarkLine}\nx\n${KvMarkLine}\ny\n${KvMarkLine}"), true, 80);
    const QStringList lines = box.formattedText(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i : {0, 2, 4})
        EXPECT_EQ(lines.at(i).size(), 80) << i;
}

// The header is laid out as: comment box, empty line, include guard, header includes, an extern
// "C" opening for C++, defines, variables, the closing brace and then the guard's "#endif".
TEST(KvCodeWriterText, HeaderFileTextLineByLine)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->addInclude(QStringLiteral("a.h"), true, kNone);
    file->addDefine(QStringLiteral("X"), QStringLiteral("1"), true, false, false, kNone);
    file->addVariable(QStringLiteral("int"), QStringLiteral("v"), std::nullopt, std::nullopt, false, true, kNone);
    const QString expected = cfgHeaderBox()
        + QStringLiteral("\n#if !defined(CFG_H)\n#define CFG_H\n\n#include \"a.h\"\n\n"
                         "#if defined(__cplusplus)\nextern \"C\" {\n#endif /* defined(__cplusplus) */\n\n"
                         "#define X 1\n\nextern int v;\n\n"
                         "#if defined(__cplusplus)\n}\n#endif /* defined(__cplusplus) */\n\n#endif /* CFG_H */\n");
    EXPECT_EQ(file->headerFileText(), expected);

    // Without its comment the header starts with an empty line.
    file->headerComment.reset();
    // Without the comment box, the empty line that follows it is still written.
    EXPECT_TRUE(file->headerFileText().startsWith(QStringLiteral("\n#if !defined(CFG_H)\n#define CFG_H\n\n#include")));
}

// The guard is the base name in upper case with other characters turned into '_' and "_H" added. A
// leading digit gets a '_' before it, so "3x" gives "_3X_H", and "my-file.v2" gives
// "MY_FILE_V2_H".
TEST(KvCodeWriterText, IncludeGuardNameTable)
{
    const std::pair<QString, QString> cases[] = {
        {"cfg", "CFG_H"}, {"3x", "_3X_H"}, {"my-file.v2", "MY_FILE_V2_H"}, {"", "__H"}};
    for (const auto &[baseName, guard] : cases) {
        SCOPED_TRACE(baseName.toStdString());
        const QString header = newFile(baseName)->headerFileText();
        EXPECT_TRUE(header.contains("\n#if !defined(" + guard + ")\n#define " + guard + "\n")) << header.toStdString();
        EXPECT_TRUE(header.endsWith("\n\n#endif /* " + guard + " */\n"));
    }
}

// A blank line separates includes, defines, each conditional block and each variable. Elements of
// one group, such as the two defines or a comment and the function after it, are not separated.
// The own header comes first among the includes.
TEST(KvCodeWriterText, BlankLinesBetweenElements)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->sourceComment.reset();
    file->addInclude(QStringLiteral("b.h"), false, kNone);
    file->addDefine(QStringLiteral("X"), QStringLiteral("1"), false, false, false, kNone);
    file->addDefine(QStringLiteral("Y"), QStringLiteral("2"), false, false, false, kNone);
    file->addVariable(QStringLiteral("int"), QStringLiteral("a"), std::nullopt, QStringLiteral("1"), false, false, kA);
    file->addVariable(QStringLiteral("int"), QStringLiteral("b"), std::nullopt, QStringLiteral("2"), false, false, kB);
    file->addVariable(QStringLiteral("int"), QStringLiteral("c"), std::nullopt, QStringLiteral("3"), false, false,
                      kNone);
    file->addComment(QStringLiteral("f does it."), false, kNone);
    // A header instruction and a local function write nothing here: no blank line for them.
    file->addInstruction(QStringLiteral("header only;"), true, kNone);
    file->addFunction(QStringLiteral("f"), QStringLiteral("void f(void)"), kGlobal, false, kNone, QString(),
                      std::nullopt)
        ->addInstruction(QStringLiteral("return;"), kNone);
    EXPECT_EQ(file->sourceFileText(),
              QStringLiteral("#include \"cfg.h\"\n#include \"b.h\"\n\n#define X 1\n#define Y 2\n\n"
                             "#if defined(A)\nstatic int a = 1;\n#endif /* defined(A) */\n\n"
                             "#if defined(B)\nstatic int b = 2;\n#endif /* defined(B) */\n\n"
                             "static int c = 3;\n\n/* f does it. */\nvoid f(void)\n{\n    return;\n}\n"));

    // An empty text does not become the previous element.
    KvCodeWriterJoiner joiner;
    const KvCodeWriterDefine x(QStringLiteral("X"), QStringLiteral("1"), true, false);
    const KvCodeWriterInstruction sourceOnly(QStringLiteral("s;"), false);
    const KvCodeWriterDefine y(QStringLiteral("Y"), QStringLiteral("2"), true, false);
    EXPECT_EQ(joiner.headerPiece(&x), QStringLiteral("#define X 1\n"));
    EXPECT_EQ(joiner.headerPiece(&sourceOnly), QString());
    EXPECT_EQ(joiner.previous, &x);
    EXPECT_EQ(joiner.headerPiece(&y), QStringLiteral("#define Y 2\n"));
    // A pending blank line waits for the next piece that is not empty.
    joiner.blankLinePending = true;
    EXPECT_EQ(joiner.headerPiece(&sourceOnly), QString());
    EXPECT_TRUE(joiner.blankLinePending);
    EXPECT_EQ(joiner.headerPiece(&x), QStringLiteral("\n#define X 1\n"));
    EXPECT_FALSE(joiner.blankLinePending);
}

// A block whose children write nothing for a side gives no "#if"/"#endif" pair on that side.
TEST(KvCodeWriterText, EmptyBlocksAndEmptySourcesWriteNothing)
{
    // A block whose children write nothing here gives no "#if" and "#endif" pair.
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->addInclude(QStringLiteral("s.h"), false, kA);
    file->addVariable(QStringLiteral("int"), QStringLiteral("v"), std::nullopt, std::nullopt, false, false, kA);
    EXPECT_FALSE(file->headerFileText().contains(QStringLiteral("defined(A)")));
    EXPECT_EQ(file->guardedIncludes.at(0)->headerText(0), QString());
    EXPECT_EQ(file->variables.at(0)->headerText(0), QString());

    // A source that defines nothing is empty, comment and includes included.
    const std::unique_ptr<KvCodeWriterFile> empty = newFile();
    empty->addInclude(QStringLiteral("s.h"), false, kNone);
    empty->addDefine(QStringLiteral("H"), QStringLiteral("1"), true, false, false, kNone);
    // A source-only include and a header define give the source nothing to define, so the whole
    // source, comment and includes too, is empty.
    EXPECT_EQ(empty->sourceFileText(), QString());
    empty->addInstruction(QString(), false, kNone); // a line of nothing: white space only
    EXPECT_EQ(empty->sourceFileText(), QString());
    // Once a real source line exists, the comment and the includes come back, own header first,
    // and "int s;" follows after two empty lines.
    empty->addInstruction(QStringLiteral("int s;"), false, kNone);
    const QString source = empty->sourceFileText();
    EXPECT_TRUE(source.startsWith(QStringLiteral("/*"))) << source.toStdString();
    EXPECT_TRUE(source.endsWith(QStringLiteral("\n\n#include \"cfg.h\"\n#include \"s.h\"\n\n\nint s;\n")))
        << source.toStdString();
}

// The combined file has no comment, no include guard and no own-header include. The header inline
// function and the local function follow each other with no blank line between them.
TEST(KvCodeWriterText, CombinedFileWritesEachElementOnce)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->addInclude(QStringLiteral("h.h"), true, kNone);
    file->addDefine(QStringLiteral("X"), QStringLiteral("1"), true, false, false, kNone);
    file->addFunction(QStringLiteral("g"), QStringLiteral("static inline int g(void)"), kInline, false, kNone,
                      QString(), std::nullopt)
        ->addInstruction(QStringLiteral("return X;"), kNone);
    file->addFunction(QStringLiteral("l"), QStringLiteral("static int l(void)"), kLocal, false, kNone, QString(),
                      std::nullopt)
        ->addInstruction(QStringLiteral("return g();"), kNone);
    // No comment: no empty line at the start, no include guard, no own-header include.
    EXPECT_EQ(file->combinedFileText(),
              QStringLiteral("#include \"h.h\"\n\n#define X 1\n\nstatic inline int g(void)\n{\n    return X;\n}\n"
                             "static int l(void)\n{\n    return g();\n}\n"));
    // The source file without its comment starts directly with the own-header include.
    file->sourceComment.reset();
    EXPECT_TRUE(file->sourceFileText().startsWith(QStringLiteral("#include \"cfg.h\"\n")));
}
