/*
 * Checks that KvEllipsisLabel shortens its text with a trailing ellipsis character when it is too
 * narrow. The full text shows as a tool tip only while elided. Widening the label restores both
 * the text and the empty tool tip. The minimum width hint must equal the width of three dots.
 */
#include "toolkit/core/kvellipsislabel.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using velden::config_toolkit::KvEllipsisLabel;

TEST(KvEllipsisLabel, ElidesWhenNarrowAndShowsFullTextAsToolTip)
{
    const QString text = QStringLiteral("A rather long label text that will not fit a narrow label");
    KvEllipsisLabel label(text);
    // Showing the label makes the later resizes take effect immediately, so the text updates
    // before each check.
    label.show();
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(label.fullText(), text);

    const int full = QFontMetrics(label.font()).horizontalAdvance(text);
    // Forty pixels beyond the text's advance leaves room for margins, so no eliding is expected
    // here.
    label.resize(full + 40, 30);
    EXPECT_EQ(label.text(), text);
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.resize(full / 3, 30);
    EXPECT_NE(label.text(), text);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
    // Dropping the ellipsis leaves a prefix of the full text, so the cut happens at the right end.
    EXPECT_TRUE(text.startsWith(label.text().chopped(1)));
    EXPECT_EQ(label.toolTip(), text);

    label.resize(full + 40, 30);
    EXPECT_EQ(label.text(), text);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(KvEllipsisLabel, MinimumWidthIsTheEllipsis)
{
    KvEllipsisLabel label(QStringLiteral("Some text"));
    EXPECT_EQ(label.minimumSizeHint().width(), QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("...")));
}
