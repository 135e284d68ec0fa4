// The design-file scan: the design folder, the configurators of the fixture programs for the
// files found and those that could be created, and the removal of a design file.
#include "tests/bsp/bsptestsupport.h"

#include "query/api/program.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bsptest;
using namespace tessaly::zel::zelqueryapi;

namespace {

// Short names of all the fixture programs, used as the filter when every program may give a
// configurator.
const QList<QString> kAllPrograms{"catcfg", "boardcfg", "prio", "upper", "projcfg"};

/// "short name=extension>file name" per entry, the file relative to the package.
QString describe(const velden::config_toolkit::BSPConfiguratorMap &map, const QString &bsp)
{
    // A program with an empty extension shows as "prio=>cfg/design.", where the design file ends
    // in a bare dot.
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts.append(it.key() + "=" + it.value()->extension + ">" + QDir(bsp).relativeFilePath(it.value()->designFile));
    return parts.join(';');
}

// The design files under ".a", ".z" and "cfg/.x" lie in hidden folders, so only "cfg" can become
// the design folder, yet the request in ".deps" is still read.
TEST(DesignScan, TheLoadReadsDependencyFilesOfHiddenFoldersButNoDesignFileThere)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "S", "DEVICE:=M1\n");
    for (const char *file : {"/.a/design.velden", "/cfg/design.velden", "/cfg/.x/design.velden", "/.z/design.velden"})
        kvtest::writeFile(bsp + file, "x");
    kvtest::writeFile(bsp + "/.deps/lib.zelx", "https://git.example/lib.git#release-v1.0.0#$$LOCAL$$/lib\n");
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    model.tools = fixtureTools();
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString())) << texts(errors).join('\n').toStdString();
    // "cfg" is chosen even though ".a" sorts before it, because hidden folders are left out of the
    // design-file search.
    EXPECT_EQ(model.designDir.absolutePath(), bsp + "/cfg");
    ASSERT_EQ(model.assetRequests.size(), 1);
    EXPECT_EQ(model.assetRequests.first()->name(), "lib");
}

// Each row writes its files, loads, sets the filter, scans for device M1, then compares the design
// folder and both configurator maps and expects no errors.
TEST(DesignScan, TableOfPackages)
{
    struct Case
    {
        const char *name;
        QStringList files; // relative to the package
        QList<QString> filter;
        bool ok;
        // The folder holding design.velden, relative to the package; an empty value means the
        // package folder itself, which is also where the folder stays when no design.velden is
        // found.
        QString designFolder; // relative; empty: the package itself
        QString configurators;
        QString creatable;
    };
    // In the row where a file keeps its program out: catcfg is found at x/design.cat, outside the
    // design folder "cfg", so it goes among the configurators and only prio is left creatable, at
    // "cfg/design.".
    const Case cases[] = {
        {"no design.velden: nothing recorded", {"a/design.cat", "design.board.cfg"}, kAllPrograms, true, "", "", ""},
        {"design.velden in capitals does not set the folder", {"a/DESIGN.VELDEN", "b/design.cat"}, kAllPrograms, true,
         "", "", ""},
        {"empty filter records nothing", {"cfg/design.velden", "cfg/design.cat"}, {}, true, "cfg", "", ""},
        {"complete suffix and creatable configurators", {"cfg/design.velden", "cfg/design.board.cfg"}, kAllPrograms,
         true, "cfg", "boardcfg=board.cfg>cfg/design.board.cfg",
         "catcfg=cat>cfg/design.cat;prio=>cfg/design.;upper=CAT2>cfg/design.CAT2"},
        {"a file found keeps its program out of the creatable ones", {"cfg/design.velden", "x/design.cat"},
         {"catcfg", "prio"}, true, "cfg", "catcfg=cat>x/design.cat", "prio=>cfg/design."},
        {"capitals in a program's extension match nothing", {"design.velden", "design.cat2", "design.CAT2"},
         {"upper"}, true, "", "", "upper=CAT2>design.CAT2"},
        {"a project program is never creatable", {"design.velden", "design.proj"}, {"projcfg"}, true, "",
         "projcfg=proj>design.proj", ""},
    };
    const auto tools = fixtureTools();
    // The rows expect the fixture tools to list programs, so an empty list here would make the
    // rows meaningless.
    ASSERT_FALSE(tools->programsWithIcon().isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString bsp = writeBsp(temp.path(), "S", "DEVICE:=M1\n");
        for (const QString &file : c.files)
            kvtest::writeFile(QDir(bsp).filePath(file), "x");
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        model.tools = tools;
        ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
        // The filter is set after the load, and the scan below reads it, so each row's filter
        // applies to that row's scan only.
        model.configuratorFilter = c.filter;
        EXPECT_EQ(model.scanDesignFiles({"M1"}), c.ok);
        EXPECT_EQ(model.designDir.absolutePath(), c.designFolder.isEmpty() ? bsp : bsp + "/" + c.designFolder);
        EXPECT_EQ(describe(model.configurators, bsp), c.configurators);
        EXPECT_EQ(describe(model.creatableConfigurators, bsp), c.creatable);
        EXPECT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();
    }
}

