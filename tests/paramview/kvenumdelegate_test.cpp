/*
 * Tests KvEnumDelegate on a shown table view. The fixture's first cell holds the value "b" and, in
 * Qt::UserRole, a list of enumeration items that also contains one non-item entry. Opening that
 * cell through the view gives a combo box found with indexWidget. The tests check the offered
 * rows, that values are matched case-sensitively, that picking a row writes the id and closes the
 * editor, and that refilling an open editor writes nothing back.
 */
#include "paramviewtestsupport.h"

#include "toolkit/core/kvenumitem.h"
#include "toolkit/paramview/kvenumdelegate.h"

#include <QComboBox>
#include <QPoint>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

QVariant item(const char *value, const char *text)
{
    // The third field of each item is left as an empty string.
    return QVariant::fromValue(KvEnumItem(QString::fromUtf8(value), QString::fromUtf8(text), QString()));
}

/// One cell whose value is "b", offering a list of enumeration items in Qt::UserRole.
class EnumDelegateTest : public ::testing::Test
{
protected:
    EnumDelegateTest()
    {
        auto *cell = new QStandardItem;
        cell->setData(QStringLiteral("b"), Qt::EditRole);
        // The QPoint entry checks that a value which is not an enumeration item still takes a row,
        // with empty text and invalid data. "B" differs from "b" only by case, so it checks that
        // the match on "b" is case-sensitive.
        cell->setData(QVariantList{item("a", "Alpha"), item("b", "Beta"), QVariant(QPoint(1, 2)), item("B", "Big")},
                      Qt::UserRole);
        model.appendRow(cell);
        // The second row is a plain cell that RefillingAnOpenEditorWritesNothing changes to
        // produce an unrelated dataChanged.
        model.appendRow(new QStandardItem(QStringLiteral("other")));
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(300, 200);
        view.show();
    }

    QComboBox *open()
    {
        view.edit(model.index(0, 0));
        // Gives null when edit did not put a combo box in the cell, which the tests catch with
        // ASSERT before using it.
        return qobject_cast<QComboBox *>(view.indexWidget(model.index(0, 0)));
    }

    QStandardItemModel model;
    KvEnumDelegate delegate;
    QTableView view;
};

} // namespace

TEST_F(EnumDelegateTest, OpensWithTheOfferedItemsOnTheValue)
{
    // The spy is attached before the editor opens, so any write made while the editor is filled
    // would be counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QComboBox *combo = open();
    ASSERT_NE(combo, nullptr);
    const struct { QString text; QVariant data; } expected[] = {
        {QStringLiteral("Alpha"), QStringLiteral("a")},
        {QStringLiteral("Beta"), QStringLiteral("b")},
        {QString(), QVariant()},   // not an enumeration item
        {QStringLiteral("Big"), QStringLiteral("B")},
    };
    ASSERT_EQ(combo->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(combo->itemText(i), expected[i].text) << i;
        EXPECT_EQ(combo->itemData(i), expected[i].data) << i;
        EXPECT_TRUE(combo->itemIcon(i).isNull());
    }
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(EnumDelegateTest, ValueWithoutItemSelectsNothing)
{
    // "c" matches no id, "A" matches "a" only when case is ignored, and "" matches nothing. A bare
    // combo box is used so that setEditorData alone must fill all four rows and leave the
    // selection at -1.
    for (const char *value : {"c", "A", ""}) {
        model.setData(model.index(0, 0), QString::fromUtf8(value), Qt::EditRole);
        QComboBox combo;
        delegate.setEditorData(&combo, model.index(0, 0));
        EXPECT_EQ(combo.currentIndex(), -1) << value;
        EXPECT_EQ(combo.count(), 4);
    }
}

TEST_F(EnumDelegateTest, PickingWritesTheValueAndCloses)
{
    QPointer<QComboBox> combo = open();
    ASSERT_FALSE(combo.isNull());
    combo->setCurrentIndex(3);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(QStringLiteral("B")));
    EXPECT_EQ(view.indexWidget(model.index(0, 0)), nullptr);
    // The closed editor is removed with a deferred delete; sending the posted DeferredDelete
    // events runs it, and only then does the QPointer become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(combo.isNull());
}

TEST_F(EnumDelegateTest, RefillingAnOpenEditorWritesNothing)
{
    QComboBox *combo = open();
    ASSERT_NE(combo, nullptr);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A change to the other row makes the model emit dataChanged once; refilling the open editor
    // afterwards must not add a second emission or change the cell.
    model.setData(model.index(1, 0), QStringLiteral("elsewhere"));
    ASSERT_EQ(changed.count(), 1);
    delegate.setEditorData(combo, model.index(0, 0));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(QStringLiteral("b")));
    EXPECT_EQ(view.indexWidget(model.index(0, 0)), combo);
    EXPECT_EQ(combo->currentIndex(), 1);
}
