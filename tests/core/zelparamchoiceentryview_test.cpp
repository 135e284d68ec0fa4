/*
 * Tests ZelParamChoiceEntryView, a value type built from the RPC ParamChoiceEntry struct or from
 * its six fields, which can then be compared, copied with enabled set, and carried in a QVariant.
 * The entry helper always builds the same id, name and location, varying only whether guidance is
 * flagged as set and whether the location is flagged. Guidance 0, 1 and 2, when flagged, become 1,
 * 2 and 3. An unflagged guidance becomes 0, and so do the listed values outside 0 to 2.
 */
#include "toolkit/core/zelparamchoiceentryview.h"

#include "rpc/gen/configurator_types.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

rpc::ParamChoiceEntry entry(bool guidanceSet, int guidance, bool withLocation)
{
    rpc::ParamChoiceEntry e;
    // The __set_ functions assign the field and mark it in __isset, while the else branch below
    // assigns guidance without marking it.
    e.__set_id("c\xc3\xa4");
    e.__set_displayName("Choice");
    if (guidanceSet)
        e.__set_guidance(static_cast<rpc::ChoiceGuidance::type>(guidance));
    else
        e.guidance = static_cast<rpc::ChoiceGuidance::type>(guidance);
    // The location ids are assigned directly, so the flag alone decides whether the location
    // counts as set.
    e.location.deviceId = "dev0";
    e.location.id = "loc1";
    if (withLocation)
        e.__isset.location = true;
    return e;
}

} // namespace

TEST(ZelParamChoiceEntryView, ConvertsFromTheBackEndEntry)
{
    struct Case { const char *name; rpc::ParamChoiceEntry source; int guidance; };
    // Set guidance 0, 1 and 2 map to 1, 2 and 3. Unset guidance is 0 even when a value is stored,
    // and 7 and -1 give 0.
    const Case cases[] = {
        {"guidance not set", entry(false, 0, true), 0},
        {"guidance not set but holding a value", entry(false, 2, true), 0},
        {"preferred", entry(true, 0, true), 1},
        {"valid", entry(true, 1, false), 2},
        {"constrained", entry(true, 2, true), 3},
        {"unnamed value", entry(true, 7, true), 0},
        {"negative value", entry(true, -1, true), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZelParamChoiceEntryView view(c.source);
        EXPECT_EQ(view.id(), QString::fromUtf8("c\xc3\xa4"));
        EXPECT_EQ(view.displayName(), QStringLiteral("Choice"));
        // Conversion from an RPC entry gives an enabled view in every case here.
        EXPECT_TRUE(view.isEnabled());
        EXPECT_EQ(view.guidance(), c.guidance);
        // The location's ids are taken whether or not the location is flagged.
        EXPECT_EQ(view, ZelParamChoiceEntryView(QString::fromUtf8("c\xc3\xa4"), QStringLiteral("Choice"), true,
                                                c.guidance, QStringLiteral("dev0"), QStringLiteral("loc1")));
    }
    // Braces avoid the declaration-versus-expression ambiguity. A default RPC entry gives empty
    // strings and guidance 0 but is still enabled.
    const ZelParamChoiceEntryView noLocation{rpc::ParamChoiceEntry()};
    EXPECT_EQ(noLocation, ZelParamChoiceEntryView(QString(), QString(), true, 0, QString(), QString()));
}

TEST(ZelParamChoiceEntryView, EqualityAndEnabledCopy)
{
    const ZelParamChoiceEntryView base(QStringLiteral("a"), QStringLiteral("Name"), false, 1, QStringLiteral("d"),
                                       QStringLiteral("l"));
    // Equality is case-sensitive in the display name and in the location id.
    EXPECT_NE(base, ZelParamChoiceEntryView(QStringLiteral("a"), QStringLiteral("name"), false, 1,
                                            QStringLiteral("d"), QStringLiteral("l")));
    EXPECT_NE(base, ZelParamChoiceEntryView(QStringLiteral("a"), QStringLiteral("Name"), false, 1,
                                            QStringLiteral("d"), QStringLiteral("L")));

    // enabledCopy leaves its source unchanged, and copying a view that is already enabled gives an
    // equal view.
    const ZelParamChoiceEntryView enabled = base.enabledCopy();
    EXPECT_TRUE(enabled.isEnabled());
    EXPECT_FALSE(base.isEnabled());
    EXPECT_EQ(enabled.enabledCopy(), enabled);
    EXPECT_NE(enabled, base);

    const ZelParamChoiceEntryView empty;
    // A default-constructed view is disabled, unlike one converted from an RPC entry.
    EXPECT_EQ(empty, ZelParamChoiceEntryView(QString(), QString(), false, 0, QString(), QString()));
}

TEST(ZelParamChoiceEntryView, TravelsInVariantsUnderItsName)
{
    // Lookup by name succeeds only if the type and its list are registered with the metatype
    // system under their fully qualified names.
    EXPECT_TRUE(QMetaType::fromName("velden::config_toolkit::ZelParamChoiceEntryView").isValid());
    EXPECT_TRUE(QMetaType::fromName("QList<velden::config_toolkit::ZelParamChoiceEntryView>").isValid());

    const ZelParamChoiceEntryView view(QStringLiteral("id"), QStringLiteral("Shown"), true, 2, {}, {});
    const QVariant single = QVariant::fromValue(view);
    EXPECT_EQ(single.value<ZelParamChoiceEntryView>(), view);
    const QVariant list = QVariant::fromValue(QList<ZelParamChoiceEntryView>{view, view.enabledCopy()});
    EXPECT_EQ(list.value<QList<ZelParamChoiceEntryView>>().size(), 2);
}