// The configurators of the scan come with their macro values filled in from the design folder
// "config" and the package's MPN list.
TEST(DesignScan, ConfiguratorsCarryTheirMacroValues)
{
    QTemporaryDir temp;
    const QString bsp = copyFixtureBsp("TARGET_KIT", temp.path());
    QueryAPIErrorList errors;
    QueryProbe model(errors, nullptr);
    model.tools = fixtureTools();
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    model.configuratorFilter = {"boardcfg", "catcfg"};
    ASSERT_TRUE(model.scanDesignFiles(model.mpnList()));
    const QString cfg = bsp + "/config/";
    const auto board = model.configurators.value("boardcfg");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->program->shortName(), QStringLiteral("boardcfg"));
    // CFGARGS takes the found design file and "pins.cfg", both as full paths in the design folder.
    EXPECT_EQ(board->macroValues.value("CFGARGS"), "-d " + cfg + "design.board.cfg -c " + cfg + "pins.cfg");
    // The MPN list is joined with commas, for example "VM0S32-QFN32,VM0S32-QFN24".
    EXPECT_EQ(board->macroValues.value("MPN_LIST_OPT"), "--check-mpn-list VM0S32-QFN32,VM0S32-QFN24");
    const auto cat = model.creatableConfigurators.value("catcfg");
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->designFile, cfg + "design.cat");
    // A creatable configurator gets its macro values too, built from the path its design file
    // would have.
    EXPECT_EQ(cat->macroValues.value("FINDFILE"), cfg + "design.cat");

    // A rescan makes new records: the maps no longer share them.
    const auto before = model.configurators;
    ASSERT_TRUE(model.scanDesignFiles(model.mpnList()));
    // The earlier copy of the map still points to the old record, so each scan makes new records
    // instead of updating the old ones in place.
    EXPECT_NE(before.value("boardcfg"), model.configurators.value("boardcfg"));
}

// Two files in different folders that catcfg could claim make the scan fail; a filter that leaves
// them unclaimed does not.
TEST(DesignScan, TwoFilesOfAFilteredExtension)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
    kvtest::writeFile(bsp + "/design.velden", "x");
    kvtest::writeFile(bsp + "/a/design.CAT", "x");
    kvtest::writeFile(bsp + "/b/design.cat", "x");
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    model.tools = fixtureTools();
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    model.configuratorFilter = {"catcfg", "prio"};
    EXPECT_FALSE(model.scanDesignFiles({"M1"}));
    ASSERT_EQ(errors.size(), 1);
    const QString text = texts(errors).first();
    // Either file may appear in the message, so the test does not fix the order in which the
    // folders are walked.
    EXPECT_TRUE(text == "The BSP contained multiple files named " + bsp + "/a/design.CAT."
                || text == "The BSP contained multiple files named " + bsp + "/b/design.cat.")
        << text.toStdString();
    // The scan stops at the duplicate, before the creatable configurators are worked out.
    EXPECT_TRUE(model.creatableConfigurators.isEmpty()) << "the second pass is not reached";

    // Without a filtered configurator for the extension, two files are no error.
    errors.clear();
    model.configuratorFilter = {"prio"};
    // With only prio in the filter, the two "cat" files belong to no configurator, so finding both
    // is no error.
    EXPECT_TRUE(model.scanDesignFiles({"M1"}));
    EXPECT_TRUE(errors.isEmpty());
}

