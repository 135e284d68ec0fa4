/*
 * Checks the option set makePinwrightOptions builds over a base folder: which options its help
 * lists, how parse resolves relative paths against that folder, and which design file wins when
 * two are given. Each test builds its own options over "/base" and parses a list built by args.
 */
#include "app/kvcommandlinedeclaration.h"

#include "toolkit/windows/kvcommandlineoptions.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

// Puts "pinwright" first, because parse takes the whole argument list with the program name in
// front, followed by the given arguments in order.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList result{QStringLiteral("pinwright")};
    for (const char *a : list)
        result.append(QString::fromUtf8(a));
    return result;
}

TEST(PinwrightOptions, HelpShowsTheVisibleOptionsOnly)
{
    const auto options = makePinwrightOptions(QDir(QStringLiteral("/base")));
    // The help wraps long texts; compare with the white space folded.
    const QString help = options->helpText().simplified();
    EXPECT_TRUE(help.contains(QStringLiteral("Provides graphical configuration of hardware peripherals.")));
    for (const char *visible : {"--design <design_file>", "--library <library>", "--check-mpn-list <mpn-list>",
                                "--check-mcu <mpn>", "--check-coprocessors <mpn-list>", "--set-device <mpn-list>",
                                "[design_file]", "--help", "--version",
                                "[DEPRECATED] Replaced by --check-mpn-list. Checks the combined device",
                                "Updates the design with the specified devices. [comma separated list]"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(visible))) << visible;
    // --app-dir is accepted by parse below but must stay out of the help; [design_file] is the
    // only positional argument declared.
    EXPECT_FALSE(help.contains(QStringLiteral("app-dir")));
    EXPECT_EQ(options->positionalArgumentCount(), 1);
}

TEST(PinwrightOptions, ValuesAgainstTheBaseFolder)
{
    const auto options = makePinwrightOptions(QDir(QStringLiteral("/base")));
    // Relative values are joined to /base and absolute ones are kept: "work/a.velden" becomes
    // "/base/work/a.velden", and the comma-separated -l list gives "/base/x/devicesupport.xml" and
    // "/y/d.xml".
    ASSERT_TRUE(options->parse(args({"work/a.velden", "--app-dir", "app", "-l", "x/devicesupport.xml,/y/d.xml",
                                     "--set-device", "A,B", "--check-mpn-list", "M1 M2"})));
    EXPECT_EQ(options->designFile(), QStringLiteral("/base/work/a.velden"));
    EXPECT_EQ(options->pathListValue(options->libraryOptionName),
              (QStringList{"/base/x/devicesupport.xml", "/y/d.xml"}));
    EXPECT_EQ(options->pathListValue(options->appDirOptionName), QStringList{"/base/app"});
    EXPECT_TRUE(options->wasGiven(options->setDeviceOptionName));
    EXPECT_EQ(options->value(options->setDeviceOptionName), QStringLiteral("A,B"));
    ASSERT_TRUE(options->mpnCheckRequest().has_value());
}

TEST(PinwrightOptions, DesignOptionBeforePositionalAndNoCheckWithoutOption)
{
    const auto options = makePinwrightOptions(QDir(QStringLiteral("/base")));
    // When both -d and a positional file are given, the -d value wins; without --check-mpn-list
    // there is no check request.
    ASSERT_TRUE(options->parse(args({"-d", "/abs/d.velden", "other.velden"})));
    EXPECT_EQ(options->designFile(), QStringLiteral("/abs/d.velden"));
    EXPECT_FALSE(options->wasGiven(options->setDeviceOptionName));
    EXPECT_FALSE(options->mpnCheckRequest().has_value());
}

} // namespace
