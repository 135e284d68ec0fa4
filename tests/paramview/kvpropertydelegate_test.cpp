/*
 * Exercises the value-column delegate of the property grid by opening its editors on a shown grid
 * and checking both how they are set up and what they write back. The fixture shows a grid over
 * the shared sample properties, finds its tree view and takes the delegate installed for column 1.
 * Making a value cell current opens its editor, because the grid's view starts editing on current
 * change. Each test then changes the editor and commits it, either by emitting commitData, which
 * routes through the view and model, or by calling setModelData directly. It then checks the
 * sample property and how many times the grid emitted propertyValueChanged.
 */
#include "propertygridtestsupport.h"
#include "paramviewtestsupport.h"

#include "toolkit/core/zelspinboxbaseswitcher.h"
#include "toolkit/core/zelspinboxupper.h"
#include "toolkit/paramview/kvpropertydelegate.h"
#include "toolkit/paramview/kvpropertygrid.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using propertygridtest::SampleProperties;

namespace {

/// A shown grid over the sample, whose value cells open their editors when made current.
class PropertyDelegateTest : public ::testing::Test
{
protected:
    // setProperties runs before show so the model already holds the sample rows when the view
    // appears; the delegate is looked up after that, and is null if column 1 has no
    // KvPropertyDelegate, which the first test asserts.
    PropertyDelegateTest()
    {
        grid.resize(500, 400);
        grid.setProperties(&sample.root);
        grid.show();
        view = grid.findChild<QTreeView *>();
        delegate = qobject_cast<KvPropertyDelegate *>(view->itemDelegateForColumn(1));
    }

    // Index of the value cell (column 1) for row r under top-level category c, whose index sits in
    // column 0 of the root; for example, at(2, 1) is the second property of the third category.
    QModelIndex at(int c, int r) const { return view->model()->index(r, 1, view->model()->index(c, 0)); }

    // Making the cell current opens its editor, which is then fetched as the index widget; the
    // result is null when no editor is open or it is not an Editor, so callers assert on it.
    template <typename Editor>
    Editor *open(int c, int r)
    {
        view->setCurrentIndex(at(c, r));
        return qobject_cast<Editor *>(view->indexWidget(at(c, r)));
    }

    /// Commits the open editor through the view.
    void commit(QWidget *editor) { emit delegate->commitData(editor); }

    // Collects the item texts in row order so that a whole combo list can be compared in one
    // assertion.
    static QStringList texts(const QComboBox *combo)
    {
        QStringList result;
        for (int i = 0; i < combo->count(); ++i)
            result.append(combo->itemText(i));
        return result;
    }

    // Reads each item's check state as an int, where 0 is unchecked, 1 partially checked and 2
    // checked.
    static QList<int> checkStates(const QComboBox *combo)
    {
        QList<int> result;
        for (int i = 0; i < combo->count(); ++i)
            result.append(combo->itemData(i, Qt::CheckStateRole).toInt());
        return result;
    }

    // Members are destroyed in reverse order, so the grid goes before the sample collection it
    // displays.
    SampleProperties sample;
    KvPropertyGrid grid;
    QTreeView *view = nullptr;
    KvPropertyDelegate *delegate = nullptr;
};

} // namespace

// The text property (category 0, row 0) gets a plain QLineEdit filled with its current value; one
// commit writes the new text and raises exactly one grid signal.
TEST_F(PropertyDelegateTest, TextValueUsesTheOrdinaryEditor)
{
    ASSERT_NE(delegate, nullptr);
    QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
    auto *edit = open<QLineEdit>(0, 0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("hello"));
    edit->setText(QStringLiteral("bye"));
    commit(edit);
    EXPECT_EQ(sample.text->currentValue(), QStringLiteral("bye"));
    EXPECT_EQ(changed.count(), 1);
}