// Without a tools database the scan still succeeds and still sets the design folder, but records
// no configurators.
TEST(DesignScan, WithoutToolsDatabaseNothingIsRecorded)
{
    QTemporaryDir temp;
    const QString bsp = copyFixtureBsp("TARGET_KIT", temp.path());
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    model.configuratorFilter = kAllPrograms;
    EXPECT_TRUE(model.scanDesignFiles({"M1"}));
    EXPECT_TRUE(model.configurators.isEmpty());
    EXPECT_TRUE(model.creatableConfigurators.isEmpty());
    EXPECT_EQ(model.designDir.absolutePath(), bsp + "/config");
    EXPECT_TRUE(errors.isEmpty());
}

TEST(DesignScan, LinkLoopIsNotFollowed)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "L", "DEVICE:=M1\n");
    kvtest::writeFile(bsp + "/sub/design.velden", "x");
    // POSIX symlinks: "sub/up" leads back to the package and "self" to itself, so a walk that
    // followed links would loop forever.
    ASSERT_EQ(::symlink("..", QFile::encodeName(bsp + "/sub/up").constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(bsp + "/self").constData()), 0);
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    model.tools = fixtureTools();
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    model.configuratorFilter = {"catcfg"};
    EXPECT_TRUE(model.scanDesignFiles({"M1"}));
    // The scan ends despite both loops and finds only "sub/design.velden", through the real
    // folder.
    EXPECT_EQ(model.designDir.absolutePath(), bsp + "/sub");
    EXPECT_EQ(describe(model.creatableConfigurators, bsp), "catcfg=cat>sub/design.cat");
}

TEST(DesignScan, RemoveDesignFile)
{
    QTemporaryDir temp;
    const QString bsp = copyFixtureBsp("TARGET_KIT", temp.path());
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    model.tools = fixtureTools();
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    model.configuratorFilter = {"boardcfg"};
    ASSERT_TRUE(model.scanDesignFiles(model.mpnList()));
    ASSERT_TRUE(model.configurators.contains("boardcfg"));
    QSignalSpy changed(&model, &ConfigProbe::designFilesChanged);

    const QString missing = bsp + "/config/design.none";
    // A missing file gives false and one error, and the change signal is not sent.
    EXPECT_FALSE(model.removeDesignFile(missing));
    EXPECT_EQ(texts(errors), QStringList{"File " + missing + " did not exist."});
    EXPECT_EQ(changed.count(), 0);

    errors.clear();
    // A successful removal rescans: boardcfg moves from the found configurators to the creatable
    // ones, at the path of the removed file.
    EXPECT_TRUE(model.removeDesignFile(bsp + "/config/design.board.cfg"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(QFile::exists(bsp + "/config/design.board.cfg"));
    EXPECT_TRUE(model.configurators.isEmpty());
    EXPECT_EQ(describe(model.creatableConfigurators, bsp), "boardcfg=board.cfg>config/design.board.cfg");

    // The signal comes also when the rescan fails.
    kvtest::writeFile(bsp + "/a/design.board.cfg", "x");
    kvtest::writeFile(bsp + "/b/design.board.cfg", "x");
    kvtest::writeFile(bsp + "/c/design.other", "x");
    // The rescan after this removal fails on the two "board.cfg" files, so the call returns false,
    // yet the signal is still sent.
    EXPECT_FALSE(model.removeDesignFile(bsp + "/c/design.other"));
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
