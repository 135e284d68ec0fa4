/*
 * Tests DevicePathsOverrider, which takes comma-separated library file paths from a -l or
 * --library argument, else from ZEL_DEVICE_LIBRARY_PATHS, or from a design file's
 * device_library_hint_path attribute. From those paths it reports a device-db folder, the other
 * library folders, whether an override is in effect, and error entries. The fixture writes one
 * file per lettered folder under a temporary directory, and the case texts write that directory as
 * "$", which fill() replaces before each comparison. processArgs may run only once per object, so
 * every case builds a new overrider and then checks the result, processState, the folders, the
 * errors and the variable's value afterwards.
 */
#include "query/core/devicepathsoverrider.h"

#include "query/api/queryapierrorlist.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"
#include "toolkit/core/kvinputfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace tessaly::zel::zelqueryapi;
using querytest::entries;
using kvtest::ScopedEnv;

namespace {

// The variable the overrider reads when no option is given, and which the cases expect it to
// rewrite with the accepted list; every test scopes its value with ScopedEnv so no test sees
// another's setting.
const char kVariable[] = "ZEL_DEVICE_LIBRARY_PATHS";


// Library files in a temporary folder; "$" in a case's texts stands for that folder.
class OverriderTest : public ::testing::Test
{
protected:
    // From the expected results below: a (devicesupport.xml) and c become device-db folders, b and
    // e become library folders, f and g yield neither, and e, h, i, j and k each lead to an error
    // or are passed over.
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no case runs without the folder.
        ASSERT_TRUE(dir.isValid());
        const QDir root(dir.path());
        kvtest::writeFile(root.filePath("a/devicesupport.xml"), "<library/>");
        kvtest::writeFile(root.filePath("b/props.json"), R"({"configurator_support": {"enabled": true}})");
        kvtest::writeFile(root.filePath("c/props.json"), R"({"devicedb": true})");
        kvtest::writeFile(root.filePath("d/props.json"), R"({"devicedb": true})");
        // A non-bool devicedb next to a true support flag: the case lists e as a library folder
        // yet still records an error for the devicedb value.
        kvtest::writeFile(root.filePath("e/props.json"), R"({"devicedb": "yes", "configurator_support": true})");
        kvtest::writeFile(root.filePath("f/props.json"), R"({"devicedb": false})");
        kvtest::writeFile(root.filePath("g/props.json"), R"({"devicedb": true, "configurator_support": {"enabled": false}})");
        kvtest::writeFile(root.filePath("h/props.json"), R"({"configurator_support": {"enabled": "on"}})");
        // Cut off mid-object, so parsing fails with "unterminated object".
        kvtest::writeFile(root.filePath("i/props.json"), R"({"devicedb": )");
        kvtest::writeFile(root.filePath("j/readme.txt"), "text");
        // A JSON array at the top level: the last case expects neither a folder nor an error from
        // it.
        kvtest::writeFile(root.filePath("k/props.json"), R"([true])");
    }
    // The text is taken by value, so replace() works on a copy; every '$' is replaced, e.g. "$/a"
    // with the folder /tmp/x becomes "/tmp/x/a".
    QString fill(QString text) const { return text.replace('$', dir.path()); }
    QStringList fill(const QStringList &texts) const
    {
        QStringList out;
        for (const QString &text : texts)
            out.append(fill(text));
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(OverriderTest, ArgumentsAndEnvironment)
{
    // One row: the arguments and the variable before the call, then every result of processArgs
    // that the loop checks.
    struct Case
    {
        const char *name;
        QStringList arguments;
        const char *environment; // the variable before the call; null: unset
        // Expected return value; it also sets the expected processState, 1 for true and 2 for
        // false.
        bool result;
        QString deviceDb;
        QStringList libraries;
        bool overridden;
        std::optional<QString> exported; // the variable afterwards
        // Expected error entries in order, as entries() renders them, with '$' filled in.
        QStringList errors;
    };
    // Worked rows: in "the variable" the empty item between the two commas is skipped and the
    // variable is rewritten without it; in "option beats variable" the -l value replaces the
    // variable's value; "lone comma" names nothing, so the call succeeds and overrides yet leaves
    // the variable unset; in "two databases" the call fails, c stays the device-db folder and a is
    // listed as a library.
    const Case cases[] = {
        {"nothing", {"prog"}, nullptr, true, "", {}, false, std::nullopt, {}},
        {"empty variable", {"prog"}, "", true, "", {}, false, "", {}},
        {"-l with two",
         {"prog", "-l", "$/a/devicesupport.xml,$/b/props.json"},
         nullptr,
         true,
         "$/a",
         {"$/a", "$/b"},
         true,
         "$/a/devicesupport.xml,$/b/props.json",
         {}},
        {"the variable",
         {"prog", "--other"},
         "$/c/props.json,,$/b/props.json",
         true,
         "$/c",
         {"$/b"},
         true,
         "$/c/props.json,$/b/props.json", // the named files, joined again
         {}},
        {"option beats variable", {"prog", "--library", "$/b/props.json"}, "$/c/props.json", true, "", {"$/b"}, true,
         "$/b/props.json", {}},
        {"twice",
         {"prog", "--library", "$/a/devicesupport.xml", "-l", "$/b/props.json"},
         nullptr,
         false,
         "",
         {},
         true,
         std::nullopt,
         {"4:Invalid argument: --library/-l specified more than once"}},
        {"no value", {"prog", "--library"}, nullptr, false, "", {}, true, std::nullopt,
         {"4:Expected argument after --library"}},
        {"lone comma", {"prog", "-l", ","}, nullptr, true, "", {}, true, std::nullopt, {}},
        {"two databases",
         {"prog", "-l", "$/c/props.json,$/a/devicesupport.xml"},
         nullptr,
         false,
         "$/c",
         {"$/a"},
         true,
         std::nullopt,
         {"4:More than one device-db library:\n$/c\n$/a"}},
        {"bad devicedb, true support", {"prog", "-l", "$/e/props.json"}, nullptr, true, "", {"$/e"}, true,
         "$/e/props.json", {"4:$/e/props.json: devicedb must be bool"}},
        {"plain props and disabled support",
         {"prog", "-l", "$/f/props.json,$/g/props.json"},
         nullptr,
         true,
         "",
         {},
         true,
         "$/f/props.json,$/g/props.json",
         {}},
        {"bad support",
         {"prog", "-l", "$/h/props.json"},
         nullptr,
         true,
         "",
         {},
         true,
         "$/h/props.json",
         {"4:$/h/props.json: configurator_support.enabled must be bool"}},
        {"missing, unparsable, other name",
         {"prog", "-l", "$/none/props.json,$/i/props.json,$/j/readme.txt,$/k/props.json"},
         nullptr,
         true,
         "",
         {},
         true,
         "$/none/props.json,$/i/props.json,$/j/readme.txt,$/k/props.json",
         {"4:$/none: Asset not found", "4:Failed to parse $/i/props.json: unterminated object",
          "3:Invalid asset: File used '$/j' is not 'devicesupport.xml' or 'props.json'"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The filled text is converted to the local 8-bit encoding, or the variable is unset when
        // the row gives null; ScopedEnv restores it when the iteration ends.
        ScopedEnv variable(kVariable, c.environment ? fill(c.environment).toLocal8Bit().constData() : nullptr);
        // A fresh overrider per row, because a second processArgs on one object throws.
        DevicePathsOverrider overrider;
        QueryAPIErrorList errors;
        EXPECT_EQ(overrider.processArgs(fill(c.arguments), errors), c.result);
        EXPECT_EQ(overrider.processState(), c.result ? 1 : 2);
        EXPECT_EQ(overrider.deviceDbPath(), fill(c.deviceDb));
        EXPECT_EQ(overrider.libraryDirectories(), fill(c.libraries));
        EXPECT_EQ(overrider.isOverridden(), c.overridden);
        // When the lists differ, the streamed text prints the actual entries joined by " | ".
        EXPECT_EQ(entries(errors), fill(c.errors)) << entries(errors).join(" | ").toStdString();
        // The row's exported text if it has one, else the unchanged value from before the call,
        // else unset; e.g. "twice" has neither, so the variable must stay unset.
        const std::optional<QString> expected =
            c.exported ? std::optional<QString>(fill(*c.exported))
                       : (c.environment ? std::optional<QString>(fill(c.environment)) : std::nullopt);
        EXPECT_EQ(qEnvironmentVariableIsSet(kVariable), expected.has_value());
        if (expected)
            EXPECT_EQ(qEnvironmentVariable(kVariable), *expected);
    }
}

// A relative -l path is resolved against the current directory for the reported folder, while the
// variable keeps the text exactly as it was given.
TEST_F(OverriderTest, RelativeLibraryPathsGiveAbsoluteFolders)
{
    ScopedEnv variable(kVariable, nullptr);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    DevicePathsOverrider overrider;
    QueryAPIErrorList errors;
    const bool ok = overrider.processArgs({"prog", "-l", "a/devicesupport.xml"}, errors);
    // Restored right after the call and before any check, so later tests run in the previous
    // directory.
    QDir::setCurrent(previous);
    EXPECT_TRUE(ok);
    EXPECT_EQ(overrider.deviceDbPath(), dir.filePath("a"));
    EXPECT_EQ(qEnvironmentVariable(kVariable), "a/devicesupport.xml");
}

// A second processArgs throws std::logic_error both after a successful first call ({"prog"}) and
// after a failed one (-l with no value).
TEST_F(OverriderTest, ProcessesOnlyOnce)
{
    ScopedEnv variable(kVariable, nullptr);
    for (const QStringList &arguments : {QStringList{"prog"}, QStringList{"prog", "-l"}}) {
        DevicePathsOverrider overrider;
        QueryAPIErrorList errors;
        overrider.processArgs(arguments, errors);
        try {
            overrider.processArgs(arguments, errors);
            // Reached only when the second call returned instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error &e) {
            EXPECT_STREQ(e.what(), "DevicePathsOverrider: processArgs cannot be invoked more than once");
        }
    }
}

TEST_F(OverriderTest, DesignFileHints)
{
    ScopedEnv variable(kVariable, nullptr);
    const QDir root(dir.path());
    // The attribute separates paths with ';' and holds one empty item; the XML declaration and the
    // comment before the root must not stop the read.
    kvtest::writeFile(root.filePath("work/design.xml"),
                      "<?xml version=\"1.0\"?>\n<!-- c -->\n<design device_library_hint_path=\"../a/devicesupport.xml;;"
                      "../b/props.json;missing/props.json\"><x/></design>\n");
    kvtest::writeFile(root.filePath("work/plain.xml"), "<design/>");
    // Empty items are dropped and relative paths resolve against the design's folder:
    // "../a/devicesupport.xml" from $/work gives $/a/devicesupport.xml, and "missing/props.json"
    // gives $/work/missing/props.json.
    EXPECT_EQ(DevicePathsOverrider::readDesignLibraryHints(root.filePath("work/design.xml")),
              fill(QStringList{"$/a/devicesupport.xml", "$/b/props.json", "$/work/missing/props.json"}));
    // A design without the attribute, a missing design and an empty path each give an empty list.
    EXPECT_TRUE(DevicePathsOverrider::readDesignLibraryHints(root.filePath("work/plain.xml")).isEmpty());
    EXPECT_TRUE(DevicePathsOverrider::readDesignLibraryHints(root.filePath("work/none.xml")).isEmpty());
    EXPECT_TRUE(DevicePathsOverrider::readDesignLibraryHints(QString()).isEmpty());

    DevicePathsOverrider byDesign;
    QueryAPIErrorList errors;
    // The missing hinted folder is reported as an error, yet the call succeeds and the override
    // applies.
    EXPECT_TRUE(byDesign.applyDesignFile(root.filePath("work/design.xml"), errors));
    EXPECT_TRUE(byDesign.isOverridden());
    EXPECT_EQ(byDesign.deviceDbPath(), dir.filePath("a"));
    EXPECT_EQ(entries(errors), fill(QStringList{"4:$/work/missing: Asset not found"}));
    EXPECT_TRUE(byDesign.applyDesignFile(root.filePath("work/design.xml"), errors)); // the same file: nothing more
    // Folders a and b; the missing folder is not listed.
    EXPECT_EQ(byDesign.libraryDirectories().size(), 2);

    DevicePathsOverrider byArguments;
    // errors is not cleared here, so it still holds the entry from byDesign.
    EXPECT_TRUE(byArguments.processArgs({"prog", "-l", fill("$/b/props.json")}, errors));
    // applyDesignFile still returns true when arguments have already set the paths.
    EXPECT_TRUE(byArguments.applyDesignFile(root.filePath("work/design.xml"), errors));
    EXPECT_EQ(byArguments.deviceDbPath(), QString()); // arguments win

    DevicePathsOverrider designArgs;
    // Cleared so that the contains() check below sees only designArgs' entries.
    errors.clear();
    // -d names the design file; a --design with nothing after it fails and records an error.
    EXPECT_TRUE(designArgs.processDesignArgs({"prog", "-d", root.filePath("work/design.xml")}, errors));
    EXPECT_TRUE(designArgs.isOverridden());
    EXPECT_FALSE(designArgs.processDesignArgs({"prog", "--design"}, errors));
    EXPECT_TRUE(entries(errors).contains("4:Expected design file argument after --design"));
}

// A design that is a pipe, a device, a folder, too large or declares a document type gives no
// hints, at once, and the refusal names it.
TEST_F(OverriderTest, HostileDesignFilesGiveNoHints)
{
    // Each maker puts one kind of file at the same design path, and for each kind the read must
    // return within a second, with no hints and exactly one warning naming the design.
    const QString design = QDir(dir.path()).filePath("work/design.xml");
    std::vector<std::pair<std::string, std::function<void()>>> makers;
    for (const kvtest::HostileCase &c : kvtest::hostileCases())
        makers.emplace_back(c.name, [&design, c] {
            kvtest::makeHostileFile(c.kind, design, velden::config_toolkit::kvinputbound::kDesign);
        });
    makers.emplace_back("document type", [&design] {
        // An internal entity that would expand to a real hint path; the expectations below require
        // the document type to be refused rather than expanded.
        kvtest::writeFile(design, "<!DOCTYPE d [<!ENTITY e \"../a/devicesupport.xml\">]><d device_library_hint_path=\"&e;\"/>");
    });
    for (const auto &[name, make] : makers) {
        SCOPED_TRACE(name);
        make();
        // Starts non-empty, so an empty list afterwards shows the call returned and assigned its
        // result.
        QStringList hints{"unread"};
        QStringList warnings;
        // The time limit catches a read that blocks on a pipe or device; warnings emitted during
        // the read are collected for the check below.
        ASSERT_TRUE(kvtest::returnsWithinASecond(dir.path(), [&] {
            warnings = kvtest::warningsDuring([&] { hints = DevicePathsOverrider::readDesignLibraryHints(design); });
        }));
        EXPECT_TRUE(hints.isEmpty());
        // Exactly one warning names the design path; on failure every warning is printed.
        EXPECT_EQ(warnings.filter(design).size(), 1) << warnings.join('\n').toStdString();
        // Removed so the next maker starts from a free path.
        QFile::remove(design);
    }
}
