/*
 * Checks paramViewFromRpc and paramViewsFromRpc, which turn back-end parameter records into
 * ZelParamView values. A record's numeric type picks the view type and decides which single nested
 * part is kept: range, choice, custom tool, doc or image. Unknown types give an error result, and
 * texts are decoded from UTF-8. The tests also pin down the equality rules of views and their
 * parts, which skip some fields. They cover the list form, which takes over a previous list's
 * views for records that convert alike, sharing their string data.
 */
#include "toolkit/design/kvparamviewfromrpc.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;
using kvconversiontest::LocalLogCapture;

namespace {

// Decodes UTF-8 so expected texts compare the way the conversion produces them.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

rpc::ParamChoiceEntry choiceEntry(const std::string &id, const std::string &display)
{
    rpc::ParamChoiceEntry entry;
    entry.__set_id(id);
    entry.__set_displayName(display);
    return entry;
}

// A parameter that carries every nested record, so each type shows which parts it keeps.
rpc::Param richParam(int type)
{
    rpc::Param p;
    p.__set_id("blk#clk");
    p.__set_displayName("Clock");
    p.__set_groups({"General", "Timing"});
    p.__set_desc("The clock");
    p.__set_value("12");
    p.__set_visible(true);
    p.__set_editable(true);
    // The type is cast without a check, so unknown values such as 5 or 13 can be fed in.
    p.__set_type(static_cast<rpc::ParamType::type>(type));

    rpc::ParamRangeInfo range;
    range.__set_minimum(1.5);
    range.__set_maximum(100.0);
    range.__set_increment(0.5);
    range.__set_numDecimalPlaces(1);
    range.__set_minimumDisplay("1.5 MHz");
    range.__set_maximumDisplay("100 MHz");
    range.__set_incrementDisplay("0.5 MHz");
    p.__set_rangeInfo(range);

    rpc::ParamChoiceInfo choices;
    choices.__set_choices({choiceEntry("a", "A"), choiceEntry("b", "B")});
    choices.__set_multiSelect(true);
    choices.__set_emptyAllowed(true);
    choices.__set_role("role");
    choices.__set_parentParam("parent");
    p.__set_choiceInfo(choices);

    rpc::ParamCustomInfo tool;
    tool.__set_path("/opt/tool");
    tool.__set_cmdArgs({"--in", "x"});
    p.__set_customToolInfo(tool);

    rpc::ParamDocInfo doc;
    doc.__set_linkText("See the manual");
    p.__set_docInfo(doc);

    rpc::ParamImageInfo image;
    image.__set_position(rpc::ImagePosition::OUTSET);
    p.__set_imageInfo(image);
    return p;
}

// The bare parameter of a type, without any nested record.
rpc::Param bareParam(int type)
{
    // Only id and type are set. The nested records stay default and unset, which shows what the
    // conversion makes of a part the back end did not send.
    rpc::Param p;
    p.__set_id("p");
    p.__set_type(static_cast<rpc::ParamType::type>(type));
    return p;
}

// On failure this records a test failure but still returns a default view, so the calling test
// keeps running.
ZelParamView convert(const rpc::Param &param)
{
    KvResultOrError<ZelParamView> view = paramViewFromRpc(param);
    EXPECT_TRUE(view.error().isSuccess()) << view.error().message().toStdString();
    return view.hasValue() ? view.value() : ZelParamView();
}

} // namespace

