/*
 * Tests how ZelProjectInfo collects the paths to ignore and the "addme" paths of a project. The
 * sources are ".kvignore" files, the "opt" arrays of "props.json" and the ignore paths passed to
 * scanAssets, all laid out on disk through ProjectTree. Results are compared as paths relative to
 * the project, in the order they were collected. The tests also show which problems end a scan and
 * which only add a warning while the remaining rules still apply.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/core/projects/zelassetrequest.h"
#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace tessaly::zel::zelqueryapi;
using querytest::ProjectTree;

namespace {

/// A scanned project with the asset "lib" in libs/lib.
std::shared_ptr<ZelProjectInfo> scannedWithLib(ProjectTree &tree, QueryAPIErrorList &errors)
{
    // The asset "lib" is declared at "$$LOCAL$$/lib" and, once scanned, lives in "libs/lib", which
    // the $(SEARCH_lib) references below resolve to.
    tree.assetFile("deps/lib.zel", "lib", "$$LOCAL$$/lib");
    tree.folder("libs/lib/docs");
    auto info = tree.make();
    EXPECT_TRUE(info->scanAssets(errors, {}, {})) << querytest::entries(errors).join('\n').toStdString();
    return info;
}

} // namespace

TEST(IgnoreRules, ReadsIgnoreFileLinesAsATable)
{
    const struct
    {
        const char *name;
        QByteArray lines;
        // Paths read from the file are relative to the file's folder, "rules", except asset
        // references, which resolve into "libs/lib".
        QStringList ignored;  // relative to the project
        bool invalidLine;
    } cases[] = {
        {"comments, blanks, missing paths", "# note\n\n  build  \nmissing/dir\n", {"build"}, false},
        {"a hash inside is part of the path", "src # old\r\nsrc\r\n", {"src # old", "src"}, false},
        {"asset reference", "$(SEARCH_lib)\n", {"libs/lib"}, false},
        {"asset reference with a rest", "$(SEARCH_lib)/docs\n", {"libs/lib/docs"}, false},
        {"unknown asset alone", "$(SEARCH_none)\n", {}, false},
        {"unknown asset inside a path", "a/$(SEARCH_none)/x\n", {"a/x"}, false},
        {"second reference stays literal", "$(SEARCH_lib)/$(SEARCH_lib)\n", {"libs/lib/$(SEARCH_lib)"}, false},
        {"case-sensitive reference", "$(search_lib)\n", {}, false},
        {"unclosed reference, later lines still read", "$(SEARCH_lib\nbuild\n", {"build"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectTree tree;
        QueryAPIErrorList errors;
        auto info = scannedWithLib(tree, errors);
        // The same names also exist at the project root, so a line resolved against the root
        // instead of "rules" would show up wrongly.
        for (const char *folder : {"build", "src # old", "src", "a/x", "libs/lib/$(SEARCH_lib)"})
            tree.folder(folder);
        tree.file("rules/.kvignore", c.lines);
        tree.folder("rules/build");
        tree.folder("rules/src # old");
        tree.folder("rules/src");
        tree.folder("rules/a/x");
        FileInfoSet ignored;
        errors.clear();
        info->readIgnoreFile(tree.path("rules/.kvignore"), ignored, errors);
        QStringList expected;
        for (const QString &path : c.ignored)
            expected.append(path.startsWith("libs/") ? path : "rules/" + path);
        EXPECT_EQ(tree.relative(ignored.entries()), expected);
        // Only the unclosed reference gives a message, and the lines after it are still read.
        const QStringList messages =
            c.invalidLine ? QStringList{QStringLiteral("4:the kvignore file '%1' contains a line '$(SEARCH_lib' that is invalid")
                                            .arg(tree.path("rules/.kvignore"))}
                          : QStringList();
        EXPECT_EQ(querytest::entries(errors), messages);
    }
}

TEST(IgnoreRules, RootIgnoreFileProblemsEndTheScan)
{
    ProjectTree tree;
    tree.file(".kvignore", "$(SEARCH_lib\nbuild\n");
    tree.folder("build");
    tree.bsp("TARGET_B");
    auto info = tree.make();
    QueryAPIErrorList errors;
    // An invalid line in the root ignore file makes the scan fail. The lines after it still apply,
    // but no BSP instance is found.
    EXPECT_FALSE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(querytest::entries(errors),
              QStringList{QStringLiteral("4:the kvignore file '%1' contains a line '$(SEARCH_lib' that is invalid")
                              .arg(tree.path(".kvignore"))});
    EXPECT_EQ(tree.relative(info->ignoreSet().entries()), QStringList{"build"});
    EXPECT_TRUE(info->zelBspInstances().isEmpty());

    FileInfoSet none;
    errors.clear();
    // A missing ignore file adds one error saying it cannot be opened.
    info->readIgnoreFile(tree.path("none/.kvignore"), none, errors);
    EXPECT_EQ(querytest::entries(errors),
              QStringList{QStringLiteral("4:cannot open file '%1' for reading").arg(tree.path("none/.kvignore"))});
}

TEST(IgnoreRules, EveryRuleSourceAddsToOneSet)
{
    ProjectTree tree;
    tree.assetFile("deps/lib.zel", "lib", "$$LOCAL$$/lib");
    // The asset's opt.ignore is relative to the asset folder. The number 7 is skipped, and "build"
    // is ignored once although three sources name it.
    tree.file("libs/lib/props.json", R"({"opt": {"ignore": ["../../build", 7, "../../gen"], "addme": ["../../build/keep"]}})");
    tree.file(".kvignore", "build\n");
    tree.folder("build/keep");
    tree.folder("gen");
    tree.folder("other");
    auto info = tree.make();
    QueryAPIErrorList errors;
    ASSERT_TRUE(info->scanAssets(errors, {}, {"build", "", "missing"}));
    EXPECT_EQ(querytest::entries(errors), QStringList());
    EXPECT_EQ(tree.relative(info->ignoreSet().entries()), QStringList({"build", "gen"}));
    EXPECT_EQ(tree.relative(info->addmePaths().entries()), QStringList{"build/keep"});
    // The passed ignore paths are kept as given, the empty and the missing one included, though
    // they add nothing to the set.
    EXPECT_EQ(info->ignorePaths(), QStringList({"build", "", "missing"}));
}

TEST(IgnoreRules, MixingAssetRuleKindsIsWarned)
{
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing);
        ProjectTree tree;
        tree.assetFile("deps/lib.zel", "lib", "$$LOCAL$$/lib");
        tree.file("libs/lib/props.json", existing ? R"({"opt": {"ignore": ["docs"]}})" : R"({"opt": {"ignore": ["gone"]}})");
        tree.file("libs/lib/.kvignore", "tmp\n");
        tree.folder("libs/lib/docs");
        tree.folder("libs/lib/tmp");
        auto info = tree.make();
        QueryAPIErrorList errors;
        ASSERT_TRUE(info->scanAssets(errors, {}, {}));
        // Both kinds apply; the warning only names the mix.
        EXPECT_EQ(querytest::entries(errors),
                  existing ? QStringList{"3:" + tree.path("libs/lib") + ": .kvignore should not be used with opt.ignore"}
                           : QStringList());
        EXPECT_EQ(tree.relative(info->ignoreSet().entries()),
                  existing ? QStringList({"libs/lib/tmp", "libs/lib/docs"}) : QStringList{"libs/lib/tmp"});
    }
}

TEST(IgnoreRules, BspRuleProblemsAreWarningsAndTheRestApplies)
{
    ProjectTree tree;
    tree.bsp("TARGET_B", "{broken");
    tree.file("TARGET_B/.kvignore", "$(SEARCH_x\nobj\n");
    tree.file("TARGET_B/sub/board.kvignore.bak", "gen\n");
    tree.file("TARGET_B/sub/kvignore", "docs\n");
    for (const char *folder : {"TARGET_B/obj", "TARGET_B/sub/gen", "TARGET_B/sub/docs"})
        tree.folder(folder);
    auto info = tree.make();
    QueryAPIErrorList errors;
    // The BSP instance itself reads "props.json" and refuses it: that ends the scan.
    EXPECT_FALSE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(errors.errorCount(), 1);

    tree.file("TARGET_B/props.json", R"({"opt": {"ignore": ["doc2"], "addme": ["obj/keep", "elsewhere"]}})");
    tree.folder("TARGET_B/doc2");
    tree.folder("TARGET_B/obj/keep");
    tree.folder("TARGET_B/elsewhere");
    errors.clear();
    // After the fix, the invalid kvignore line in the BSP is only a warning. "board.kvignore.bak"
    // is read, while "sub/kvignore" is not. "obj/keep" lies inside the ignored "obj" and is kept;
    // "elsewhere" lies in no ignored folder and is reported as having no effect.
    ASSERT_TRUE(info->rescanAssets(errors));
    EXPECT_EQ(querytest::entries(errors),
              QStringList({QStringLiteral("3:the kvignore file '%1' contains a line '$(SEARCH_x' that is invalid")
                               .arg(tree.path("TARGET_B/.kvignore")),
                           "1:addme path has no effect: " + tree.path("TARGET_B/elsewhere")}));
    EXPECT_EQ(tree.relative(info->ignoreSet().entries()),
              QStringList({"TARGET_B/obj", "TARGET_B/sub/gen", "TARGET_B/doc2"}));
    EXPECT_EQ(tree.relative(info->addmePaths().entries()), QStringList{"TARGET_B/obj/keep"});
}

TEST(IgnoreRules, UnreadableAssetPropertiesMakeTheAssetMissing)
{
    ProjectTree tree;
    tree.assetFile("deps/lib.zel", "lib", "$$LOCAL$$/lib");
    tree.assetFile("deps/gone.zel", "gone", "$$LOCAL$$/gone");
    tree.file("libs/lib/props.json", "{not json");
    auto info = tree.make();
    QueryAPIErrorList errors;
    // Unreadable properties give one error, and that asset joins the missing one: both are listed,
    // "gone" before "lib", and no asset instance is made.
    EXPECT_FALSE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(errors.errorCount(), 1);
    ASSERT_EQ(info->missingAssets().size(), 2);
    EXPECT_EQ(info->missingAssets().at(0)->assetName(), "gone");
    EXPECT_EQ(info->missingAssets().at(1)->assetName(), "lib");
    EXPECT_TRUE(info->zelAssetInstances().isEmpty());
}

TEST(IgnoreRules, OptArraysTakeExistingStringsOnly)
{
    ProjectTree tree;
    tree.folder("a");
    tree.folder("b");
    const QJsonValue opt = QJsonDocument::fromJson(R"({"ignore": ["a", 1, null, "missing", "./b/../a", "b"],
                                                      "addme": "a"})").object();
    // Only strings naming existing paths are taken; "./b/../a" is cleaned to "a" and kept once. A
    // non-array "addme" and an empty value give empty sets.
    EXPECT_EQ(tree.relative(optIgnorePaths(opt, QDir(tree.project)).entries()), QStringList({"a", "b"}));
    EXPECT_TRUE(optAddmePaths(opt, QDir(tree.project)).isEmpty());
    EXPECT_TRUE(optIgnorePaths(QJsonValue(), QDir(tree.project)).isEmpty());
    // Relative paths are cleaned against the base, absolute ones are only cleaned.
    EXPECT_EQ(resolvePath("x/../y", QDir("/base")), "/base/y");
    EXPECT_EQ(resolvePath("/abs/./p", QDir("/base")), "/abs/p");
}
