/*
 * Tests the choice editors, KvParamChoiceWidget and its editable single-block and single-signal
 * forms, and the KvComboBox they are built on. Helper functions send synthetic wheel and focus-out
 * events and read the combo box's item texts and ids. ActiveWindow places a widget in a shown,
 * active window so that it can take the keyboard focus. The tests cover how setChoices fills the
 * combo box, icons chosen by guidance, which signals a user choice and focus send, wheel handling,
 * popup signals and sizing, lazy creation of the popup list, and how typed text and the completer
 * work in the editable forms.
 */
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/paramview/kvparamchoicewidget.h"
#include "toolkit/paramview/kvparamsingleblockwidget.h"
#include "toolkit/paramview/kvparamsinglesignalwidget.h"

#include "tests/paramview/paramviewtestsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;
using paramviewtest::entry;

namespace {

// Passed to each widget as its parameter id; the display-name provider receives it, so the tests
// can check which parameter a query was made for.
const QString kParam = QStringLiteral("uart0.baud");

void turnWheel(QWidget *widget, int delta)
{
    // The event is aimed at the widget's centre in local coordinates, and mapToGlobal supplies the
    // matching global position.
    const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
    // The angle delta is vertical only; one notch of -120 moves a focused QComboBox from index 0
    // to index 1, as WheelStepsOnlyWithFocusAndNeverWhenIgnored shows.
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QStringList itemIds(const QComboBox *combo)
{
    QStringList ids;
    for (int i = 0; i < combo->count(); ++i)
        ids << combo->itemData(i).toString();
    return ids;
}

// A window with the widget in it, active, so that the widget can take the focus.
struct ActiveWindow
{
    explicit ActiveWindow(QWidget *child)
    {
        // The window becomes the child's parent and deletes it, which is why tests can create
        // widgets with new and never delete them.
        child->setParent(&window);
        window.resize(300, 80);
        child->resize(280, 30);
        window.show();
        // The result of qWaitForWindowActive is ignored; tests that need the focus check it
        // themselves with ASSERT_TRUE(hasFocus()).
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
};

// Sends the line edit the focus-out that ends an edit.
void leaveField(QComboBox *combo)
{
    // The event is sent directly to the line edit, so this helper works only on editable combo
    // boxes, where lineEdit() is not null.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(combo->lineEdit(), &focusOut);
}

} // namespace

TEST(KvParamChoiceWidget, SetChoicesListsSelectableEntriesAndShowsOtherValuesFirst)
{
    // Entries made with false as the third argument are never listed as choices. They appear, as
    // the first row, only when they hold the current value.
    const ZelParamChoiceEntryView unassigned = entry("", "<unassigned>", false, 3);
    const QList<ZelParamChoiceEntryView> guided{unassigned, entry("a", "Alpha", true, 1), entry("b", "Beta", true, 2),
                                                entry("x", "Hidden", false, 0)};
    const QList<ZelParamChoiceEntryView> plain{unassigned, entry("a", "Alpha"), entry("b", "Beta")};
    const struct {
        const char *name;
        QString value;
        QList<ZelParamChoiceEntryView> entries;
        bool provider;
        QStringList texts;
        QStringList ids;
        int current;
        // Guidance 0 means the first row must have no icon; any other value means the first row
        // must show itemStateIcon of that guidance.
        int firstIcon; // guidance of the first item's icon; -1: not checked
    } cases[] = {
        {"selectable", "b", guided, false, {"Alpha", "Beta"}, {"a", "b"}, 1, 1},
        {"unselectable with icons", "", guided, false, {"<unassigned>", "Alpha", "Beta"}, {"", "a", "b"}, 0, 3},
        {"unselectable without icons", "", plain, false, {"<unassigned>", "Alpha", "Beta"}, {"", "a", "b"}, 0, 0},
        {"unselectable named", "x", guided, true, {"Hidden", "Alpha", "Beta"}, {"x", "a", "b"}, 0, 3},
        {"no entry, no provider", "zz", plain, false, {"zz", "Alpha", "Beta"}, {"zz", "a", "b"}, 0, 0},
        {"no entry, provider", "zz", plain, true, {"named zz", "Alpha", "Beta"}, {"zz", "a", "b"}, 0, 0},
        {"empty list", "v", {}, false, {"v"}, {"v"}, 0, 0},
        {"one id twice", "a", {entry("a", "First"), entry("a", "Second")}, false, {"First", "Second"}, {"a", "a"}, 1,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KvParamChoiceWidget widget(kParam);
        QStringList asked;
        if (c.provider) {
            // The provider names only values that no entry offers.
            widget.displayNameProvider = [&](const QString &paramId, const QString &value) {
                asked << paramId + QLatin1Char('=') + value;
                return QStringLiteral("named ") + value;
            };
        }
        QSignalSpy changed(&widget, &KvParamChoiceWidget::valueChanged);
        QSignalSpy finished(&widget, &KvParamChoiceWidget::editingFinished);
        // Filling first with "old" and then with the real value checks that a second fill replaces
        // the first rows and that neither fill emits any signal.
        widget.setChoices(QStringLiteral("old"), c.entries);
        widget.setChoices(c.value, c.entries);

        const KvComboBox *combo = widget.combo();
        EXPECT_EQ(combo->objectName(), QStringLiteral("TEST_COMBO"));
        EXPECT_EQ(itemTexts(combo), c.texts);
        EXPECT_EQ(itemIds(combo), c.ids);
        EXPECT_EQ(combo->currentIndex(), c.current);
        // The value property always holds the raw value, even when no entry offers it, as in the
        // "zz" and "v" cases.
        EXPECT_EQ(widget.property("value").toString(), c.value);
        if (c.firstIcon == 0)
            EXPECT_TRUE(combo->itemIcon(0).isNull());
        else
            EXPECT_EQ(combo->itemIcon(0).cacheKey(), itemStateIcon(c.firstIcon).cacheKey());
        // Filling reports nothing.
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(finished.count(), 0);
        // After a fill the combo box keeps a positive minimum width, even when only one row is
        // listed.
        EXPECT_GT(combo->minimumWidth(), 0);
        // The provider's last query is checked only in the case where its name was shown; in
        // "unselectable named" the entry's own text wins and the provider is not needed for the
        // first row.
        if (c.provider && c.texts.first().startsWith(QStringLiteral("named")))
            EXPECT_EQ(asked.last(), kParam + QStringLiteral("=zz"));
    }
}

TEST(KvParamChoiceWidget, EntryIconsFollowGuidance)
{
    KvParamChoiceWidget widget(kParam);
    // An entry made without guidance has no icon, and guidance 1 to 3 each map to itemStateIcon of
    // that number.
    widget.setChoices(QStringLiteral("n"), {entry("n", "None"), entry("p", "P", true, 1), entry("v", "V", true, 2),
                                            entry("c", "C", true, 3)});
    const KvComboBox *combo = widget.combo();
    EXPECT_TRUE(combo->itemIcon(0).isNull());
    for (int guidance = 1; guidance <= 3; ++guidance)
        EXPECT_EQ(combo->itemIcon(guidance).cacheKey(), itemStateIcon(guidance).cacheKey()) << guidance;
}

TEST(KvParamChoiceWidget, UserChoiceIsReportedAndFocusCountsAsInteraction)
{
    KvParamChoiceWidget widget(kParam);
    widget.setChoices(QStringLiteral("a"), {entry("a", "Alpha"), entry("b", "Beta")});
    QSignalSpy changed(&widget, &KvParamChoiceWidget::valueChanged);
    QSignalSpy finished(&widget, &KvParamChoiceWidget::editingFinished);
    QSignalSpy interaction(&widget, &KvParamChoiceWidget::userInteractionDetected);

    // Changing the index after the fill counts as a user choice: the new id is reported once, the
    // edit is finished once, and the property follows.
    widget.combo()->setCurrentIndex(1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(widget.property("value").toString(), QStringLiteral("b"));

    // Receiving the focus counts as one user interaction, and an activated text counts as another.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(widget.combo(), &focusIn);
    EXPECT_EQ(interaction.count(), 1);
    emit widget.combo()->textActivated(QStringLiteral("Beta"));
    EXPECT_EQ(interaction.count(), 2);
}

TEST(KvComboBox, WheelStepsOnlyWithFocusAndNeverWhenIgnored)
{
    auto *combo = new KvComboBox;
    combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    ActiveWindow window(combo);
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(combo->sizeAdjustPolicy(), QComboBox::AdjustToContents);

    // Without the focus the wheel does not change the item.
    combo->clearFocus();
    turnWheel(combo, -120);
    EXPECT_EQ(combo->currentIndex(), 0);

    combo->setFocus();
    ASSERT_TRUE(combo->hasFocus());
    turnWheel(combo, -120);
    EXPECT_EQ(combo->currentIndex(), 1);

    // The public ignoreWheel flag blocks wheel steps even while the box has the focus.
    combo->ignoreWheel = true;
    turnWheel(combo, -120);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST(KvComboBox, PopupReportsOpeningAndClosingAndDropsTheFocus)
{
    auto *combo = new KvComboBox;
    // The long first item makes the popup list need more width than the combo box has.
    combo->addItems({QStringLiteral("a very long entry of the combo box"), QStringLiteral("b")});
    ActiveWindow window(combo);
    combo->setFocus();
    QSignalSpy showing(combo, &KvComboBox::showingPopup);
    QSignalSpy hiding(combo, &KvComboBox::hidingPopup);
    combo->showPopup();
    EXPECT_EQ(showing.count(), 1);
    // When the popup opens, the list's minimum width is raised to the width its first column
    // needs, so long items are not cut off.
    EXPECT_EQ(combo->view()->minimumWidth(), combo->view()->sizeHintForColumn(0));
    combo->hidePopup();
    EXPECT_EQ(hiding.count(), 1);
    // Closing the popup also takes the focus away from the combo box.
    EXPECT_FALSE(combo->hasFocus());
}

TEST(KvComboBox, MinimumContentsBoxSizesLikeThePolicyAndMakesItsListAtTheFirstPopup)
{
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);
    const struct
    {
        const char *name;
        QStringList items;
        bool icons;
        bool editable;
        std::optional<QFont> font;
        bool listDeferred; // Qt makes the list itself for an editable box or a font change
    } cases[] = {
        {"empty", {}, false, false, std::nullopt, true},
        {"short items", {QStringLiteral("a"), QStringLiteral("b")}, false, false, std::nullopt, true},
        {"long items with icons",
         {QStringLiteral("a very long entry of the combo box, longer than any"), QStringLiteral("b")}, true, false,
         std::nullopt, true},
        {"editable", {QStringLiteral("one"), QStringLiteral("two")}, false, true, std::nullopt, false},
        {"large font", {QStringLiteral("one")}, true, false, QFont(QStringLiteral("Sans"), 24), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        // Each case builds a lazy KvComboBox and a plain QComboBox with the same font, editability
        // and items. The plain box gets the same size policy, so the two must report the same size
        // hints and receive the same width.
        auto *lazy = new KvComboBox(KvComboBox::MinimumContentsWithIcon());
        auto *plain = new QComboBox;
        for (QComboBox *combo : {static_cast<QComboBox *>(lazy), plain}) {
            if (c.font)
                combo->setFont(*c.font);
            combo->setEditable(c.editable);
            for (const QString &text : c.items) {
                if (c.icons)
                    combo->addItem(icon, text);
                else
                    combo->addItem(text);
            }
            layout->addWidget(combo);
        }
        plain->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        window.show();
        EXPECT_EQ(lazy->sizeHint(), plain->sizeHint());
        EXPECT_EQ(lazy->minimumSizeHint(), plain->minimumSizeHint());
        // Widths are compared after show, when the layout has given both boxes their sizes.
        EXPECT_EQ(lazy->width(), plain->width());
        // No popup list (nor its frame, view and scroll bars) until the popup is wanted.
        if (c.listDeferred)
            EXPECT_EQ(lazy->findChild<QAbstractItemView *>(), nullptr);
        // Opening the popup must create the list for every case; after the popup closes, the size
        // hint still matches the plain box.
        lazy->showPopup();
        EXPECT_EQ(lazy->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
        EXPECT_NE(lazy->findChild<QAbstractItemView *>(), nullptr);
        lazy->hidePopup();
        EXPECT_EQ(lazy->sizeHint(), plain->sizeHint());
    }
}

TEST(KvParamChoiceWidget, WheelNeverChangesTheChoice)
{
    auto *widget = new KvParamChoiceWidget(kParam);
    widget->setChoices(QStringLiteral("a"), {entry("a", "Alpha"), entry("b", "Beta")});
    ActiveWindow window(widget);
    QSignalSpy changed(widget, &KvParamChoiceWidget::valueChanged);
    widget->combo()->setFocus();
    // Even with the focus, wheel turns in both directions neither move the choice nor report a
    // change.
    turnWheel(widget->combo(), -120);
    turnWheel(widget->combo(), 120);
    EXPECT_EQ(widget->combo()->currentIndex(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST(KvParamSingleBlockWidget, TypedTextCommitsTheItemItNamesOrItself)
{
    const QList<ZelParamChoiceEntryView> entries{entry("a", "Alpha"), entry("b", "Beta"), entry("g", "Gamma")};
    const struct { const char *typed; const char *committed; } cases[] = {
        {"Delta", "Delta"},  // no item's text: the text itself
        {"Beta", "b"},       // another item's text: that item's id, not the current one's
        {"Alpha", "a"},      // the current item's text
        {"beta", "b"},       // the combo box takes an item's name in any case
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        KvParamSingleBlockWidget widget(kParam);
        widget.setChoices(QStringLiteral("a"), entries);
        QSignalSpy changed(&widget, &KvParamChoiceWidget::valueChanged);
        QSignalSpy finished(&widget, &KvParamChoiceWidget::editingFinished);
        // Typing into the line edit and then leaving the field is what commits the text.
        widget.combo()->lineEdit()->setText(QString::fromUtf8(c.typed));
        leaveField(widget.combo());
        // The combo box may first move to the named item itself; every report names the same id.
        ASSERT_GE(changed.count(), 1);
        // Whatever number of reports there are, each one names the same committed id, and each
        // report is paired with one editingFinished.
        for (const QList<QVariant> &report : changed)
            EXPECT_EQ(report.at(0).toString(), QString::fromUtf8(c.committed));
        EXPECT_EQ(finished.count(), changed.count());
        EXPECT_EQ(widget.property("value").toString(), QString::fromUtf8(c.committed));
        EXPECT_EQ(widget.combo()->count(), 3);  // typed text never becomes an item
    }
}

TEST(KvParamSingleBlockWidget, TwoItemsOfOneNameKeepTheUsersPick)
{
    KvParamSingleBlockWidget widget(kParam);
    // Both items have the text "Timer", so looking up the typed text could find either one; the
    // test requires the picked "b" and not the first match "a".
    widget.setChoices(QStringLiteral("a"), {entry("a", "Timer"), entry("b", "Timer")});
    QSignalSpy changed(&widget, &KvParamChoiceWidget::valueChanged);
    widget.combo()->setCurrentIndex(1);
    leaveField(widget.combo());
    // Two reports: one comes from the index change and one from the focus-out, and both name "b".
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("b"));
}

TEST(KvParamSingleBlockWidget, PopupChoiceThenFocusOutReportsTheValueTwice)
{
    KvParamSingleBlockWidget widget(kParam);
    widget.setChoices(QStringLiteral("a"), {entry("a", "Alpha"), entry("b", "Beta")});
    QSignalSpy changed(&widget, &KvParamChoiceWidget::valueChanged);
    QSignalSpy finished(&widget, &KvParamChoiceWidget::editingFinished);
    widget.combo()->setCurrentIndex(1);
    leaveField(widget.combo());
    // The popup choice is reported at once and again when the field is left, and each report comes
    // with its own editingFinished.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(finished.count(), 2);
}

TEST(KvParamSingleBlockWidget, CompleterOffersItemsContainingTheTextIgnoringCase)
{
    KvParamSingleBlockWidget widget(kParam);
    widget.setChoices(QStringLiteral("a"), {entry("a", "TIMER0"), entry("b", "UART1"), entry("c", "LPTIMER")});
    EXPECT_TRUE(widget.combo()->isEditable());
    EXPECT_EQ(widget.combo()->insertPolicy(), QComboBox::NoInsert);
    QCompleter *completer = widget.combo()->completer();
    ASSERT_EQ(completer, widget.completer());
    EXPECT_EQ(completer->completionMode(), QCompleter::PopupCompletion);
    // The lowercase "timer" matches "TIMER0" and also "LPTIMER", which contains the text without
    // starting with it; "UART1" does not match.
    completer->setCompletionPrefix(QStringLiteral("timer"));
    QStringList offered;
    // setCurrentRow returns false once the row is past the last completion, which ends the loop.
    for (int row = 0; completer->setCurrentRow(row); ++row)
        offered << completer->currentCompletion();
    EXPECT_EQ(offered, QStringList({"TIMER0", "LPTIMER"}));
}

TEST(KvParamSingleSignalWidget, ShowsEachPartOfAnUnlistedValueByItsEntryName)
{
    // A value is split at ';' and empty parts are dropped; each part is shown by the name of the
    // entry with that id, otherwise as itself. The provider's name never appears, so "a;b;" shows
    // as "Signal A;b" while the current data keeps the raw value.
    const struct { const char *value; const char *shown; } cases[] = {
        {"a;b;", "Signal A;b"},
        {"b;a", "b;Signal A"},
        {";;", ""},
        {"a", "Signal A"},  // an entry's own id: no extra item
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        KvParamSingleSignalWidget widget(QStringLiteral("dev0"), kParam);
        widget.displayNameProvider = [](const QString &, const QString &) { return QStringLiteral("provider"); };
        widget.setChoices(QString::fromUtf8(c.value), {entry("a", "Signal A"), entry("c", "Signal C")});
        EXPECT_EQ(widget.combo()->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(widget.combo()->currentData().toString(), QString::fromUtf8(c.value));
        // context() returns the first constructor argument.
        EXPECT_EQ(widget.context(), QStringLiteral("dev0"));
    }
}
