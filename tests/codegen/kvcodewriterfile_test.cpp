/*
 * Builds KvCodeWriterFile trees through the public builders and checks where each element lands,
 * not the text it writes. The constructor should leave exactly the file comments and the
 * own-header include. Each add call then picks a list by its condition and, for kept defines, by
 * lastKind, which the builders update as they go. Conditional entries are wrapped in
 * KvCodeWriterGuard blocks whose grouping rules differ per list. The later tests cover aggregate
 * children, the combined comment and the array size checks done by dimensionText.
 */
#include "tests/codegen/codegentestsupport.h"
#include "tests/environment/environmenttestsupport.h"
#include "toolkit/codegen/kvcodewriteraggregates.h"
#include "toolkit/codegen/kvcodewriterelements.h"
#include "toolkit/codegen/kvcodewriterfile.h"
#include "toolkit/codegen/kvcodewriterfunction.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velden::config_toolkit::codegen;

namespace {

// Passed as the condition to add an entry outside any conditional block; the tables expect no
// guard for it.
const QString kNone;
// Two different conditions, so the tables can tell "same condition again" from "condition
// changed".
const QString kA = QStringLiteral("defined(A)");
const QString kB = QStringLiteral("defined(B)");

// The licence is empty, the description is "d", there are no info lines, and the extensions are
// "h" and "c", so the first test expects the names cfg.h and cfg.c.
std::unique_ptr<KvCodeWriterFile> newFile(const QString &baseName = QStringLiteral("cfg"))
{
    return std::make_unique<KvCodeWriterFile>(baseName, QString(), QStringLiteral("d"), QStringList(),
                                              QStringLiteral("h"), QStringLiteral("c"));
}

// Gives nullptr both when the index is out of range and when the entry is not a guard block, so
// one call tests presence and absence; tests use a null result as "unconditional entry".
const KvCodeWriterGuard<IKvCodeWriter> *guardAt(const KvCodeWriterList &list, size_t index)
{
    return index < list.size() ? dynamic_cast<const KvCodeWriterGuard<IKvCodeWriter> *>(list[index].get()) : nullptr;
}

} // namespace

// A new file holds one include, its own header, marked for the source only; the same pointer is
// kept in ownHeaderInclude.
TEST(KvCodeWriterFile, NewFileHasItsCommentsAndIncludesItsOwnHeader)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    ASSERT_EQ(file->includes.size(), 1u);
    EXPECT_EQ(file->includes[0]->path, QStringLiteral("cfg.h"));
    EXPECT_FALSE(file->includes[0]->inHeader);
    EXPECT_EQ(file->ownHeaderInclude, file->includes[0].get());
    // A fresh file starts with lastKind Function, which is why the placement table sends a kept
    // define of a new file to the body.
    EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Function));
    // Adding the own header again is a duplicate, so it returns nullptr and the list keeps one
    // entry.
    EXPECT_EQ(file->addInclude(QStringLiteral("cfg.h"), false, kNone), nullptr);

    ASSERT_TRUE(file->headerComment && file->sourceComment);
    EXPECT_FALSE(file->combinedComment);
    EXPECT_TRUE(file->headerComment->inHeader);
    EXPECT_FALSE(file->sourceComment->inHeader);
    EXPECT_TRUE(file->headerComment->text.contains(QStringLiteral("File Name: cfg.h\n")));
    EXPECT_TRUE(file->sourceComment->text.contains(QStringLiteral("File Name: cfg.c\n")));

    // With empty extensions the name gets no dot: "cfg", not "cfg.", both in the comment and in
    // the include path.
    const KvCodeWriterFile bare(QStringLiteral("cfg"), QString(), QString(), {}, QString(), QString());
    EXPECT_TRUE(bare.headerComment->text.contains(QStringLiteral("File Name: cfg\n")));
    EXPECT_EQ(bare.ownHeaderInclude->path, QStringLiteral("cfg"));
}

