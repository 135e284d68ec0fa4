/*
 * Checks the helpers that decide how a parameter row looks: number text trimming, the help icon
 * and tooltip built from a parameter and its notices, whether an outset image row is hidden, and
 * the shared icons. The local param helper fixes id, name and value, so each case varies only
 * type, description, editability, referenced state and image. updateRowDisplay writes into a bare
 * QTreeWidgetItem, and the test reads back the decoration and tooltip roles of column 0.
 */
#include "toolkit/paramview/kvparamrowdisplay.h"

#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/paramview/zelparamview.h"

#include "tests/paramview/paramviewtestsupport.h"

#include <QTextDocument>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;

namespace {

// Only RANGE gets range info, here 0 to 255 with step 1. That is where the "Valid range: 0-255
// Step: 1." text in the tooltip cases comes from. All other optional infos stay empty.
ZelParamView param(ZelParamViewType type, const QString &desc, bool editable, std::optional<bool> referenced,
                   std::optional<ZelParamImageView> image = std::nullopt)
{
    std::optional<ZelParamRangeInfo> range;
    if (type == ZelParamViewType::RANGE)
        range = ZelParamRangeInfo(0, QStringLiteral("0"), 255, QStringLiteral("255"), 1, QStringLiteral("1"), 0);
    return ZelParamView(QStringLiteral("p"), QStringLiteral("P"), {}, desc, QStringLiteral("1"), true, editable, type,
                        referenced, range, std::nullopt, std::nullopt, std::nullopt, image, {});
}

QString tooltip(const QTreeWidgetItem &item)
{
    // A role that was never set converts to an empty string, so the contains checks on a row
    // without help fail rather than crash.
    return item.data(0, Qt::ToolTipRole).toString();
}

} // namespace

