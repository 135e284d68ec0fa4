/*
 * Checks two small core helpers. The first is the keyboard-modifier seam, which lets a test swap
 * the live modifier query for a fixed function and later put the live query back. The second is
 * the diagram background helper, which sets one solid colour on a widget's palette and turns on
 * auto fill. The seam test depends on the order of its calls: each install returns the query it
 * replaced, and installing an empty query brings back the live one.
 */
#include "toolkit/core/kvdiagrambackground.h"
#include "toolkit/core/kvkeyboardstate.h"

#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(KvKeyboardState, SeamReplacesAndRestoresTheLiveQuery)
{
    // The returned function is whatever was installed before; an empty one means the live query
    // was active.
    KvKeyboardModifiersQuery previous =
        setKeyboardModifiersQuery([] { return Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier); });
    EXPECT_FALSE(previous);  // the live query was in place
    EXPECT_TRUE(isAltPressed());
    previous = setKeyboardModifiersQuery([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
    EXPECT_FALSE(isAltPressed());
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(), Qt::AltModifier | Qt::ShiftModifier);
    // An empty function restores the live query. Without this step, whatever runs next in the
    // process would still read the fixed Alt state.
    setKeyboardModifiersQuery({});
    // Compared against Qt's own query, so the check holds whether or not Alt is really held down.
    EXPECT_EQ(isAltPressed(), QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
}

TEST(KvDiagramBackground, FillsTheBackgroundRoleAndWindowInEveryGroup)
{
    EXPECT_EQ(diagramBackgroundColor(), QColor(0xEC, 0xE9, 0xD8));
    EXPECT_EQ(diagramBackgroundColor().alpha(), 255);
    QWidget widget;
    widget.setBackgroundRole(QPalette::Base);
    setDiagramBackground(&widget);
    EXPECT_TRUE(widget.autoFillBackground());
    // Each colour group is checked, because a palette can hold a different brush per group. Both
    // the widget's chosen role (Base) and Window must carry the colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) {
            const QBrush brush = widget.palette().brush(group, role);
            EXPECT_EQ(brush.style(), Qt::SolidPattern);
            EXPECT_EQ(brush.color(), diagramBackgroundColor()) << int(group) << " " << int(role);
        }
    }
    widget.resize(30, 20);
    // Grabbing paints the widget, so the pixel at the centre of the 30x20 area shows that auto
    // fill really paints with the palette colour.
    const QImage image = widget.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(15, 10)), diagramBackgroundColor());
}