// The file comment text is mark line, body, mark line, licence, mark line; with licence "L\n" the
// licence sits between the second and third mark lines.
TEST(KvCodeWriterFile, FileCommentTextTable)
{
    const QString notice = QStringLiteral("This file was automatically generated and should not be modified.\n");
    struct Case
    {
        const char *name;
        QStringList infoLines;
        QString body;
    };
    // An empty info entry is dropped; "one", "", "two" gives "one\ntwo\n" and then the closing
    // empty line.
    const Case cases[] = {
        {"no info lines: an empty line after the notice", {},
         QStringLiteral("File Name: cfg.h\n\nDescription: \nd\n") + notice + QStringLiteral("\n")},
        {"info lines follow the notice, empty ones left out",
         {QStringLiteral("one"), QString(), QStringLiteral("two")},
         QStringLiteral("File Name: cfg.h\n\nDescription: \nd\n") + notice + QStringLiteral("one\ntwo\n\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KvCodeWriterFile file(QStringLiteral("cfg"), QStringLiteral("L\n"), QStringLiteral("d"), c.infoLines,
                                    QStringLiteral("h"), QStringLiteral("c"));
        EXPECT_EQ(file.headerComment->text,
                  QStringLiteral("${KvMarkLine}\n") + c.body + QStringLiteral("${KvMarkLine}\nL\n${KvMarkLine}"));
        // The header comment is formatted at width 80.
        EXPECT_EQ(file.headerComment->lineWidth, 80);
    }
    // Placeholder-like text in a value is not filled again; the description is wrapped at 75.
    const QString longDescription = QString(70, QLatin1Char('d')) + QStringLiteral(" %3 tail");
    // The values go in once and are not filled again, so "%2", "%3" and "%1" stay literal. The
    // 78-character description is wrapped at 75: 70 d's plus " %3" is 73 characters, and adding "
    // tail" would reach 78, so "tail" moves to its own line.
    EXPECT_EQ(fileCommentBody(QStringLiteral("%2"), longDescription, QStringLiteral("%1\n")),
              QStringLiteral("File Name: %2\n\nDescription: \n") + QString(70, QLatin1Char('d'))
                  + QStringLiteral(" %3\ntail\n") + notice + QStringLiteral("%1\n\n"));
    // With an empty licence and inHeader false, the text ends with two mark lines with nothing
    // between them.
    const std::unique_ptr<KvCodeWriterComment> comment =
        makeFileComment(QStringLiteral("f"), QStringLiteral("d"), QString(), false, QString());
    EXPECT_FALSE(comment->inHeader);
    EXPECT_TRUE(comment->text.endsWith(QStringLiteral("${KvMarkLine}\n${KvMarkLine}")));
}

// Duplicates are keyed by path, inHeader and condition. An unconditional entry also hides a later
// conditional one with the same path and side, but not the other way round. Two conditional
// entries under the same condition share one block even when their inHeader differs.
TEST(KvCodeWriterFile, IncludeDeduplicationTable)
{
    struct Call
    {
        QString path;
        bool inHeader;
        QString condition;
        bool added;
    };
    struct Case
    {
        const char *name;
        std::vector<Call> calls;
        // The own header is always in includes, hence the "+ 1" in the size check below.
        size_t unconditional; // entries of includes besides the own header
        size_t guards;
    };
    const QString p = QStringLiteral("p.h");
    const Case cases[] = {
        {"same path and inHeader twice", {{p, true, kNone, true}, {p, true, kNone, false}}, 1, 0},
        {"same path, other inHeader", {{p, true, kNone, true}, {p, false, kNone, true}}, 2, 0},
        {"under A twice", {{p, true, kA, true}, {p, true, kA, false}}, 0, 1},
        {"under A, then under B", {{p, true, kA, true}, {p, true, kB, true}}, 0, 2},
        {"none, then under A", {{p, true, kNone, true}, {p, true, kA, false}}, 1, 0},
        {"under A, then none", {{p, true, kA, true}, {p, true, kNone, true}}, 1, 1},
        {"under A, other inHeader under A", {{p, true, kA, true}, {p, false, kA, true}}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KvCodeWriterFile> file = newFile();
        for (const Call &call : c.calls) {
            // nullptr means the call was taken as a duplicate; otherwise the returned include must
            // carry the given path and side.
            KvCodeWriterInclude *include = file->addInclude(call.path, call.inHeader, call.condition);
            EXPECT_EQ(include != nullptr, call.added);
            if (include) {
                EXPECT_EQ(include->path, call.path);
                EXPECT_EQ(include->inHeader, call.inHeader);
            }
        }
        EXPECT_EQ(file->includes.size(), c.unconditional + 1);
        EXPECT_EQ(file->guardedIncludes.size(), c.guards);
        // No include call, added or rejected, may change lastKind.
        EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Function)); // includes leave it
    }
}