TEST(ParamViewFromRpc, EachTypeKeepsOnlyItsOwnPart)
{
    // Part names the one nested record a converted view may keep; every other optional part must
    // be empty.
    enum Part { None, Range, Choice, Tool, Doc, Image };
    // Types 2, 3, 9, 11 and 12 all keep the choice part, while 0, 4 and 7 keep none. 5 is absent
    // because it is one of the unknown values.
    const struct {
        int type;
        ZelParamViewType expected;
        Part part;
    } cases[] = {
        {0, ZelParamViewType::BOOLEAN, None},      {1, ZelParamViewType::RANGE, Range},
        {2, ZelParamViewType::CHOICE, Choice},     {3, ZelParamViewType::SIGNAL, Choice},
        {4, ZelParamViewType::MUX, None},          {6, ZelParamViewType::CUSTOM_TOOL, Tool},
        {7, ZelParamViewType::STRING, None},       {8, ZelParamViewType::DOC, Doc},
        {9, ZelParamViewType::BLOCK, Choice},      {10, ZelParamViewType::IMAGE, Image},
        {11, ZelParamViewType::PLACEMENT, Choice}, {12, ZelParamViewType::PERSONALITY, Choice},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const ZelParamView view = convert(richParam(c.type));
        EXPECT_EQ(view.paramType(), c.expected);
        // The view keeps the raw number next to the mapped enum.
        EXPECT_EQ(view.type(), c.type);
        EXPECT_EQ(view.rangeInfo().has_value(), c.part == Range);
        EXPECT_EQ(view.choiceInfo().has_value(), c.part == Choice);
        EXPECT_EQ(view.customToolInfo().has_value(), c.part == Tool);
        EXPECT_EQ(view.docInfo().has_value(), c.part == Doc);
        EXPECT_EQ(view.imageInfo().has_value(), c.part == Image);
    }
}

