/*
 * Tests equality, cloning and copying of the location classes and the custom tool view.
 * Location-info locations compare all five strings, and equality is checked in both directions and
 * with != against a generic location. Generic locations compare text case-sensitively and paths
 * exactly. The tool view reads UTF-8 text from the back end's record and compares its path and its
 * ordered arguments.
 */
#include "rpc/gen/configurator_types.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/zelcustomtoolview.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velden::config_toolkit;

TEST(Location, EqualityAcrossClasses)
{
    const KvLocationInfoLocation info("dev0", "uart[0]", "sub", "baud", "UART 0");
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<KvLocation>()> make;
        bool equal;
    };
    const Case cases[] = {
        {"same five strings",
         [] { return std::make_unique<KvLocationInfoLocation>("dev0", "uart[0]", "sub", "baud", "UART 0"); }, true},
        {"other sub-location",
         [] { return std::make_unique<KvLocationInfoLocation>("dev0", "uart[0]", "", "baud", "UART 0"); }, false},
        {"other display name",
         [] { return std::make_unique<KvLocationInfoLocation>("dev0", "uart[0]", "sub", "baud", "uart 0"); }, false},
        {"generic location with the same text and path",
         [] { return std::make_unique<KvGenericLocation>("UART 0", QStringList{"dev0", "uart[0]", "sub", "baud"}); },
         false},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<KvLocation> other = c.make();
        // Comparing both ways and with != catches a comparison that holds in one direction only,
        // across the two classes.
        EXPECT_EQ(info == *other, c.equal) << c.name;
        EXPECT_EQ(*other == info, c.equal) << c.name;
        EXPECT_EQ(info != *other, !c.equal) << c.name;
    }
    // A default location has a path of four empty strings and no display name.
    EXPECT_EQ(KvLocationInfoLocation(), KvLocationInfoLocation());
    EXPECT_EQ(KvLocationInfoLocation().path(), QStringList({"", "", "", ""}));
    EXPECT_TRUE(KvLocationInfoLocation().displayName().isEmpty());
}

TEST(Location, GenericLocationComparesTextAndPath)
{
    const KvGenericLocation file("design.velden", {});
    struct Case
    {
        QString text;
        QStringList path;
        bool equal;
    };
    // "Design.velden" differs only in case and is unequal, so text compares case-sensitively. A
    // path of one empty string differs from an empty path.
    const Case cases[] = {{"design.velden", {}, true},
                          {"Design.velden", {}, false},
                          {"design.velden", {"a"}, false},
                          {"design.velden", {""}, false}};
    for (const Case &c : cases)
        EXPECT_EQ(file == KvGenericLocation(c.text, c.path), c.equal) << c.text.toStdString();

    const std::unique_ptr<KvLocation> copy = file.clone();
    // clone makes a new object of the same class that compares equal.
    EXPECT_NE(copy.get(), &file);
    EXPECT_NE(dynamic_cast<KvGenericLocation *>(copy.get()), nullptr);
    EXPECT_EQ(*copy, file);
    EXPECT_EQ(copy->displayName(), "design.velden");
}

TEST(Location, CloneAndCopyKeepEverything)
{
    const KvLocationInfoLocation info("dev0", "uart[0]", "sub", "baud", "UART 0");
    const std::unique_ptr<KvLocation> clone = info.clone();
    EXPECT_NE(clone.get(), &info);
    EXPECT_NE(dynamic_cast<KvLocationInfoLocation *>(clone.get()), nullptr);
    EXPECT_EQ(*clone, info);
    const KvLocationInfoLocation copy(info);
    EXPECT_EQ(copy.displayName(), "UART 0");
    EXPECT_EQ(copy, info);
}

TEST(CustomToolView, FromTheBackEndAndEquality)
{
    velden::config_hw::rpcapi::ParamCustomInfo info;
    // Non-ASCII bytes in UTF-8, so the check below shows the view decodes them as UTF-8.
    info.__set_path("/opt/t\xC3\xB6ol");
    info.__set_cmdArgs({"--f\xC3\xBC", "b"});
    const ZelCustomToolView view(info);
    EXPECT_EQ(view.path(), QString::fromUtf8("/opt/t\xC3\xB6ol"));
    EXPECT_EQ(view.cmdArgs(), QStringList({QString::fromUtf8("--f\xC3\xBC"), "b"}));
    // Argument order takes part in equality.
    EXPECT_NE(ZelCustomToolView("t", {"a", "b"}), ZelCustomToolView("t", {"b", "a"}));
    EXPECT_EQ(ZelCustomToolView("t", {}), ZelCustomToolView("t", {}));
    // The type is registered with the meta-type system under its full name.
    EXPECT_TRUE(QMetaType::fromName("velden::config_toolkit::ZelCustomToolView").isValid());
}