// Includes join any earlier block with their condition: a.h and c.h under A share one block
// although b.h came between them. Defines only extend the last entry, so X, Y, Z give guard,
// plain, guard.
TEST(KvCodeWriterFile, IncludesShareTheirConditionsBlockDefinesOnlyTheLastOne)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->addInclude(QStringLiteral("a.h"), true, kA);
    file->addInclude(QStringLiteral("b.h"), true, kNone);
    file->addInclude(QStringLiteral("c.h"), true, kA);
    ASSERT_EQ(file->guardedIncludes.size(), 1u);
    EXPECT_EQ(file->guardedIncludes[0]->condition, kA);
    EXPECT_EQ(file->guardedIncludes[0]->children.size(), 2u);

    file->addDefine(QStringLiteral("X"), QStringLiteral("1"), true, false, false, kA);
    file->addDefine(QStringLiteral("Y"), QStringLiteral("2"), true, false, false, kNone);
    file->addDefine(QStringLiteral("Z"), QStringLiteral("3"), true, false, false, kA);
    ASSERT_EQ(file->defines.size(), 3u);
    EXPECT_TRUE(guardAt(file->defines, 0));
    EXPECT_FALSE(guardAt(file->defines, 1));
    EXPECT_TRUE(guardAt(file->defines, 2));
}

// Variables join the last block only if it has the same condition. Any change starts a new entry,
// including an unconditional one in between. For example, "A, A, B" gives blocks of 2 and 1.
TEST(KvCodeWriterFile, VariablesGroupIntoConditionalBlocksWhileAddedInARow)
{
    struct Case
    {
        const char *name;
        QStringList conditions;
        // guardAt returns null for a plain entry, which the check maps to 0.
        std::vector<size_t> blockSizes; // 0 for an unconditional entry
    };
    const Case cases[] = {
        {"A, A, A", {kA, kA, kA}, {3}},
        {"A, none, A", {kA, kNone, kA}, {1, 0, 1}},
        {"A, B, A", {kA, kB, kA}, {1, 1, 1}},
        {"A, A, B", {kA, kA, kB}, {2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KvCodeWriterFile> file = newFile();
        // Names run v1, v2, v3 so each returned variable can be matched to its call.
        int n = 0;
        for (const QString &condition : c.conditions) {
            const auto *variable = file->addVariable(QStringLiteral("int"), QStringLiteral("v%1").arg(++n),
                                                     std::nullopt, std::nullopt, false, true, condition);
            EXPECT_EQ(variable->name, QStringLiteral("v%1").arg(n));
        }
        ASSERT_EQ(file->variables.size(), c.blockSizes.size());
        for (size_t i = 0; i < c.blockSizes.size(); ++i) {
            const auto *guard = guardAt(file->variables, i);
            EXPECT_EQ(guard ? guard->children.size() : 0u, c.blockSizes[i]) << i;
        }
    }
}

// A function under a condition is put in body and its declaration in functionDeclarations, each in
// its own block with the same condition. The declaration points back at the function object.
TEST(KvCodeWriterFile, FunctionAndDeclarationGoUnderTheSameCondition)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    KvCodeWriterFunction *function =
        file->addFunction(QStringLiteral("f"), QStringLiteral("void f(void)"), int(KvCodeWriterFunctionPlacement::Local),
                          false, kA, QString(), std::nullopt);
    const auto *bodyBlock = guardAt(file->body, 0);
    const auto *declarationBlock = guardAt(file->functionDeclarations, 0);
    ASSERT_TRUE(bodyBlock && declarationBlock);
    EXPECT_EQ(bodyBlock->condition, kA);
    EXPECT_EQ(declarationBlock->condition, kA);
    EXPECT_EQ(bodyBlock->children.at(0).get(), function);
    const auto *declaration =
        dynamic_cast<const KvCodeWriterFunctionDeclaration *>(declarationBlock->children.at(0).get());
    ASSERT_TRUE(declaration);
    EXPECT_EQ(declaration->function, function);
    EXPECT_EQ(function->name, QStringLiteral("f"));
    EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Function));
}

