/*
 * Tests KvGotoDialog, a filterable list of labelled targets in which each target carries an
 * action. GotoTargets fills a dialog with three targets whose actions append their own label to
 * ran. runPressing arms whenModalShown before exec so that the wanted button is clicked once the
 * modal dialog is up; on acceptance it runs the selected action, as the go-to buttons do. The
 * tests cover the initial current row, case-insensitive filtering, and the empty action given when
 * there is no usable entry.
 */
#include "toolkit/paramview/kvgotodialog.h"

#include "toolkit/core/kvfilterbox.h"
#include "toolkit/paramview/kvlistwidget.h"

#include "tests/paramview/paramviewtestsupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using velden::config_toolkit::paramview::KvGotoDialog;

namespace {

struct GotoTargets
{
    GotoTargets()
    {
        // The third label is lowercase so that the filter tests can check that matching ignores
        // case.
        for (const char *label : {"UART0 [TX]", "SPI1 [MOSI]", "uart2 [RX]"}) {
            const QString text = QString::fromUtf8(label);
            // Each action captures this, so it may only run while this GotoTargets object is
            // alive.
            dialog.addTarget(text, [this, text] { ran << text; });
        }
    }
    QStringList shown() const
    {
        QStringList texts;
        for (int row = 0; row < dialog.list()->count(); ++row) {
            if (!dialog.list()->item(row)->isHidden())
                texts << dialog.list()->item(row)->text();
        }
        return texts;
    }
    KvGotoDialog dialog;
    QStringList ran;
};

// Runs the dialog as the go-to buttons do, pressing the button on it.
void runPressing(GotoTargets &targets, QDialogButtonBox::StandardButton which)
{
    // The callback has to be armed before exec, because exec blocks until the dialog is closed.
    paramviewtest::whenModalShown([which](QWidget *modal) {
        modal->findChild<QDialogButtonBox *>()->button(which)->click();
    });
    if (targets.dialog.exec() == QDialog::Accepted) {
        // An empty action is skipped, so accepting with nothing usable selected does nothing.
        if (const auto action = targets.dialog.selectedAction())
            action();
    }
}

} // namespace

TEST(KvGotoDialog, FirstTargetIsCurrentAndOkRunsIt)
{
    GotoTargets targets;
    EXPECT_EQ(targets.dialog.windowTitle(), QStringLiteral("Select target"));
    EXPECT_EQ(targets.dialog.label()->text(), QStringLiteral("Which target would you like to go to?"));
    EXPECT_EQ(targets.dialog.list()->objectName(), QStringLiteral("TEST_LIST"));
    EXPECT_EQ(targets.dialog.list()->currentRow(), 0);

    runPressing(targets, QDialogButtonBox::Cancel);
    EXPECT_TRUE(targets.ran.isEmpty());
    runPressing(targets, QDialogButtonBox::Ok);
    EXPECT_EQ(targets.ran, QStringList({"UART0 [TX]"}));

    targets.dialog.list()->setCurrentRow(1);
    runPressing(targets, QDialogButtonBox::Ok);
    EXPECT_EQ(targets.ran, QStringList({"UART0 [TX]", "SPI1 [MOSI]"}));
}

TEST(KvGotoDialog, FilterHidesAndShowsEntriesIgnoringCase)
{
    GotoTargets targets;
    QLineEdit *filter = targets.dialog.filterBox()->lineEdit();
    const struct { const char *text; QStringList shown; } cases[] = {
        {"UART", {"UART0 [TX]", "uart2 [RX]"}},
        {"mosi", {"SPI1 [MOSI]"}},
        {"none of them", {}},
        {"", {"UART0 [TX]", "SPI1 [MOSI]", "uart2 [RX]"}},
    };
    for (const auto &c : cases) {
        filter->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(targets.shown(), c.shown) << c.text;
    }
    // Filtering does not move the current entry.
    filter->setText(QStringLiteral("spi"));
    // The action is called without an emptiness check because the current row is still row 0 after
    // filtering.
    targets.dialog.selectedAction()();
    EXPECT_EQ(targets.ran, QStringList({"UART0 [TX]"}));
}

TEST(KvGotoDialog, NoEntryOrNoActionGivesAnEmptyAction)
{
    KvGotoDialog empty;
    EXPECT_FALSE(empty.selectedAction());

    KvGotoDialog odd;
    odd.addTarget(QStringLiteral("x"), [] {});
    // Replacing the only item's Qt::UserRole data with a plain number leaves an entry with no
    // usable action, so selectedAction is empty even though a row is current.
    odd.list()->item(0)->setData(Qt::UserRole, 42);
    EXPECT_FALSE(odd.selectedAction());
}
