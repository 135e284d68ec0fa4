/*
 * Tests KvParamChoiceDialog, the checkable and filterable list of selectable choices, in both its
 * multi-choice and single-choice forms, together with the rule that merges an old value with the
 * checked ids. It also tests the multi-value editors whose button opens that dialog, and
 * KvEditButton and KvParamCustomWidget. pressWith arms whenModalShown and then presses the
 * editor's button, so a step runs on the opened dialog and decides how it ends. Results are read
 * through signal spies and the value property, including when the editor is deleted while its
 * dialog is open.
 */
#include "toolkit/paramview/kvparamchoicedialog.h"
#include "toolkit/paramview/kvparamcustomwidget.h"
#include "toolkit/paramview/kvparammultivaluewidget.h"

#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/paramview/kvlistwidget.h"

#include "tests/paramview/paramviewtestsupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;
using paramviewtest::entry;
using paramviewtest::whenModalShown;

namespace {

// Shared choices: the entries "" and "cts" are made with false and are never listed; tx and rx
// carry guidance 1 and 2, and rts uses the defaults of entry.
const QList<ZelParamChoiceEntryView> kChoices{entry("", "<unassigned>", false, 3), entry("tx", "UART TX", true, 1),
                                              entry("rx", "UART RX", true, 2), entry("cts", "Clear to send", false),
                                              entry("rts", "Request to send")};

// Ids are read from each row's Qt::UserRole data, in list order.
QStringList listedIds(const KvParamChoiceDialog &dialog)
{
    QStringList ids;
    for (int row = 0; row < dialog.list()->count(); ++row)
        ids << dialog.list()->item(row)->data(Qt::UserRole).toString();
    return ids;
}

QListWidgetItem *itemOf(const KvParamChoiceDialog &dialog, const QString &id)
{
    for (int row = 0; row < dialog.list()->count(); ++row) {
        if (dialog.list()->item(row)->data(Qt::UserRole).toString() == id)
            return dialog.list()->item(row);
    }
    return nullptr;
}

QStringList labelTexts(const QWidget &widget)
{
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts << (label->pixmap().isNull() ? label->text() : QStringLiteral("[icon]"));
    return texts;
}

// Presses the editor's button; the step runs on the dialog it opens.
void pressWith(KvParamMultiValueWidget &widget, const std::function<void(KvParamChoiceDialog *)> &step)
{
    whenModalShown([step](QWidget *modal) {
        auto *dialog = qobject_cast<KvParamChoiceDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        step(dialog);
    });
    // The button is held through a QPointer because the step can delete the editor, and the button
    // with it, while the press is handled; the release is sent only if the button still exists.
    const QPointer<QWidget> button(widget.button());
    QTest::mousePress(button, Qt::LeftButton);
    if (button)
        QTest::mouseRelease(button, Qt::LeftButton);
}

} // namespace

TEST(KvParamChoiceDialog, ListsSelectableEntriesWithIdsCheckedAsSelected)
{
    KvParamChoiceDialog dialog;
    EXPECT_EQ(dialog.list()->objectName(), QStringLiteral("TEST_LIST"));
    // Of the given values, only "rx" is both listed and offered: "cts" is not listed, and "" and
    // "unknown" match no row, so selectedValues gives just "rx".
    dialog.setChoices(kChoices, {"rx", "cts", "", "unknown"});
    EXPECT_EQ(listedIds(dialog), QStringList({"tx", "rx", "rts"}));
    EXPECT_EQ(dialog.selectedValues(), QStringList({"rx"}));
    EXPECT_EQ(itemOf(dialog, "tx")->icon().cacheKey(), itemStateIcon(1).cacheKey());
    EXPECT_TRUE(itemOf(dialog, "rts")->icon().isNull());

    // A second fill replaces the first.
    dialog.setChoices(kChoices, {});
    EXPECT_EQ(dialog.list()->count(), 3);
    EXPECT_TRUE(dialog.selectedValues().isEmpty());
}