// A define whose fifth argument is true keeps to the list of the last kind. Define goes to
// defines; Variable, Member and ArrayElement go to variables; all else goes to body, including
// Guard and the out-of-range 42. Structs, arrays and extern variables set Variable, so they map to
// variables too.
TEST(KvCodeWriterFile, DefinePlacementAfterEachBuilderTable)
{
    using Step = std::function<void(KvCodeWriterFile &)>;
    struct Case
    {
        const char *name;
        Step before;
        // The list that must grow by exactly the new define; the other two must stay as they were.
        const char *list;
    };
    const Case cases[] = {
        {"first call of a new file", [](KvCodeWriterFile &) {}, "body"},
        {"after a define", [](KvCodeWriterFile &f) { f.addDefine("D", "1", true, false, false, kNone); }, "defines"},
        {"after a variable",
         [](KvCodeWriterFile &f) { f.addVariable("int", "v", std::nullopt, std::nullopt, false, true, kNone); },
         "variables"},
        {"after an extern variable", [](KvCodeWriterFile &f) { f.addExtVariable("int", "e", false, kNone, true); },
         "variables"},
        {"after a struct", [](KvCodeWriterFile &f) { f.addStruct("s_t", "s", std::nullopt, false, true, false, kNone); },
         "variables"},
        {"after an array", [](KvCodeWriterFile &f) { f.addArray("int", "a", std::nullopt, false, true, "", kNone); },
         "variables"},
        {"after a comment", [](KvCodeWriterFile &f) { f.addComment("c", true, kNone); }, "body"},
        {"after an instruction", [](KvCodeWriterFile &f) { f.addInstruction("i;", true, kNone); }, "body"},
        {"after an extern function", [](KvCodeWriterFile &f) { f.addExtFunction("void g(void)", kNone, true); },
         "body"},
        {"after a function",
         [](KvCodeWriterFile &f) { f.addFunction("f", "void f(void)", 0, false, kNone, QString(), std::nullopt); },
         "body"},
        {"an include leaves the last kind",
         [](KvCodeWriterFile &f) {
             // The include that follows leaves lastKind at Variable, so the kept define still goes
             // to variables.
             f.addVariable("int", "v", std::nullopt, std::nullopt, false, true, kNone);
             f.addInclude("x.h", true, kNone);
         },
         "variables"},
        {"the combined comment leaves it",
         [](KvCodeWriterFile &f) {
             f.addDefine("D", "1", true, false, false, kNone);
             f.setCombinedComment("c");
         },
         "defines"},
        {"a kept define leaves it",
         [](KvCodeWriterFile &f) {
             f.addVariable("int", "v", std::nullopt, std::nullopt, false, true, kNone);
             f.addDefine("K", "1", true, false, true, kNone);
         },
         "variables"},
        {"member", [](KvCodeWriterFile &f) { f.lastKind = int(KvCodeWriterKind::Member); }, "variables"},
        {"array element", [](KvCodeWriterFile &f) { f.lastKind = int(KvCodeWriterKind::ArrayElement); }, "variables"},
        {"guard", [](KvCodeWriterFile &f) { f.lastKind = int(KvCodeWriterKind::Guard); }, "body"},
        {"outside the kinds", [](KvCodeWriterFile &f) { f.lastKind = 42; }, "body"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KvCodeWriterFile> file = newFile();
        c.before(*file);
        const int kindBefore = file->lastKind;
        // The sizes of all three lists are noted before the call, so a define landing in the wrong
        // list is caught as well.
        const std::map<std::string, const KvCodeWriterList *> lists{
            {"defines", &file->defines}, {"variables", &file->variables}, {"body", &file->body}};
        std::map<std::string, size_t> sizes;
        for (const auto &[name, list] : lists)
            sizes[name] = list->size();

        KvCodeWriterDefine *define = file->addDefine("KEPT", "2", false, false, true, kNone);
        // A kept define never becomes the last kind itself.
        EXPECT_EQ(file->lastKind, kindBefore);
        for (const auto &[name, list] : lists) {
            const bool expected = name == c.list;
            EXPECT_EQ(list->size(), sizes[name] + (expected ? 1 : 0)) << name;
            if (expected)
                EXPECT_EQ(list->back().get(), define);
        }
    }
    // Without keepWithPrevious a define goes to the defines and becomes the last kind.
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->addComment(QStringLiteral("c"), true, kNone);
    // With the fifth argument false, the define goes to defines even after a comment and sets
    // lastKind to Define.
    file->addDefine(QStringLiteral("D"), QStringLiteral("1"), true, false, false, kNone);
    EXPECT_EQ(file->defines.size(), 1u);
    EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Define));
}