// The unsigned property (category 1, row 0) gets the custom spin box, configured from the
// property's range options: no frame, acceleration, range 1..500, step 5, special text, prefix,
// suffix and base 16, with a base switcher child; its value of 42 is displayed in hex.
TEST_F(PropertyDelegateTest, UnsignedSpinBoxTakesTheRangeOptions)
{
    QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
    auto *spin = open<ZelSpinBoxUpper>(1, 0);
    ASSERT_NE(spin, nullptr);
    EXPECT_FALSE(spin->hasFrame());
    EXPECT_TRUE(spin->isAccelerated());
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 500);
    EXPECT_EQ(spin->singleStep(), 5);
    EXPECT_EQ(spin->stepType(), QAbstractSpinBox::AdaptiveDecimalStepType);
    EXPECT_EQ(spin->specialValueText(), QStringLiteral("auto"));
    EXPECT_EQ(spin->prefix(), QStringLiteral("0x"));
    EXPECT_EQ(spin->suffix(), QStringLiteral(" B"));
    EXPECT_EQ(spin->displayIntegerBase(), 16);
    EXPECT_NE(spin->findChild<ZelSpinBoxBaseSwitcher *>(), nullptr);
    EXPECT_EQ(spin->value(), 42);

    // Insert switches the display to decimal; the value stays.
    QTest::keyClick(spin, Qt::Key_Insert);
    EXPECT_EQ(spin->displayIntegerBase(), 10);
    spin->setValue(300);
    commit(spin);
    // 300 lies inside 1..500, so the committed value reaches the property unchanged.
    EXPECT_EQ(sample.number->currentValue(), 300u);
    EXPECT_EQ(changed.count(), 1);
}

// The property's maximum is raised to the int limit and its value set to 4000000000, which an int
// spin box cannot hold; the editor is expected to open on 2147483647 rather than on a wrapped or
// negative number.
TEST_F(PropertyDelegateTest, UnsignedValueBeyondTheSpinBoxRangeShowsItsMaximum)
{
    sample.number->maximum = 2147483647;
    sample.number->setValue(4000000000u);
    auto *spin = open<ZelSpinBoxUpper>(1, 0);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 2147483647);
}

// The same option mapping applies to the double property (category 1, row 1): range -1.5..2.5,
// step 0.25, special text, prefix and suffix. 2.0 is inside the range, so it commits as it is.
TEST_F(PropertyDelegateTest, DoubleSpinBoxTakesTheRangeOptions)
{
    auto *spin = open<QDoubleSpinBox>(1, 1);
    ASSERT_NE(spin, nullptr);
    EXPECT_FALSE(spin->hasFrame());
    EXPECT_TRUE(spin->isAccelerated());
    EXPECT_DOUBLE_EQ(spin->minimum(), -1.5);
    EXPECT_DOUBLE_EQ(spin->maximum(), 2.5);
    EXPECT_DOUBLE_EQ(spin->singleStep(), 0.25);
    EXPECT_EQ(spin->stepType(), QAbstractSpinBox::AdaptiveDecimalStepType);
    EXPECT_EQ(spin->specialValueText(), QStringLiteral("off"));
    EXPECT_EQ(spin->prefix(), QStringLiteral("~"));
    EXPECT_EQ(spin->suffix(), QStringLiteral(" V"));
    EXPECT_DOUBLE_EQ(spin->value(), 1.25);
    spin->setValue(2.0);
    commit(spin);
    EXPECT_DOUBLE_EQ(sample.ratio->currentValue(), 2.0);
}

TEST_F(PropertyDelegateTest, SingleChoiceOpensOnTheValueWithoutWriting)
{
    // Each case gives the property value, the expected combo texts and the selected index. A value
    // that does not exactly match any choice, case included, is expected as an extra first item:
    // "Slow" and the empty string both appear this way. The choices fast and slow keep their order
    // after it.
    const struct { QString value; QStringList items; int current; } cases[] = {
        {QStringLiteral("slow"), {QStringLiteral("fast"), QStringLiteral("slow")}, 1},
        {QStringLiteral("fast"), {QStringLiteral("fast"), QStringLiteral("slow")}, 0},
        {QStringLiteral("Slow"), {QStringLiteral("Slow"), QStringLiteral("fast"), QStringLiteral("slow")}, 0},
        {QString(), {QString(), QStringLiteral("fast"), QStringLiteral("slow")}, 0},
    };
    for (const auto &c : cases) {
        view->setCurrentIndex(QModelIndex()); // leaving commits the previous editor
        sample.single->setValue(c.value);
        // The spies are created after setValue, so they count only writes caused by opening the
        // editor.
        QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
        QSignalSpy propertyChanged(sample.single, &KvProperty::valueChanged);
        auto *combo = open<QComboBox>(2, 0);
        ASSERT_NE(combo, nullptr) << c.value.toStdString();
        EXPECT_EQ(texts(combo), c.items) << c.value.toStdString();
        EXPECT_EQ(combo->currentIndex(), c.current) << c.value.toStdString();
        // Item data carries the raw value, so currentData equals the property value, even for an
        // inserted item.
        EXPECT_EQ(combo->currentData().toString(), c.value);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(propertyChanged.count(), 0);
        EXPECT_EQ(sample.single->currentValue(), c.value);
        // The combo is still the cell's editor, so opening it did not close it.
        EXPECT_EQ(view->indexWidget(at(2, 0)), combo);
    }
}

