// Instantiating the configurator's template for one device: the walk down the tree, the
// gathered lists and sets, and inline expressions over the device's parameters.
#include "tests/bsp/templatetestsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using Instantiated = velden::config_toolkit::TemplateJson::InstantiatedTemplate;

namespace {

// Gives the path of the board fixture's props.json. Each test builds its own ConfigTemplate from
// it, so no loaded template is shared between tests.
QString boardFile()
{
    return templateFolder(QStringLiteral("board")).filePath(QStringLiteral("props.json"));
}

/// The instantiation as one text, "@" standing for the template folder.
QString describeResult(const Instantiated &result, const QDir &folder)
{
    // Each section comes in a fixed order. describe sorts the lines of a map, so the text does not
    // depend on hash order. Deps are joined in the order the instantiation produced them, so the
    // test also checks their order.
    QString text = QStringLiteral("files:\n%1\ninit:\n%2\ndeps: %3\nvars:\n%4\ncomponents: %5\ndefines: %6")
                       .arg(describe(result.files), describe(result.filesInit), result.deps.join(QLatin1Char(',')),
                            describe(result.makefileVars), describeSets(result.components), describeSets(result.defines));
    // This replaces the absolute fixture path, so the expected strings do not depend on where the
    // fixtures live. For example, "<folder>/src/main.c" becomes "@/src/main.c".
    return text.replace(folder.absolutePath(), QStringLiteral("@"));
}

// Describes only the first option of the set at index set. Callers pass indexes that exist in the
// instantiated component list for that device.
QString optionFiles(const Instantiated &result, int set, const QDir &folder)
{
    return describe(result.components.at(set).options.at(0).files).replace(folder.absolutePath(), QStringLiteral("@"));
}

// With family alpha and core m0 the walk reaches the alpha/m0 leaf. The extra parameter "unused"
// is not named by any branch, and the expected text shows it changes nothing.
TEST(TemplateInstantiation, GathersTheLeafOfTheDevice)
{
    const ConfigTemplate board(boardFile());
    const QDir folder = templateFolder(QStringLiteral("board"));
    const Instantiated result = board.instantiate({{"family", "alpha"}, {"core", "m0"}, {"unused", "x"}});
    // Unknown set names are skipped; the later variable set wins; groups follow the leaf's
    // order and each group its document order.
    EXPECT_EQ(describeResult(result, folder),
              "files:\n"
              "source/board.c=@/src/alpha_m0.c\nsource/main.c=@/src/main.c\nsource/startup.s=@/src/startup_M0.s\n"
              "init:\nREADME.md=@/init/readme.md\n"
              "deps: deps/core-lib.zelx,deps/hal.zelx,deps/alpha-extras.zelx\n"
              "vars:\nCORE=cortex\nHEAP=0x400\n"
              "components: USB stack/Device or host!(USB_DEVICE\"Device\"*,USB_HOST\"Host\")|Display driver(LCD\"LCD\")"
              "|Touch(TOUCH\"Touch\")\n"
              "defines: Debug level(DEBUG_LEVEL=2,DEBUG_LEVEL=0\"Off\"*)");
    // The leaf names usb, absent and display, and absent has no set. So index 0 is the USB set and
    // index 1 is the display set, whose LCD file name comes from the core parameter.
    EXPECT_EQ(optionFiles(result, 0, folder), "source/usb_device.c=@/usb/device.c");
    EXPECT_EQ(optionFiles(result, 1, folder), "source/lcd.c=@/src/lcd_m0.c");
}

// Instantiates the same const template twice with different cores. This checks that inline
// expressions are evaluated per call and not written back into the template.
TEST(TemplateInstantiation, TwoInstantiationsAreIndependent)
{
    const ConfigTemplate board(boardFile());
    const QDir folder = templateFolder(QStringLiteral("board"));
    const QString loaded = describeTemplate(board);
    const Instantiated m0 = board.instantiate({{"family", "alpha"}, {"core", "m0"}});
    const Instantiated m4 = board.instantiate({{"family", "alpha"}, {"core", "m4"}});
    // The m0 leaf lists usb before display, while the m4 leaf lists only display. That is why the
    // display set sits at index 1 here and at index 0 for m4.
    EXPECT_EQ(optionFiles(m0, 1, folder), "source/lcd.c=@/src/lcd_m0.c");
    EXPECT_EQ(optionFiles(m4, 0, folder), "source/lcd.c=@/src/lcd_m4.c");
    // The m4 leaf names only common.txt, so there is no board startup file here. The board file
    // name still follows the core value.
    EXPECT_EQ(describe(m4.files).replace(folder.absolutePath(), "@"),
              "source/board.c=@/src/alpha_m4.c\nsource/main.c=@/src/main.c");
    // The template keeps its load-time option file maps.
    EXPECT_EQ(describe(board.componentSets.value("display").at(0).options.at(0).files)
                  .replace(folder.absolutePath(), "@"),
              "source/lcd.c=@/src/lcd_`${core}`.c");
    // The full description taken before both calls matches the one after them, so instantiate left
    // every loaded member unchanged.
    EXPECT_EQ(describeTemplate(board), loaded);
}

TEST(TemplateInstantiation, TableOfWalks)
{
    const ConfigTemplate board(boardFile());
    const QDir folder = templateFolder(QStringLiteral("board"));
    struct Case
    {
        const char *what;
        QHash<QString, QString> parameters;
        QString expected; // the files, or the message
        // Set only for the constant case, whose text is compared just up to the length of the
        // expected digits.
        bool prefix = false; // expected is only the start of the text
    };
    // Value matching is case-sensitive, so "Alpha" fails like an unknown value. gamma is a core
    // branch with no children, so every core value is unaddressed. In beta's list a parameter
    // named PI takes precedence over the constant of that name.
    const Case cases[] = {
        {"no parameters for a branch root", {}, "Device did not contain parameter family"},
        {"the second level's parameter missing", {{"family", "alpha"}}, "Device did not contain parameter core"},
        {"a value in other case", {{"family", "Alpha"}, {"core", "m0"}},
         "Templates did not address value Alpha for parameter family"},
        {"a branch with only udd_key", {{"family", "gamma"}, {"core", "m0"}},
         "Templates did not address value m0 for parameter core"},
        {"a parameter named PI hides the constant", {{"family", "beta"}, {"PI", "pi"}}, "pi.txt=@/src/pi.txt"},
        {"without it PI is the constant", {{"family", "beta"}}, "3.14159", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        // thrownText catches only std::runtime_error, so any other exception escapes the loop and
        // fails the whole test, not just this case.
        const QString thrown = thrownText([&] { text = describe(board.instantiate(c.parameters).files); });
        // The message takes the place of the files text, so one expected string covers both
        // outcomes.
        if (thrown != QLatin1String("no exception"))
            text = thrown;
        text.replace(folder.absolutePath(), QStringLiteral("@"));
        // For prefix cases only the first expected.size() characters are compared.
        EXPECT_EQ(c.prefix ? text.left(c.expected.size()) : text, c.expected);
    }
}

// A TemplateData object without udd_key is itself the leaf, so an empty parameter map reaches it
// directly.
TEST(TemplateInstantiation, RootLeafNeedsNoParameters)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QDir folder(temp.path());
    {
        QFile props(folder.filePath("props.json"));
        ASSERT_TRUE(props.open(QIODevice::WriteOnly));
        // makefile_vars names a set "none" that the document never defines. The expected empty
        // makefileVars shows that an unknown set name is skipped rather than reported.
        props.write(R"({"TemplateData": {"files": "list.txt", "makefile_vars": "none"}})");
        QFile list(folder.filePath("list.txt"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // Each list line is "source:destination". Here destination b.c maps to a.c, resolved
        // against the template folder.
        list.write("a.c:b.c\n");
    }
    const ConfigTemplate leaf(folder.filePath("props.json"));
    const Instantiated result = leaf.instantiate({});
    EXPECT_EQ(describe(result.files), "b.c=" + folder.absolutePath() + "/a.c");
    EXPECT_TRUE(result.makefileVars.isEmpty());
}

TEST(TemplateInstantiation, RefusesDestinationsThatParametersTakeOutside)
{
    const ConfigTemplate escape(templateFolder(QStringLiteral("escape")).filePath(QStringLiteral("props.json")));
    const QString loaded = describeTemplate(escape);
    const char leaves[] = "Invalid filelist entry in %1. Destination '%2' leaves the BSP folder.";
    // Destinations are checked after parameters are substituted. In the first case "../x" comes
    // from a plain leaf list and the message names escape.txt; in the second "/etc/x" comes from
    // an option list and the message names ESCAPE.
    EXPECT_EQ(thrownText([&] { escape.instantiate({{"kind", "plain"}, {"out", "../x"}}); }),
              QString(leaves).arg("escape.txt", "../x"));
    EXPECT_EQ(thrownText([&] { escape.instantiate({{"kind", "option"}, {"out", "/etc/x"}}); }),
              QString(leaves).arg("ESCAPE", "/etc/x"));
    // "x/../y" stays inside the folder, so it is accepted and kept exactly as written, not
    // normalised.
    EXPECT_EQ(describe(escape.instantiate({{"kind", "option"}, {"out", "x/../y"}}).components.at(0).options.at(0).files),
              "x/../y=" + templateFolder(QStringLiteral("escape")).absolutePath() + "/src/a.c");
    // The failed calls leave the loaded template as it was before them.
    EXPECT_EQ(describeTemplate(escape), loaded);
}

} // namespace