// Arrays count as Variable and extern functions as Function for later kept defines.
TEST(KvCodeWriterFile, LastKindFollowsTheBuilders)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->addComment(QStringLiteral("c"), true, kNone);
    EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Comment));
    file->addInstruction(QStringLiteral("i;"), true, kNone);
    EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Instruction));
    file->addArray(QStringLiteral("int"), QStringLiteral("a"), std::nullopt, false, true, QString(), kNone);
    EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Variable));
    file->addExtFunction(QStringLiteral("void g(void)"), kNone, true);
    EXPECT_EQ(file->lastKind, int(KvCodeWriterKind::Function));
}

// A struct takes members and nested aggregates; an array takes elements and nested aggregates. A
// call of the other kind is dropped.
TEST(KvCodeWriterFile, AggregatesGrowTheirInitializerLists)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    KvCodeWriterStruct *table = file->addStruct(QStringLiteral("t_t"), QStringLiteral("t"), std::nullopt, true, true,
                                                true, kNone);
    table->addMember(QStringLiteral("0"), QStringLiteral("1"), kNone);
    table->addElement(QStringLiteral("dropped"), kNone);
    KvCodeWriterStruct *inner = table->addStruct(QStringLiteral("inner"), kA);
    KvCodeWriterArray *innerArray = table->addArray(QStringLiteral("values"), QStringLiteral("2"), kA);
    // The element was dropped; the nested struct and array under A share a single guard block.
    ASSERT_EQ(table->children.size(), 2u); // the member and one block of the two
    EXPECT_TRUE(dynamic_cast<KvCodeWriterMember *>(table->children[0].get())->keyIsIndex);
    EXPECT_EQ(guardAt(table->children, 1)->children.size(), 2u);
    EXPECT_FALSE(inner->elementOfArray);
    EXPECT_TRUE(innerArray->nested && !innerArray->elementOfArray);
    // Nested children are exported, not const, without index designators, with an empty type and
    // with an attribute that is present but empty.
    EXPECT_TRUE(inner->nested && inner->exported && !inner->isConst && !inner->indexDesignators);
    EXPECT_TRUE(inner->type.isEmpty());
    EXPECT_EQ(inner->attribute, std::optional<QString>(QString()));
    EXPECT_EQ(innerArray->arraySize, QStringLiteral("2"));

    KvCodeWriterArray *array = file->addArray(QStringLiteral("int"), QStringLiteral("a"), std::nullopt, false, true,
                                              QStringLiteral("3"), kNone);
    array->addMember(QStringLiteral("dropped"), QStringLiteral("1"), kNone);
    array->addElement(QStringLiteral("1"), kNone);
    KvCodeWriterStruct *entry = array->addStruct(QStringLiteral("entry"), kNone);
    KvCodeWriterArray *row = array->addArray(QStringLiteral("row"), QStringLiteral("1"), kNone);
    // Element, struct and array are all kept here, and the two aggregates are marked
    // elementOfArray.
    EXPECT_EQ(array->children.size(), 3u);
    EXPECT_TRUE(entry->elementOfArray && entry->nested);
    EXPECT_TRUE(row->elementOfArray && row->nested);
    // A struct in an array never uses index designators.
    entry->addMember(QStringLiteral("k"), QStringLiteral("v"), kNone);
    EXPECT_FALSE(dynamic_cast<KvCodeWriterMember *>(entry->children[0].get())->keyIsIndex);

    KvCodeWriterFunction *function = file->addFunction(QStringLiteral("f"), QStringLiteral("void f(void)"), 0, false,
                                                       kNone, QString(), std::nullopt);
    // Consecutive instructions under A form one block, and a function's instructions are never
    // marked for the header.
    function->addInstruction(QStringLiteral("a;"), kA);
    function->addInstruction(QStringLiteral("b;"), kA);
    ASSERT_EQ(function->children.size(), 1u);
    EXPECT_FALSE(dynamic_cast<KvCodeWriterInstruction *>(guardAt(function->children, 0)->children[0].get())->inHeader);
}