// Picking an item writes it at once and closes the editor, with no separate commit. "unlisted" is
// inserted at index 0, so index 2 is "slow".
TEST_F(PropertyDelegateTest, PickingAChoiceWritesItAndCloses)
{
    sample.single->setValue(QStringLiteral("unlisted"));
    QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
    // QPointer becomes null once the combo is deleted, which lets the test observe the deferred
    // deletion.
    QPointer<QComboBox> combo = open<QComboBox>(2, 0);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->currentText(), QStringLiteral("unlisted"));
    combo->setCurrentIndex(2);
    EXPECT_EQ(sample.single->currentValue(), QStringLiteral("slow"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view->indexWidget(at(2, 0)), nullptr);
    // Flushing DeferredDelete events runs any pending deleteLater, after which the guarded pointer
    // must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(combo.isNull());
    EXPECT_EQ(at(2, 0).data().toString(), QStringLiteral("slow"));
}

// The multi-choice property (category 2, row 1) opens a combo of checkable items A to D with B and
// D checked and no current index; no item carries UserRole data.
TEST_F(PropertyDelegateTest, MultiChoiceOpensCheckedAndCommitsTheCheckedTexts)
{
    auto *combo = open<QComboBox>(2, 1);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(texts(combo), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(checkStates(combo), (QList<int>{0, 2, 0, 2}));
    EXPECT_EQ(combo->currentIndex(), -1);
    auto *items = qobject_cast<QStandardItemModel *>(combo->model());
    ASSERT_NE(items, nullptr);
    for (int row = 0; row < items->rowCount(); ++row) {
        EXPECT_EQ(items->item(row)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        EXPECT_FALSE(items->item(row)->data(Qt::UserRole).isValid());
    }

    // Each case sets all four check states and expects the checked texts joined by commas in item
    // order. All unchecked gives an empty string, and a partially checked item is not counted.
    const struct { QList<Qt::CheckState> states; QString value; } cases[] = {
        {{Qt::Checked, Qt::Checked, Qt::Unchecked, Qt::Checked}, QStringLiteral("A,B,D")},
        {{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}, QString()},
        {{Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}, QStringLiteral("C")},
    };
    for (const auto &c : cases) {
        for (int row = 0; row < 4; ++row)
            items->item(row)->setCheckState(c.states.at(row));
        QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
        // setModelData is called directly, bypassing the view. Each case's value differs from the
        // one before it, and exactly one signal is expected per call; the combo is expected to be
        // hidden afterwards.
        delegate->setModelData(combo, view->model(), at(2, 1));
        EXPECT_EQ(sample.multi->currentValue(), c.value);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(combo->isVisible());
    }
}

// Commits through commitData, the path the view takes. Checking A alongside the initial B and D
// gives "A,B,D".
TEST_F(PropertyDelegateTest, MultiChoiceCommitThroughTheView)
{
    auto *combo = open<QComboBox>(2, 1);
    ASSERT_NE(combo, nullptr);
    auto *items = qobject_cast<QStandardItemModel *>(combo->model());
    items->item(0)->setCheckState(Qt::Checked);
    QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
    commit(combo);
    EXPECT_EQ(sample.multi->currentValue(), QStringLiteral("A,B,D"));
    EXPECT_EQ(changed.count(), 1);
    // The property's chosen list is its own business; the open editor keeps its checks.
    EXPECT_EQ(checkStates(combo), (QList<int>{0, 2, 0, 2}));
}
