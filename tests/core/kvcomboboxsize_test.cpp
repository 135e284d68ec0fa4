/*
 * Checks comboBoxSizeForText, which sizes a combo box entry from its text and an optional icon, by
 * comparing results computed against one QComboBox; a null combo must give an invalid QSize.
 */
#include "toolkit/core/kvcomboboxsize.h"
#include "toolkit/core/kvtoolkiticons.h"

#include <QComboBox>
#include <QIcon>

#include <gtest/gtest.h>

using velden::config_toolkit::comboBoxSizeForText;

TEST(ComboBoxSizeForText, GrowsWithTheTextAndTheIcon)
{
    QComboBox combo;
    const QIcon icon = velden::config_toolkit::itemStateIcon(1);
    ASSERT_FALSE(icon.isNull());

    const QSize shortText = comboBoxSizeForText(&combo, QStringLiteral("A"), QIcon());
    const QSize longText = comboBoxSizeForText(&combo, QStringLiteral("A much longer entry name"), QIcon());
    const QSize withIcon = comboBoxSizeForText(&combo, QStringLiteral("A"), icon);
    EXPECT_GT(longText.width(), shortText.width());
    EXPECT_EQ(longText.height(), shortText.height());
    // The icon adds exactly the combo's icon width to the entry, with no extra spacing counted.
    EXPECT_EQ(withIcon.width() - shortText.width(), combo.iconSize().width());
    EXPECT_GE(withIcon.height(), shortText.height());

    // A larger icon size makes the row at least as tall as the icon.
    combo.setIconSize(QSize(64, 64));
    EXPECT_GE(comboBoxSizeForText(&combo, QStringLiteral("A"), icon).height(), 64);
    // Without an icon the larger icon size is ignored, so the height matches the 'A' row measured
    // before.
    EXPECT_EQ(comboBoxSizeForText(&combo, QStringLiteral("A"), QIcon()).height(), shortText.height());
}

TEST(ComboBoxSizeForText, NoComboBoxGivesAnInvalidSize)
{
    EXPECT_FALSE(comboBoxSizeForText(nullptr, QStringLiteral("A"), QIcon()).isValid());
}