// A second call replaces the first comment. When the file holds nothing else, the combined text is
// just that comment, marked for the header.
TEST(KvCodeWriterFile, CombinedCommentIsReplaced)
{
    const std::unique_ptr<KvCodeWriterFile> file = newFile();
    file->setCombinedComment(QStringLiteral("first"));
    KvCodeWriterComment *second = file->setCombinedComment(QStringLiteral("second"));
    EXPECT_EQ(file->combinedComment.get(), second);
    EXPECT_EQ(second->text, QStringLiteral("second"));
    EXPECT_TRUE(second->inHeader);
    EXPECT_EQ(file->combinedFileText(), QStringLiteral("/* second */\n"));
}

// The size is checked only when both the size and the child count are non-empty; a non-numeric
// size such as N always warns. Child arrays add their first child's size as a second dimension.
// Differing child sizes log a critical naming the first two: 4 and 5 still give "[2][4]".
TEST(KvCodeWriterFile, ArraySizeChecksLogAndStillWriteTheText)
{
    struct Case
    {
        const char *name;
        QString size;
        int elements;
        QStringList childSizes;
        QString dimensions;
        QStringList warnings;
        QStringList criticals;
    };
    const Case cases[] = {
        {"size 3, two elements", "3", 2, {}, "[3]", {"Array a has an array size of 3 but 2 children."}, {}},
        {"size matches", "2", 2, {}, "[2]", {}, {}},
        {"no size: no check", "", 2, {}, "[]", {}, {}},
        {"no children: no check", "3", 0, {}, "[3]", {}, {}},
        {"a macro size always warns", "N", 1, {}, "[N]", {"Array a has an array size of N but 1 children."}, {}},
        {"child arrays", "3", 0, {"4", "4", "4"}, "[3][4]", {}, {}},
        {"child arrays of different sizes", "2", 0, {"4", "5"}, "[2][4]", {},
         {"Array a has children with different array sizes ([4] and [5])."}},
        {"unsized child arrays", "", 0, {"", ""}, "[][]", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KvCodeWriterArray array(QStringLiteral("int"), QStringLiteral("a"), std::nullopt, false, true, false, false,
                                c.size);
        for (int i = 0; i < c.elements; ++i)
            array.addElement(QString::number(i), kNone);
        for (const QString &childSize : c.childSizes)
            array.addArray(QStringLiteral("row"), childSize, kNone);
        // Lines of type QtCriticalMsg are gathered as criticals and all other lines as warnings.
        envtest::LocalLog log;
        EXPECT_EQ(array.dimensionText(), c.dimensions);
        QStringList warnings;
        QStringList criticals;
        for (const envtest::LocalLog::Line &line : log.lines())
            (line.type == QtCriticalMsg ? criticals : warnings).append(line.text);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(criticals, c.criticals);
    }

    // A conditional block counts as one child, and its arrays are not looked at.
    KvCodeWriterArray guarded(QStringLiteral("int"), QStringLiteral("g"), std::nullopt, false, true, false, false,
                              QStringLiteral("2"));
    guarded.addElement(QStringLiteral("1"), kNone);
    guarded.addArray(QStringLiteral("x"), QStringLiteral("7"), kA);
    guarded.addArray(QStringLiteral("y"), QStringLiteral("8"), kA);
    envtest::LocalLog log;
    EXPECT_EQ(guarded.dimensionText(), QStringLiteral("[2]"));
    EXPECT_TRUE(log.lines().isEmpty());
}