TEST(ParamViewFromRpc, UnknownTypeIsAnErrorResult)
{
    // The gap at 5, the values just outside 0..12 and both int extremes all give code -1 and the
    // same message, with no value.
    for (int type : {5, -1, 13, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(type);
        const KvResultOrError<ZelParamView> view = paramViewFromRpc(richParam(type));
        EXPECT_EQ(view.error().code(), -1);
        EXPECT_EQ(view.error().message(), q("Unknown parameter type."));
        EXPECT_FALSE(view.hasValue());
    }
}

TEST(ParamViewFromRpc, ListFailsAsAWholeOnTheFirstUnknownType)
{
    // Known types convert into views in the same order.
    const auto good = paramViewsFromRpc({bareParam(0), bareParam(7), bareParam(12)});
    ASSERT_TRUE(good);
    ASSERT_EQ(good.value().size(), 3);
    EXPECT_EQ(good.value().at(2).paramType(), ZelParamViewType::PERSONALITY);

    // A single unknown record fails the whole list, and no partial views are returned.
    const auto bad = paramViewsFromRpc({bareParam(0), bareParam(5), bareParam(7)});
    EXPECT_FALSE(bad.hasValue());
    EXPECT_EQ(bad.error().message(), q("Unknown parameter type."));

    // An empty input is a success with an empty list.
    const auto empty = paramViewsFromRpc({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().isEmpty());
}

TEST(ParamViewFromRpc, CopiesTextsAndFlags)
{
    const struct {
        bool visible;
        bool editable;
    } flags[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto &f : flags) {
        SCOPED_TRACE(testing::Message() << "visible " << f.visible << " editable " << f.editable);
        rpc::Param p = richParam(7);
        p.__set_id("uart#baud\xC2\xB5");
        p.__set_displayName("Baud \xE2\x86\x92 rate");
        // The groups keep their duplicates and order, as the expected list shows.
        p.__set_groups({"Z", "A", "Z"});
        p.__set_desc("d\xC3\xA9sc");
        p.__set_value("115200");
        p.__set_visible(f.visible);
        p.__set_editable(f.editable);
        p.baseId = "baud"; // taken although not marked as set

        const ZelParamView view = convert(p);
        EXPECT_EQ(view.id(), q("uart#baud\xC2\xB5"));
        EXPECT_EQ(view.baseId(), q("baud"));
        EXPECT_EQ(view.displayName(), q("Baud \xE2\x86\x92 rate"));
        EXPECT_EQ(view.groups(), (QStringList{q("Z"), q("A"), q("Z")}));
        EXPECT_EQ(view.desc(), q("d\xC3\xA9sc"));
        EXPECT_EQ(view.value(), q("115200"));
        EXPECT_EQ(view.visible(), f.visible);
        EXPECT_EQ(view.editable(), f.editable);
    }
}

TEST(ParamViewFromRpc, RangePart)
{
    const ZelParamView set = convert(richParam(1));
    // From the rich record, every number and display text passes through unchanged.
    ASSERT_TRUE(set.rangeInfo());
    const ZelParamRangeInfo &r = *set.rangeInfo();
    EXPECT_EQ(r.minimum(), 1.5);
    EXPECT_EQ(r.maximum(), 100.0);
    EXPECT_EQ(r.increment(), 0.5);
    EXPECT_EQ(r.numDecimalPlaces(), 1);
    EXPECT_EQ(r.minimumDisplay(), q("1.5 MHz"));
    EXPECT_EQ(r.maximumDisplay(), q("100 MHz"));
    EXPECT_EQ(r.incrementDisplay(), q("0.5 MHz"));

    // A range the back end did not send reads as zeros and empty texts.
    const ZelParamView unset = convert(bareParam(1));
    ASSERT_TRUE(unset.rangeInfo());
    EXPECT_EQ(unset.rangeInfo()->minimum(), 0.0);
    EXPECT_EQ(unset.rangeInfo()->maximum(), 0.0);
    EXPECT_EQ(unset.rangeInfo()->increment(), 0.0);
    EXPECT_EQ(unset.rangeInfo()->numDecimalPlaces(), 0);
    EXPECT_TRUE(unset.rangeInfo()->minimumDisplay().isEmpty());
    EXPECT_TRUE(unset.rangeInfo()->incrementDisplay().isEmpty());
}

TEST(ParamViewFromRpc, RangeEqualityComparesNumbersOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Constructor order is minimum, its text, maximum, its text, increment, its text, decimal
    // places, as the cases that change one argument each show.
    const ZelParamRangeInfo base(0, q("0"), 10, q("10"), 1, q("1"), 0);
    const struct {
        const char *name;
        ZelParamRangeInfo other;
        bool equal;
    } cases[] = {
        {"same", ZelParamRangeInfo(0, q("0"), 10, q("10"), 1, q("1"), 0), true},
        {"texts differ", ZelParamRangeInfo(0, q("zero"), 10, q("ten"), 1, q("one"), 0), true},
        {"minimum", ZelParamRangeInfo(-1, q("0"), 10, q("10"), 1, q("1"), 0), false},
        {"maximum", ZelParamRangeInfo(0, q("0"), 11, q("10"), 1, q("1"), 0), false},
        {"increment", ZelParamRangeInfo(0, q("0"), 10, q("10"), 2, q("1"), 0), false},
        {"decimals", ZelParamRangeInfo(0, q("0"), 10, q("10"), 1, q("1"), 2), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The display texts take no part in equality; any differing number makes the ranges
        // unequal.
        EXPECT_EQ(base == c.other, c.equal);
        EXPECT_EQ(base != c.other, !c.equal);
    }
    // A NaN minimum makes a range unequal to itself, since the doubles are compared with ==.
    const ZelParamRangeInfo withNan(nan, q(""), 10, q(""), 1, q(""), 0);
    EXPECT_FALSE(withNan == withNan);
}

TEST(ParamViewFromRpc, ChoicePart)
{
    rpc::Param p = richParam(2);
    rpc::ParamChoiceEntry preferred = choiceEntry("p", "Preferred");
    preferred.__set_guidance(rpc::ChoiceGuidance::PREFERRED);
    rpc::LocationInfo where;
    where.__set_deviceId("dev0");
    where.__set_id("uart[0]");
    preferred.__set_location(where);
    rpc::ParamChoiceEntry constrained = choiceEntry("c", "Constrained \xE2\x9C\x93");
    constrained.__set_guidance(rpc::ChoiceGuidance::CONSTRAINED);
    // The entries are constrained, plain and preferred, in that order. The expected views give
    // them guidance numbers 3, 0 and 1, and take device and location ids from an entry's location,
    // empty when it is unset.
    p.choiceInfo.__set_choices({constrained, choiceEntry("n", "None"), preferred});

    const ZelParamView view = convert(p);
    ASSERT_TRUE(view.choiceInfo());
    const ZelParamChoiceInfo &info = *view.choiceInfo();
    const QList<ZelParamChoiceEntryView> expected = {
        ZelParamChoiceEntryView(q("c"), q("Constrained \xE2\x9C\x93"), true, 3, QString(), QString()),
        ZelParamChoiceEntryView(q("n"), q("None"), true, 0, QString(), QString()),
        ZelParamChoiceEntryView(q("p"), q("Preferred"), true, 1, q("dev0"), q("uart[0]")),
    };
    EXPECT_EQ(info.choices(), expected);
    EXPECT_TRUE(info.multiSelect());
    EXPECT_TRUE(info.emptyAllowed());
    // The back end's role and parent parameter are not carried over.
    EXPECT_TRUE(info.role().isEmpty());
    EXPECT_TRUE(info.parentParam().isEmpty());

    // A choice-type record without its choice record still gets an empty choice part with both
    // flags false.
    const ZelParamView unset = convert(bareParam(9));
    ASSERT_TRUE(unset.choiceInfo());
    EXPECT_TRUE(unset.choiceInfo()->choices().isEmpty());
    EXPECT_FALSE(unset.choiceInfo()->multiSelect());
    EXPECT_FALSE(unset.choiceInfo()->emptyAllowed());
}

TEST(ParamViewFromRpc, ChoiceEqualityIsOrderSensitive)
{
    const ZelParamChoiceEntryView a(q("a"), q("A"), true, 0, QString(), QString());
    const ZelParamChoiceEntryView b(q("b"), q("B"), true, 0, QString(), QString());
    // The choice part's own equality counts role and parent, even though the conversion leaves
    // both empty.
    const ZelParamChoiceInfo base({a, b}, false, false, QString(), QString());
    const struct {
        const char *name;
        ZelParamChoiceInfo other;
        bool equal;
    } cases[] = {
        {"same", ZelParamChoiceInfo({a, b}, false, false, QString(), QString()), true},
        {"order", ZelParamChoiceInfo({b, a}, false, false, QString(), QString()), false},
        {"shorter", ZelParamChoiceInfo({a}, false, false, QString(), QString()), false},
        {"multi", ZelParamChoiceInfo({a, b}, true, false, QString(), QString()), false},
        {"empty allowed", ZelParamChoiceInfo({a, b}, false, true, QString(), QString()), false},
        {"role", ZelParamChoiceInfo({a, b}, false, false, q("r"), QString()), false},
        {"parent", ZelParamChoiceInfo({a, b}, false, false, QString(), q("p")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base == c.other, c.equal);
    }
}

TEST(ParamViewFromRpc, CustomToolAndDocParts)
{
    rpc::Param tool = richParam(6);
    tool.customToolInfo.__set_path("/opt/t\xC3\xB6ol");
    // The arguments keep empty strings and duplicates in order, and custom tool views compare
    // argument lists by order.
    tool.customToolInfo.__set_cmdArgs({"-x", "\xE2\x82\xAC", "", "-x"});
    const ZelParamView toolView = convert(tool);
    ASSERT_TRUE(toolView.customToolInfo());
    EXPECT_EQ(toolView.customToolInfo()->path(), q("/opt/t\xC3\xB6ol"));
    EXPECT_EQ(toolView.customToolInfo()->cmdArgs(), (QStringList{q("-x"), q("\xE2\x82\xAC"), QString(), q("-x")}));
    EXPECT_NE(ZelCustomToolView(q("t"), {q("a"), q("b")}), ZelCustomToolView(q("t"), {q("b"), q("a")}));
    EXPECT_EQ(ZelCustomToolView(q("t"), {}), ZelCustomToolView(q("t"), {}));

    // Doc parts compare by link text.
    EXPECT_EQ(convert(richParam(8)).docInfo(), ZelParamDocInfo(q("See the manual")));
    // A doc parameter without its record still has a doc part, with an empty link text.
    const ZelParamView bareDoc = convert(bareParam(8));
    ASSERT_TRUE(bareDoc.docInfo());
    EXPECT_TRUE(bareDoc.docInfo()->linkText().isEmpty());
}

TEST(ParamViewFromRpc, ImagePositions)
{
    // warned marks positions outside 1..3, which fall back to InlineIndented and log one warning
    // line. position1 and outset give what isPosition1Image and isOutsetImage must report.
    const struct {
        int rpcPosition;
        ZelParamImageView::Position position;
        bool warned;
        bool position1;
        bool outset;
    } cases[] = {
        {1, ZelParamImageView::InlineIndented, false, false, false},
        {2, ZelParamImageView::InlineFullWidth, false, true, false},
        {3, ZelParamImageView::Outset, false, false, true},
        {0, ZelParamImageView::InlineIndented, true, false, false},
        {4, ZelParamImageView::InlineIndented, true, false, false},
        {-7, ZelParamImageView::InlineIndented, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rpcPosition);
        rpc::Param p = richParam(10);
        p.imageInfo.__set_position(static_cast<rpc::ImagePosition::type>(c.rpcPosition));
        p.imageInfo.__set_outsetLinkText("Show \xE2\x86\x92");
        p.imageInfo.__set_hideOutsetLink(true);
        p.imageInfo.__set_substitutions({{"fill", "red"}, {"\xC3\xA9", "x"}});
        // Collects only the log lines written during this case's conversion.
        LocalLogCapture log;
        const ZelParamView view = convert(p);
        ASSERT_TRUE(view.imageInfo());
        EXPECT_EQ(view.imageInfo()->position(), c.position);
        EXPECT_EQ(view.imageInfo()->outsetLinkText(), q("Show \xE2\x86\x92"));
        EXPECT_TRUE(view.imageInfo()->hideOutsetLink());
        // Substitution keys and values are decoded to QString and held in an ordered std::map.
        const std::map<QString, QString> substitutions = {{q("fill"), q("red")}, {q("\xC3\xA9"), q("x")}};
        EXPECT_EQ(view.imageInfo()->substitutions(), substitutions);
        EXPECT_EQ(view.isPosition1Image(), c.position1);
        EXPECT_EQ(view.isOutsetImage(), c.outset);
        if (c.warned) {
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_EQ(log.lines().first(),
                      QStringLiteral("Unexpected parameter image position value %1").arg(c.rpcPosition));
        } else {
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        }
    }

    // An image parameter without its record: position 0 after the warning, neither predicate.
    LocalLogCapture log;
    // The unset image record has position 0, which lies outside 1..3, so it warns and falls back
    // to InlineIndented.
    const ZelParamView bare = convert(bareParam(10));
    ASSERT_TRUE(bare.imageInfo());
    EXPECT_EQ(bare.imageInfo()->position(), ZelParamImageView::InlineIndented);
    EXPECT_FALSE(bare.isPosition1Image());
    EXPECT_FALSE(bare.isOutsetImage());
    EXPECT_EQ(log.lines(), QStringList{q("Unexpected parameter image position value 0")});

    // The predicates need the image type, not only an image part.
    const ZelParamView notImage(q("p"), {}, {}, {}, {}, true, true, ZelParamViewType::STRING, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                ZelParamImageView(ZelParamImageView::Outset, {}, false, {}), {});
    EXPECT_FALSE(notImage.isOutsetImage());
}

TEST(ParamViewFromRpc, ReferencedOnlyWhenMarkedAsSet)
{
    rpc::Param setTrue = bareParam(0);
    setTrue.__set_referenced(true);
    rpc::Param setFalse = bareParam(0);
    setFalse.__set_referenced(false);
    rpc::Param unset = bareParam(0);
    // A plain assignment leaves __isset.referenced false, so the view has no value rather than
    // true.
    unset.referenced = true; // not marked as set

    EXPECT_EQ(convert(setTrue).referenced(), std::optional<bool>(true));
    EXPECT_EQ(convert(setFalse).referenced(), std::optional<bool>(false));
    EXPECT_EQ(convert(unset).referenced(), std::nullopt);
    // An unset referenced and an explicit false are different in view equality.
    EXPECT_NE(convert(setFalse), convert(unset));
}

TEST(ParamViewFromRpc, GotoLocationsInOrder)
{
    rpc::Param p = bareParam(7);
    rpc::GotoLocation first;
    first.__set_locationId("uart[1]");
    first.__set_paramId("baud");
    rpc::GotoLocation second;
    second.__set_locationId("gpio[0]");
    p.__set_gotoLocations({first, second});
    // When the goto list is present, the single gotoLocationId and gotoParamId fields have no
    // effect on the view.
    p.__set_gotoLocationId("ignored");
    p.__set_gotoParamId("ignored");

    // A goto entry without a param id gives an empty QString.
    const QList<ZelParamView::GotoLocation> expected = {{q("uart[1]"), q("baud")}, {q("gpio[0]"), QString()}};
    EXPECT_EQ(convert(p).gotoLocations(), expected);
}

TEST(ParamViewFromRpc, EqualityIgnoresBaseIdImageAndGotoTargets)
{
    using Change = std::function<void(rpc::Param &)>;
    // View equality leaves out base id, image part, goto list and range display texts; a change to
    // any other field shown here makes the views unequal.
    const struct {
        const char *name;
        int type;
        Change change;
        bool equal;
    } cases[] = {
        {"base id", 10, [](rpc::Param &p) { p.__set_baseId("other"); }, true},
        {"image", 10, [](rpc::Param &p) { p.imageInfo.__set_position(rpc::ImagePosition::INLINE_FULL_WIDTH); }, true},
        {"goto", 7, [](rpc::Param &p) { p.__set_gotoLocations({rpc::GotoLocation()}); }, true},
        {"range display", 1, [](rpc::Param &p) { p.rangeInfo.__set_maximumDisplay("x"); }, true},
        {"id", 7, [](rpc::Param &p) { p.__set_id("x"); }, false},
        {"display name", 7, [](rpc::Param &p) { p.__set_displayName("x"); }, false},
        {"groups", 7, [](rpc::Param &p) { p.__set_groups({"General"}); }, false},
        {"desc", 7, [](rpc::Param &p) { p.__set_desc("x"); }, false},
        {"value", 7, [](rpc::Param &p) { p.__set_value("x"); }, false},
        {"visible", 7, [](rpc::Param &p) { p.__set_visible(false); }, false},
        {"editable", 7, [](rpc::Param &p) { p.__set_editable(false); }, false},
        {"type", 7, [](rpc::Param &p) { p.__set_type(rpc::ParamType::BOOLEAN); }, false},
        {"referenced", 7, [](rpc::Param &p) { p.__set_referenced(true); }, false},
        {"range", 1, [](rpc::Param &p) { p.rangeInfo.__set_maximum(7); }, false},
        {"choices", 3, [](rpc::Param &p) { p.choiceInfo.__set_multiSelect(false); }, false},
        {"tool", 6, [](rpc::Param &p) { p.customToolInfo.__set_cmdArgs({}); }, false},
        {"doc", 8, [](rpc::Param &p) { p.docInfo.__set_linkText("x"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::Param changed = richParam(c.type);
        c.change(changed);
        // Collects any log lines from the conversions so none reaches the test output.
        LocalLogCapture quiet;
        EXPECT_EQ(convert(richParam(c.type)) == convert(changed), c.equal);
    }
}

TEST(ParamViewFromRpc, TravelsInAVariant)
{
    // The registered name carries the full namespace, and the metatype reports ==, which is what
    // QVariant comparison uses.
    EXPECT_STREQ(QMetaType::fromType<ZelParamView>().name(), "velden::config_toolkit::ZelParamView");
    EXPECT_TRUE(QMetaType::fromType<ZelParamView>().isEqualityComparable());
    const ZelParamView view = convert(richParam(2));
    const QVariant variant = QVariant::fromValue(view);
    EXPECT_EQ(variant.value<ZelParamView>(), view);
    EXPECT_EQ(variant, QVariant::fromValue(view));
    // Types 2 and 3 map to different view types, so the variants differ.
    EXPECT_NE(variant, QVariant::fromValue(convert(richParam(3))));
}

namespace {

// Every part of two views, also those the views' equality leaves out.
void expectSameView(const ZelParamView &actual, const ZelParamView &expected)
{
    // Starts with view equality, then checks each field that == skips. signbit catches -0.0
    // against 0.0, which == treats as equal.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.baseId(), expected.baseId());
    EXPECT_EQ(actual.gotoLocations(), expected.gotoLocations());
    EXPECT_EQ(actual.imageInfo().has_value(), expected.imageInfo().has_value());
    if (actual.imageInfo() && expected.imageInfo()) {
        EXPECT_EQ(*actual.imageInfo(), *expected.imageInfo());
        EXPECT_EQ(actual.imageInfo()->outsetLinkText(), expected.imageInfo()->outsetLinkText());
        EXPECT_EQ(actual.imageInfo()->hideOutsetLink(), expected.imageInfo()->hideOutsetLink());
    }
    if (actual.rangeInfo() && expected.rangeInfo()) {
        EXPECT_EQ(std::signbit(actual.rangeInfo()->minimum()), std::signbit(expected.rangeInfo()->minimum()));
        EXPECT_EQ(actual.rangeInfo()->minimumDisplay(), expected.rangeInfo()->minimumDisplay());
    }
}

} // namespace

TEST(ParamViewFromRpc, ListTakesOverOnlyViewsOfRecordsThatConvertAlike)
{
    // Each change is one the view shows; the record after it must not take the known view.
    const struct {
        const char *name;
        int type;
        std::function<void(rpc::Param &)> change;
    } cases[] = {
        {"nothing", 2, [](rpc::Param &) {}},
        {"id", 7, [](rpc::Param &p) { p.id = "other"; }},
        {"display name", 7, [](rpc::Param &p) { p.displayName = "Other"; }},
        {"groups", 7, [](rpc::Param &p) { p.groups.push_back("More"); }},
        {"description", 7, [](rpc::Param &p) { p.desc = "other"; }},
        {"value", 7, [](rpc::Param &p) { p.value = "13"; }},
        {"visible", 7, [](rpc::Param &p) { p.visible = false; }},
        {"editable", 7, [](rpc::Param &p) { p.editable = false; }},
        {"type", 7, [](rpc::Param &p) { p.type = rpc::ParamType::BOOLEAN; }},
        {"referenced set", 7, [](rpc::Param &p) { p.__set_referenced(false); }},
        {"base id not marked as set", 7, [](rpc::Param &p) { p.baseId = "clk"; }},
        {"goto target", 7, [](rpc::Param &p) { p.__set_gotoLocations({rpc::GotoLocation()}); }},
        {"range minimum sign", 1, [](rpc::Param &p) { p.rangeInfo.minimum = -0.0; }},
        {"range display", 1, [](rpc::Param &p) { p.rangeInfo.minimumDisplay = "1.50 MHz"; }},
        {"choice entry", 2, [](rpc::Param &p) { p.choiceInfo.choices[1].displayName = "b"; }},
        {"choice guidance", 9, [](rpc::Param &p) { p.choiceInfo.choices[0].__set_guidance(rpc::ChoiceGuidance::VALID); }},
        {"choice location", 11, [](rpc::Param &p) { p.choiceInfo.choices[0].location.id = "pin[2]"; }},
        {"empty allowed", 3, [](rpc::Param &p) { p.choiceInfo.emptyAllowed = false; }},
        {"tool argument", 6, [](rpc::Param &p) { p.customToolInfo.cmdArgs.push_back("-v"); }},
        {"link text", 8, [](rpc::Param &p) { p.docInfo.linkText = "Other"; }},
        {"image link", 10, [](rpc::Param &p) { p.imageInfo.outsetLinkText = "Open"; }},
        {"image substitution", 10, [](rpc::Param &p) { p.imageInfo.substitutions["a"] = "b"; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::Param shown = richParam(c.type);
        // A minimum of 0.0 lets the sign case switch to -0.0, a change that view equality cannot
        // see but the view still shows.
        shown.rangeInfo.minimum = 0.0;
        rpc::Param changed = shown;
        c.change(changed);
        const rpc::Param hidden = richParam(7);
        // The new list gives the records in another order than the known list, so takeover has to
        // match by content, not by index.
        const std::vector<rpc::Param> known{hidden, shown};
        const auto knownViews = paramViewsFromRpc(known);
        ASSERT_TRUE(knownViews);

        // The known records and their views are passed together. A changed record must come out as
        // its own fresh conversion, in every field including those equality skips.
        const auto views = paramViewsFromRpc({changed, hidden}, known, knownViews.value());
        ASSERT_TRUE(views);
        ASSERT_EQ(views.value().size(), 2);
        expectSameView(views.value().at(0), convert(changed));
        expectSameView(views.value().at(1), convert(hidden));
    }

    // A repeated record shares the texts of the view it takes over.
    const std::vector<rpc::Param> shown{richParam(2), richParam(7)};
    // Every richParam has the id "blk#clk", so matching the id alone is not enough to take over a
    // view.
    const auto shownViews = paramViewsFromRpc(shown);
    ASSERT_TRUE(shownViews);
    const auto all = paramViewsFromRpc({richParam(0), richParam(2), richParam(1), richParam(7)}, shown, shownViews.value());
    ASSERT_TRUE(all);
    ASSERT_EQ(all.value().size(), 4);
    // Taken-over views share string data with the known views. richParam(0) has the same id but a
    // different type, so it is converted anew.
    EXPECT_TRUE(all.value().at(1).id().isSharedWith(shownViews.value().at(0).id()));
    EXPECT_TRUE(all.value().at(3).id().isSharedWith(shownViews.value().at(1).id()));
    EXPECT_FALSE(all.value().at(0).id().isSharedWith(shownViews.value().at(0).id()));
    // richParam(1) has no counterpart in the known list and converts normally.
    expectSameView(all.value().at(2), convert(richParam(1)));

    // A changed record of the known one's id and type uses it up: the record after it takes over its
    // own. With only the value changed it is the known view with that value.
    for (const bool onlyValue : {true, false}) {
        SCOPED_TRACE(onlyValue);
        rpc::Param changed = richParam(2);
        // Only the value differs from the known richParam(2) record, in both runs of this loop.
        changed.value = "13";
        if (!onlyValue)
            changed.displayName = "Other";
        const auto again = paramViewsFromRpc({changed, richParam(7)}, shown, shownViews.value());
        ASSERT_TRUE(again);
        ASSERT_EQ(again.value().size(), 2);
        expectSameView(again.value().at(0), convert(changed));
        EXPECT_EQ(again.value().at(0).value(), q("13"));
        // With only the value changed, the known view is used with the new value and still shares
        // its id. With the display name also changed, the view is converted anew.
        EXPECT_EQ(again.value().at(0).id().isSharedWith(shownViews.value().at(0).id()), onlyValue);
        // The known list is left as it was; its view still holds "12".
        EXPECT_EQ(shownViews.value().at(0).value(), q("12"));
        // The changed record used up the known richParam(2) view, and richParam(7) still takes
        // over its own view.
        EXPECT_TRUE(again.value().at(1).id().isSharedWith(shownViews.value().at(1).id()));
    }

    // An unknown type still fails the list, also after views were taken over.
    const auto bad = paramViewsFromRpc({richParam(2), bareParam(5)}, shown, shownViews.value());
    // A later unknown record fails the whole list, even after an earlier record took over a view.
    EXPECT_FALSE(bad.hasValue());
    EXPECT_EQ(bad.error().message(), q("Unknown parameter type."));
}