TEST(KvParamRowDisplay, TrimmedNumberText)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{0.0000001, "0"}, {-0.0000001, "0"}, {1234567.25, "1234567.25"}, {-0.5, "-0.5"},
                 {100, "100"},     {10, "10"},        {1.5, "1.5"},               {0.1234567, "0.123457"},
                 {0, "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(trimmedNumberText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(KvParamRowDisplay, HelpIconAndTooltip)
{
    // An empty notice set, so the icon and tooltip here come only from the description and the
    // parameter's own state.
    const KvNoticeSet none;
    const struct {
        const char *name;
        ZelParamView param;
        bool icon;
        QStringList contains;
        QStringList absent;
    } cases[] = {
        {"empty description", param(ZelParamViewType::STRING, "  ", true, std::nullopt), false, {}, {}},
        {"plain", param(ZelParamViewType::STRING, " Baud rate ", true, std::nullopt), true, {"Baud rate"}, {"<p>"}},
        {"editable range", param(ZelParamViewType::RANGE, "Rate", true, true), true,
         {"<p>Rate</p><p>Valid range: 0-255 Step: 1.</p>"}, {}},
        {"read-only range", param(ZelParamViewType::RANGE, "Rate", false, std::nullopt), true, {"Rate"},
         {"Valid range"}},
        {"unreferenced without description", param(ZelParamViewType::BOOLEAN, "", true, false), true,
         {"<p></p><p>This parameter is never visible"}, {}},
        {"markup escaped", param(ZelParamViewType::STRING, "<b>a</b> & <a href=\"x\">", true, std::nullopt), true,
         {"&lt;b&gt;a&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;"}, {"<b>", "<a "}},
    };
    for (const auto &c : cases) {
        QTreeWidgetItem item;
        updateRowDisplay(&c.param, &item, &none);
        EXPECT_EQ(item.data(0, Qt::DecorationRole).isValid(), c.icon) << c.name;
        EXPECT_EQ(item.data(0, Qt::ToolTipRole).isValid(), c.icon) << c.name;
        for (const QString &text : c.contains)
            EXPECT_TRUE(tooltip(item).contains(text)) << c.name << ": " << tooltip(item).toStdString();
        for (const QString &text : c.absent)
            EXPECT_FALSE(tooltip(item).contains(text)) << c.name << ": " << tooltip(item).toStdString();
        // Qt renders a tooltip as rich text only when Qt::mightBeRichText accepts it. Without
        // that, the escaped entities and paragraph tags would show up literally.
        if (c.icon)
            EXPECT_TRUE(Qt::mightBeRichText(tooltip(item))) << c.name;
    }
}

TEST(KvParamRowDisplay, NoticesComeFirstAndLimited)
{
    KvNoticeSet notices;
    // Three warnings and four errors on one location. The row must take the error icon, and the
    // tooltip must be the set's own HTML with a limit of 5, followed by the escaped description.
    const auto location = std::make_shared<KvGenericLocation>("g", QStringList());
    for (int i = 0; i < 3; ++i)
        notices.add(KvNoticeType::warning(), location, QStringLiteral("warn%1").arg(i), {});
    for (int i = 0; i < 4; ++i)
        notices.add(KvNoticeType::error(), location, QStringLiteral("err%1 <x>").arg(i), {});
    const ZelParamView p = param(ZelParamViewType::STRING, "Help <me>", true, std::nullopt);
    QTreeWidgetItem item;
    // An existing empty icon is set first, so the check below shows that updateRowDisplay replaces
    // a decoration already present.
    item.setData(0, Qt::DecorationRole, QIcon());
    updateRowDisplay(&p, &item, &notices);

    // QIcon has no equality operator, so the test compares cache keys. Equal keys mean the row
    // holds the same icon data that KvNoticeType::error().icon() returns.
    EXPECT_EQ(item.data(0, Qt::DecorationRole).value<QIcon>().cacheKey(), KvNoticeType::error().icon().cacheKey());
    const QString tip = tooltip(item);
    const QString expected = notices.formatNoticesHtml(5) + QStringLiteral("Help &lt;me&gt;");
    EXPECT_EQ(tip, expected);
    // The notice text "<x>" must appear only escaped.
    EXPECT_FALSE(tip.contains("<x>"));
    EXPECT_TRUE(tip.endsWith("Help &lt;me&gt;"));

    // Without a parameter both go; a null item is left alone.
    updateRowDisplay(nullptr, &item, &notices);
    EXPECT_FALSE(item.data(0, Qt::DecorationRole).isValid());
    EXPECT_FALSE(item.data(0, Qt::ToolTipRole).isValid());
    // With a null item the call must simply return.
    updateRowDisplay(&p, nullptr, &notices);
}

TEST(KvParamRowDisplay, OutsetImageWithHiddenLinkHasNoRow)
{
    const std::map<std::string, std::string> none;
    // Only an Outset image whose third constructor argument is true hides its row. The same image
    // with false, an inline full-width image with true, and no image at all keep the row.
    const struct {
        ZelParamViewType type;
        std::optional<ZelParamImageView> image;
        bool hidden;
    } cases[] = {
        {ZelParamViewType::IMAGE, ZelParamImageView(ZelParamImageView::Outset, "link", true, none), true},
        {ZelParamViewType::IMAGE, ZelParamImageView(ZelParamImageView::Outset, "link", false, none), false},
        {ZelParamViewType::IMAGE, ZelParamImageView(ZelParamImageView::InlineFullWidth, "", true, none), false},
        {ZelParamViewType::IMAGE, std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rowHiddenForOutsetImage(param(c.type, "", true, std::nullopt, c.image)), c.hidden);
}

TEST(KvParamRowDisplay, IconsAreBuiltOnce)
{
    // helpIcon returns a reference, so equal addresses mean every call yields one and the same
    // object.
    EXPECT_EQ(&helpIcon(), &helpIcon());
    EXPECT_FALSE(lockIcon().isNull());
    EXPECT_FALSE(filterIcon().isNull());
    EXPECT_FALSE(resetIcon().isNull());
}