TEST(KvParamChoiceDialog, FilterIgnoresCaseKeepsCheckedItemsAndHiddenItemsCount)
{
    KvParamChoiceDialog dialog;
    dialog.setChoices(kChoices, {"rts"});
    QLineEdit *filter = dialog.filterBox()->lineEdit();
    // "rts" is checked and so stays shown for every filter. "uart" matches both UART texts, and
    // "TX" matches "UART TX" despite the different case.
    const struct { const char *filter; QStringList shown; } cases[] = {
        {"uart", {"tx", "rx", "rts"}},
        {"TX", {"tx", "rts"}},
        {"nothing", {"rts"}},
        {"", {"tx", "rx", "rts"}},
    };
    for (const auto &c : cases) {
        filter->setText(QString::fromUtf8(c.filter));
        QStringList shown;
        for (int row = 0; row < dialog.list()->count(); ++row) {
            if (!dialog.list()->item(row)->isHidden())
                shown << dialog.list()->item(row)->data(Qt::UserRole).toString();
        }
        EXPECT_EQ(shown, c.shown) << c.filter;
    }

    // A row checked while the filter is set stays shown under a filter it does not match; once it
    // is unchecked, the next filter hides it. selectedValues gives the checked ids in list order.
    itemOf(dialog, "tx")->setCheckState(Qt::Checked);
    filter->setText(QStringLiteral("request"));
    EXPECT_FALSE(itemOf(dialog, "tx")->isHidden());
    itemOf(dialog, "tx")->setCheckState(Qt::Unchecked);
    itemOf(dialog, "rx")->setCheckState(Qt::Checked);
    filter->setText(QStringLiteral("clear"));
    EXPECT_TRUE(itemOf(dialog, "tx")->isHidden());
    EXPECT_EQ(dialog.selectedValues(), QStringList({"rx", "rts"}));
}

TEST(KvParamChoiceDialog, SingleChoiceForm)
{
    KvParamChoiceDialog dialog;
    // The single-choice form lists the same rows but without check states or icons, and it reports
    // the current row's id.
    dialog.setSingleChoice(kChoices, QStringLiteral("rx"));
    EXPECT_EQ(listedIds(dialog), QStringList({"tx", "rx", "rts"}));
    EXPECT_EQ(dialog.currentValue(), QStringLiteral("rx"));
    EXPECT_FALSE(itemOf(dialog, "tx")->data(Qt::CheckStateRole).isValid());
    EXPECT_TRUE(itemOf(dialog, "tx")->icon().isNull());
    // With no choices, there is no current row and the value is empty.
    dialog.setSingleChoice({}, QString());
    EXPECT_TRUE(dialog.currentValue().isEmpty());
}

TEST(KvParamChoiceDialog, MergedValueKeepsWhatTheDialogCannotShow)
{
    const struct {
        const char *name;
        QStringList oldValue;
        QStringList checked;
        QStringList merged;
    } cases[] = {
        {"unchanged", {"rx", "tx"}, {"tx", "rx"}, {"rx", "tx"}},
        {"unlisted kept", {"cts", "", "zz", "tx"}, {"tx"}, {"cts", "zz", "tx"}},
        {"unchecked dropped", {"cts", "tx", "rx"}, {"rx"}, {"cts", "rx"}},
        {"new appended in list order", {"zz"}, {"tx", "rts"}, {"zz", "tx", "rts"}},
        {"empty", {}, {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KvParamChoiceDialog::mergedValue(c.oldValue, c.checked, kChoices), c.merged) << c.name;
}

TEST(KvParamMultiChoiceWidget, CancelOnlyReportsTheInteraction)
{
    KvParamMultiChoiceWidget widget(QStringLiteral("dev0"));
    EXPECT_EQ(widget.button()->objectName(), QStringLiteral("TEST_EDIT"));
    // The first argument lists the rows shown on the button, each a text with an icon; the third
    // is the current value.
    widget.setValue({{QStringLiteral("UART TX"), QIcon()}}, QStringLiteral("Pins"), {"tx"}, kChoices);
    QSignalSpy changed(&widget, &KvParamMultiValueWidget::valueChanged);
    QSignalSpy finished(&widget, &KvParamMultiValueWidget::editingFinished);
    QSignalSpy interaction(&widget, &KvParamMultiValueWidget::userInteractionDetected);

    // Checking a row and then cancelling reports only the interaction, and the value stays as it
    // was.
    pressWith(widget, [](KvParamChoiceDialog *dialog) {
        itemOf(*dialog, "rx")->setCheckState(Qt::Checked);
        dialog->reject();
    });
    EXPECT_EQ(interaction.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(widget.property("value").toStringList(), QStringList({"tx"}));
}

TEST(KvParamMultiChoiceWidget, AcceptReportsEvenWithoutChangeAndKeepsUnlistedIds)
{
    const struct {
        const char *name;
        QStringList value;
        const char *check;
        const char *uncheck;
        QStringList reported;
    } cases[] = {
        {"unchanged", {"rx", "tx"}, nullptr, nullptr, {"rx", "tx"}},
        {"unlisted kept", {"", "cts", "tx", "gone"}, nullptr, nullptr, {"cts", "tx", "gone"}},
        {"checked", {"cts"}, "rts", nullptr, {"cts", "rts"}},
        {"unchecked", {"tx", "cts"}, nullptr, "tx", {"cts"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KvParamMultiChoiceWidget widget(QStringLiteral("dev0"));
        widget.setValue({}, QStringLiteral("Pins"), c.value, kChoices);
        QSignalSpy changed(&widget, &KvParamMultiValueWidget::valueChanged);
        QSignalSpy finished(&widget, &KvParamMultiValueWidget::editingFinished);
        QStringList listed;
        pressWith(widget, [&](KvParamChoiceDialog *dialog) {
            listed = listedIds(*dialog);
            if (c.check)
                itemOf(*dialog, QString::fromUtf8(c.check))->setCheckState(Qt::Checked);
            if (c.uncheck)
                itemOf(*dialog, QString::fromUtf8(c.uncheck))->setCheckState(Qt::Unchecked);
            dialog->accept();
        });
        // The dialog lists tx, rx and rts whatever the current value is, because only those
        // entries are listed.
        EXPECT_EQ(listed, QStringList({"tx", "rx", "rts"}));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toStringList(), c.reported);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(widget.property("value").toStringList(), c.reported);
    }
}

TEST(KvParamMultiChoiceWidget, EditorDeletedWhileItsDialogRunsReportsNothing)
{
    auto *widget = new KvParamMultiChoiceWidget(QStringLiteral("dev0"));
    widget->setValue({}, QStringLiteral("Pins"), {"tx"}, kChoices);
    int reports = 0;
    QObject receiver;
    QObject::connect(widget, &KvParamMultiValueWidget::valueChanged, &receiver, [&reports] { ++reports; });
    QObject::connect(widget, &KvParamMultiValueWidget::editingFinished, &receiver, [&reports] { ++reports; });
    QPointer<KvParamMultiChoiceWidget> guard(widget);
    // The editor is deleted while its dialog is still open; afterwards the guard must be null and
    // no report may reach the receiver.
    pressWith(*widget, [widget](KvParamChoiceDialog *dialog) {
        itemOf(*dialog, "rx")->setCheckState(Qt::Checked);
        delete widget;  // the view refills its rows while the dialog is open
    });
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(reports, 0);
}

TEST(KvParamMultiValueWidget, DialogTitleAndPlainTextPrompt)
{
    const QString name = QStringLiteral("<b>Pins</b>");
    KvParamMultiChoiceWidget choice(QStringLiteral("dev0"));
    KvParamMultiSignalWidget signal(QStringLiteral("dev0"));
    // The name holds markup, and the prompt is shown as plain text, so the tags appear literally
    // in the label.
    const struct { KvParamMultiValueWidget *widget; const char *title; QString prompt; } cases[] = {
        {&choice, "Select values(s)", QStringLiteral("Select any value(s) to use for '%1'.").arg(name)},
        {&signal, "Select signal(s)", QStringLiteral("Select any signal(s) to connect to '%1'.").arg(name)},
    };
    for (const auto &c : cases) {
        c.widget->setValue({}, name, {}, kChoices);
        QString title;
        QString prompt;
        Qt::TextFormat format = Qt::AutoText;
        pressWith(*c.widget, [&](KvParamChoiceDialog *dialog) {
            title = dialog->windowTitle();
            prompt = dialog->label()->text();
            format = dialog->label()->textFormat();
            dialog->reject();
        });
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(prompt, c.prompt);
        EXPECT_EQ(format, Qt::PlainText);
    }
}

TEST(KvEditButton, ShowsOneRowPerItemAndReplacesThemOnASecondSet)
{
    KvEditButton button(QStringLiteral("Launch tool"));
    EXPECT_EQ(labelTexts(button), QStringList({"Launch tool", "..."}));

    // The rows are laid out from the labels: the first item gives an icon label and a text label,
    // the second item has a null icon and gives only text, and the third item has empty text and
    // gives only an icon. Each text label uses plain text, so "<i>" is shown literally.
    button.setItems({{QStringLiteral("<i>UART TX</i>"), itemStateIcon(1)}, {QStringLiteral("rx"), QIcon()},
                     {QString(), itemStateIcon(3)}});
    EXPECT_EQ(labelTexts(button), QStringList({"[icon]", "<i>UART TX</i>", "rx", "[icon]", "..."}));
    for (const QLabel *label : button.findChildren<QLabel *>()) {
        if (label->pixmap().isNull())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    auto *grid = qobject_cast<QGridLayout *>(button.layout());
    ASSERT_NE(grid, nullptr);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    const QLabel *ellipsis = button.findChildren<QLabel *>().last();
    // The ellipsis label is the last child label; it sits in row 0, column 2, and spans all three
    // item rows.
    grid->getItemPosition(grid->indexOf(ellipsis), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(rowSpan, 3);

    // A second set of items replaces every earlier row, and the button's size hint follows its
    // grid.
    button.setItems({{QStringLiteral("only"), QIcon()}});
    EXPECT_EQ(labelTexts(button), QStringList({"only", "..."}));
    EXPECT_EQ(button.sizeHint(), grid->sizeHint());
}

TEST(KvParamCustomWidget, EveryPressAsksForTheLaunch)
{
    KvParamCustomWidget widget(QStringLiteral("Launch Clock Tool"));
    EXPECT_EQ(widget.button()->objectName(), QStringLiteral("TEST_CUSTOM_BUTTON"));
    EXPECT_FALSE(widget.property("launch").toBool());
    QSignalSpy finished(&widget, &KvParamCustomWidget::editingFinished);
    QSignalSpy interaction(&widget, &KvParamCustomWidget::userInteractionDetected);
    // Each press asks for the launch again, sending editingFinished and userInteractionDetected
    // once per press, and the launch property stays true.
    for (int press = 1; press <= 2; ++press) {
        QTest::mousePress(widget.button(), Qt::LeftButton);
        QTest::mouseRelease(widget.button(), Qt::LeftButton);
        EXPECT_TRUE(widget.property("launch").toBool());
        EXPECT_EQ(finished.count(), press);
        EXPECT_EQ(interaction.count(), press);
    }
}

TEST(KvParamCustomWidget, OwnerMayDeleteTheEditorOnInteraction)
{
    auto *widget = new KvParamCustomWidget(QStringLiteral("Launch"));
    int finished = 0;
    QObject receiver;
    // The editor is deleted inside the interaction handler during the press; the button goes with
    // it, and editingFinished is not sent afterwards.
    QObject::connect(widget, &KvParamCustomWidget::userInteractionDetected, &receiver, [widget] { delete widget; });
    QObject::connect(widget, &KvParamCustomWidget::editingFinished, &receiver, [&finished] { ++finished; });
    const QPointer<QWidget> button(widget->button());
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button.isNull());
    EXPECT_EQ(finished, 0);
}
