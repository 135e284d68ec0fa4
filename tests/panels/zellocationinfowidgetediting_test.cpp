// Enabling, personality and alias editing, and the clipboard of resource settings.

#include "panels/zeldisabledcheckboxitemdelegate.h"
#include "panels/zellocationinfowidget.h"

#include "tests/panels/kvpanelfixture.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/paramview/kvparamchoicewidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvtest::category;
using kvtest::choice;
using kvtest::record;
using testing::_;
using testing::Return;

namespace {

// A refusal reused for every manager call in the refusal test; its text contains markup, which the
// reported messages must carry unchanged.
const KvErrorInfo kRefused(3, QStringLiteral("refused <b>now</b>"));

class PanelEditing : public kvtest::PanelTest
{
protected:
    // The mock is built over the fixture's manager, whose maps the tests fill, and the model and
    // panel talk only to the mock.
    PanelEditing() : mock(*manager) {}

    /// Pins: "a" and "b" under Port 0, a dynamic timer series "t1", "t2".
    kvtest::RecordingPanel &buildPanel()
    {
        // 'a' has angle brackets and 'root' an ampersand in their names, so escaping in the
        // prompts can be checked. t1 and t2 form a two-instance dynamic series 'tmr'.
        const auto pins = category(QStringLiteral("Pins"));
        model = std::make_unique<Model>(
            &mock, QStringLiteral("dev0"),
            Model::LocationsByCategory{
                {pins,
                 {record(QStringLiteral("a"), QStringLiteral("Pin <a>"), QStringLiteral("Ports/Port 0")),
                  record(QStringLiteral("b"), QStringLiteral("Pin b"), QStringLiteral("Ports/Port 0")),
                  record(QStringLiteral("root"), QStringLiteral("Root & co"), QStringLiteral("Ports/Port 1")),
                  record(QStringLiteral("t1"), QStringLiteral("Timer"), QStringLiteral("Ports/Timers"), 0, 1,
                         QStringLiteral("tmr"), 2),
                  record(QStringLiteral("t2"), QStringLiteral("Timer"), QStringLiteral("Ports/Timers"), 1, 1,
                         QStringLiteral("tmr"), 2)}}});
        // RecordingPanel exposes the messages it reports and the files it opens, and the tests
        // read those lists.
        editing = std::make_unique<kvtest::RecordingPanel>(std::vector<KvHwResourceCategory>{pins}, &mock,
                                                           QStringLiteral("dev0"), false);
        editing->setModel(model.get());
        return *editing;
    }

    QTreeWidgetItem *item(const QString &id) const { return editing->itemForLocation(id); }
    QLineEdit *aliasEditor(const QString &id) const
    {
        return qobject_cast<QLineEdit *>(editing->tree()->itemWidget(item(id), 1));
    }
    paramview::KvParamChoiceWidget *personalityEditor(const QString &id) const
    {
        return qobject_cast<paramview::KvParamChoiceWidget *>(editing->tree()->itemWidget(item(id), 2));
    }
    // Making a row current is what drives the selection-based clipboard actions.
    void select(const QString &id) { editing->tree()->setCurrentItem(item(id)); }

    kvtest::DelegatingManager mock;
    std::unique_ptr<kvtest::RecordingPanel> editing;
};

TEST_F(PanelEditing, UncheckingAsksOnlyForPartsOfALargerSolution)
{
    manager->enabled = {QStringLiteral("a"), QStringLiteral("b")};
    manager->parents[QStringLiteral("a")] = QStringLiteral("root");
    buildPanel();
    QSignalSpy changed(editing.get(), &ZelLocationInfoWidget::dataChanged);

    // Without a parent: disabled at once, no question.
    EXPECT_CALL(mock, disablePersonality(QStringLiteral("dev0"), _, QStringLiteral("b"), QStringLiteral("Pin b")))
        .WillOnce(Return(KvErrorInfo()));
    // b has no parent, so it is disabled directly, with no question, and dataChanged fires once.
    item(QStringLiteral("b"))->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(mock.prompts.questions.isEmpty());
    EXPECT_EQ(changed.count(), 1);

    // With a parent and No: nothing sent, the row checked again.
    mock.prompts.answer = false;
    EXPECT_CALL(mock, disablePersonality(_, _, QStringLiteral("a"), _)).Times(0);
    item(QStringLiteral("a"))->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(mock.prompts.questions.size(), 1);
    // The question escapes both names for rich text, so '<a>' becomes &lt;a&gt; and '&' becomes
    // &amp;, and <br> breaks the lines.
    EXPECT_EQ(mock.prompts.questions.first(),
              QStringLiteral("Pin &lt;a&gt; is part of a larger solution,<br>Root &amp; co. Disabling Pin &lt;a&gt;<br>"
                             "will disable the entire solution.<br>Are you sure you want to continue?"));
    // Declining puts the check back, so the row again matches the design's state.
    EXPECT_EQ(item(QStringLiteral("a"))->checkState(0), Qt::Checked);
    testing::Mock::VerifyAndClearExpectations(&mock);

    // Checking never asks, also with a parent.
    manager->enabled.remove(QStringLiteral("a"));
    // The panel must read the new unchecked state before the row can be checked again.
    editing->locationsChanged({QStringLiteral("a")});
    EXPECT_CALL(mock, enablePersonality(_, _, QStringLiteral("a"), QStringLiteral("Pin <a>")))
        .WillOnce(Return(KvErrorInfo()));
    item(QStringLiteral("a"))->setCheckState(0, Qt::Checked);
    // Still only one question: checking a row that has a parent asks nothing.
    EXPECT_EQ(mock.prompts.questions.size(), 1);
}

TEST_F(PanelEditing, RefusedChangesShowTheirMessageAndTheDesignsState)
{
    manager->enabled = {QStringLiteral("a")};
    manager->choices[QStringLiteral("a")] = {choice(QStringLiteral("gpio"), QStringLiteral("GPIO")),
                                             choice(QStringLiteral("adc"), QStringLiteral("ADC"))};
    manager->personality[QStringLiteral("a")] = QStringLiteral("gpio");
    buildPanel();
    // ON_CALL sets a default result without expecting any call count, so every edit below is
    // refused.
    ON_CALL(mock, enablePersonality(_, _, _, _)).WillByDefault(Return(kRefused));
    ON_CALL(mock, disablePersonality(_, _, _, _)).WillByDefault(Return(kRefused));
    ON_CALL(mock, changePersonality(_, _, _, _, _)).WillByDefault(Return(kRefused));
    ON_CALL(mock, setAliases(_, _, _, _, _)).WillByDefault(Return(kRefused));

    // Each case makes one edit, names the single message the panel must report, and checks that
    // the row went back to the design's state.
    struct Case
    {
        const char *what;
        std::function<void()> act;
        QString message;
        std::function<bool()> restored;
    } cases[] = {
        {"enable", [&] { item(QStringLiteral("b"))->setCheckState(0, Qt::Checked); },
         QStringLiteral("Failed to enable location: refused <b>now</b>"),
         [&] { return item(QStringLiteral("b"))->checkState(0) == Qt::Unchecked; }},
        {"disable", [&] { item(QStringLiteral("a"))->setCheckState(0, Qt::Unchecked); },
         QStringLiteral("Failed to disable location: refused <b>now</b>"),
         [&] { return item(QStringLiteral("a"))->checkState(0) == Qt::Checked; }},
        {"personality",
         [&] {
             // The editor reports the choice as finished editing.
             personalityEditor(QStringLiteral("a"))->combo()->setCurrentIndex(1);
         },
         QStringLiteral("refused <b>now</b>"),
         [&] { return personalityEditor(QStringLiteral("a"))->combo()->currentText() == QStringLiteral("GPIO"); }},
        {"aliases",
         [&] {
             aliasEditor(QStringLiteral("a"))->setText(QStringLiteral("X"));
             emit aliasEditor(QStringLiteral("a"))->editingFinished();
         },
         QStringLiteral("Failed to set aliases: refused <b>now</b>"),
         [&] { return aliasEditor(QStringLiteral("a"))->text().isEmpty(); }},
    };
    // Messages are cleared for each case, so each refusal is shown to report exactly one message.
    for (const Case &c : cases) {
        editing->messages.clear();
        c.act();
        // Enable, disable and alias refusals put what failed before the error text, while a
        // personality refusal reports the bare text. In each case the markup stays literal.
        EXPECT_EQ(editing->messages, QStringList{c.message}) << c.what;
        EXPECT_TRUE(c.restored()) << c.what;
    }
}

TEST_F(PanelEditing, AliasEditorSendsTrimmedNamesOnlyWhenChanged)
{
    manager->enabled = {QStringLiteral("a")};
    manager->aliases[QStringLiteral("a")] = {QStringLiteral("LED")};
    manager->defaultNames[QStringLiteral("a")] = QStringLiteral("pin_a");
    buildPanel();
    QLineEdit *editor = aliasEditor(QStringLiteral("a"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("LED"));

    // Finishing editing with the text unchanged sends nothing to the manager.
    EXPECT_CALL(mock, setAliases(_, _, _, _, _)).Times(0);
    emit editor->editingFinished();
    testing::Mock::VerifyAndClearExpectations(&mock);

    EXPECT_CALL(mock, setAliases(QStringLiteral("dev0"), _, QStringLiteral("a"), QStringLiteral("Pin <a>"),
                                 QStringList{QStringLiteral("a"), QStringLiteral("b")}))
        .WillOnce(Return(KvErrorInfo()));
    // The text is split on commas, each name trimmed and empty entries dropped, so ' a , , b '
    // becomes [a, b].
    editor->setText(QStringLiteral(" a , , b "));
    emit editor->editingFinished();
    testing::Mock::VerifyAndClearExpectations(&mock);

    // Cleared: an empty list, then the default name as placeholder.
    EXPECT_CALL(mock, setAliases(_, _, QStringLiteral("a"), _, QStringList()))
        .WillOnce(testing::Invoke([&](auto, auto, auto, auto, QStringList names) {
            manager->aliases[QStringLiteral("a")] = names;
            return KvErrorInfo();
        }));
    editor->clear();
    emit editor->editingFinished();
    // With no aliases the editor stays empty and shows the default name as a placeholder. Column
    // 1's filter text falls back to that default name too.
    EXPECT_TRUE(aliasEditor(QStringLiteral("a"))->text().isEmpty());
    EXPECT_EQ(aliasEditor(QStringLiteral("a"))->placeholderText(), QStringLiteral("pin_a"));
    EXPECT_EQ(item(QStringLiteral("a"))->data(1, FilterTextRole).toString(), QStringLiteral("pin_a"));

    // trimmedNonEmpty keeps order and duplicates: ' x ', ' ', 'x' gives [x, x].
    EXPECT_EQ(ZelLocationInfoWidget::trimmedNonEmpty({QStringLiteral(" x "), QStringLiteral(" "), QStringLiteral("x")}),
              (QStringList{QStringLiteral("x"), QStringLiteral("x")}));
}

TEST_F(PanelEditing, ContentsLockDisablesNewEditorsAndOneTemplateDisablesTheCombo)
{
    manager->enabled = {QStringLiteral("a"), QStringLiteral("b")};
    manager->lockReasons[QStringLiteral("a")] = {{CONTENTS, {QStringLiteral("fixed")}}};
    manager->choices[QStringLiteral("a")] = {choice(QStringLiteral("gpio"), QStringLiteral("GPIO")),
                                             choice(QStringLiteral("adc"), QStringLiteral("ADC"))};
    manager->choices[QStringLiteral("b")] = {choice(QStringLiteral("gpio"), QStringLiteral("GPIO"))};
    manager->personality[QStringLiteral("b")] = QStringLiteral("gpio");
    buildPanel();
    // a's contents lock disables both of its editors when they are created.
    EXPECT_FALSE(aliasEditor(QStringLiteral("a"))->isEnabled());
    EXPECT_FALSE(personalityEditor(QStringLiteral("a"))->combo()->isEnabled());
    EXPECT_TRUE(aliasEditor(QStringLiteral("b"))->isEnabled());
    // b is not locked, but it has a single choice, so its combo is disabled anyway.
    EXPECT_FALSE(personalityEditor(QStringLiteral("b"))->combo()->isEnabled());

    // A lock that comes later leaves the existing alias editor as it was.
    manager->lockReasons[QStringLiteral("b")] = {{CONTENTS, {QStringLiteral("fixed")}}};
    editing->showVisualizations({});
    EXPECT_TRUE(aliasEditor(QStringLiteral("b"))->isEnabled());

    // A dynamic instance that is not enabled has neither editor.
    EXPECT_EQ(aliasEditor(QStringLiteral("t1")), nullptr);
    EXPECT_EQ(personalityEditor(QStringLiteral("t1")), nullptr);
}

TEST_F(PanelEditing, ChoosingAPersonalitySendsTheTemplate)
{
    manager->enabled = {QStringLiteral("a")};
    manager->choices[QStringLiteral("a")] = {choice(QStringLiteral("gpio"), QStringLiteral("GPIO")),
                                             choice(QStringLiteral("adc"), QStringLiteral("ADC"))};
    manager->personality[QStringLiteral("a")] = QStringLiteral("gpio");
    buildPanel();
    EXPECT_CALL(mock, changePersonality(QStringLiteral("dev0"), _, QStringLiteral("a"), QStringLiteral("Pin <a>"),
                                        QStringLiteral("adc")))
        .WillOnce(testing::Invoke([&](auto, auto, auto, auto, const QString &id) {
            manager->personality[QStringLiteral("a")] = id;
            return KvErrorInfo();
        }));
    // Changing the combo index counts as finished editing and sends changePersonality with the
    // chosen id.
    personalityEditor(QStringLiteral("a"))->combo()->setCurrentIndex(1);
    EXPECT_EQ(item(QStringLiteral("a"))->data(2, FilterTextRole).toString(), QStringLiteral("ADC"));
}

TEST_F(PanelEditing, DevButtonOnlyWithDevelopmentOutputAndOnlyForLibraryFiles)
{
    manager->enabled = {QStringLiteral("a")};
    buildPanel();
    // Without debug output for the development category, no DevButton is created.
    EXPECT_EQ(editing->findChild<QPushButton *>(QStringLiteral("DevButton")), nullptr);

    // Turning on the category's debug messages before building makes the panel add the button. The
    // rules are reset right after, so later tests build without it.
    QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(QLatin1String(lcDevelopment().categoryName())));
    buildPanel();
    QLoggingCategory::setFilterRules(QString());
    auto *button = editing->findChild<QPushButton *>(QStringLiteral("DevButton"));
    ASSERT_NE(button, nullptr);
    // The status tip holds the template path the button refers to, and the tooltip names the
    // action.
    EXPECT_EQ(button->statusTip(), QStringLiteral("/templates/.xml"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Open source"));

    // No design is open: no file counts as inside its libraries.
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("evil.sh"));
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A real file outside any design, the template path, and an empty path all give the same
    // result. Each click reports exactly one message and opens nothing.
    for (const QString &path : {outside, QStringLiteral("/templates/.xml"), QString()}) {
        button->setProperty("file", path);
        editing->messages.clear();
        button->click();
        EXPECT_EQ(editing->messages.size(), 1) << path.toStdString();
        EXPECT_TRUE(editing->opened.isEmpty());
    }
}

TEST_F(PanelEditing, APaletteChangeRefreshesOnlyTheDevButtonIcons)
{
    manager->enabled = {QStringLiteral("a")};
    QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(QLatin1String(lcDevelopment().categoryName())));
    buildPanel();
    QLoggingCategory::setFilterRules(QString());
    auto *dev = editing->findChild<QPushButton *>(QStringLiteral("DevButton"));
    ASSERT_NE(dev, nullptr);
    // Both buttons lose their icons; the scheme change gives only the DevButton a new one.
    auto *other = new QPushButton(editing.get());
    dev->setIcon(QIcon());
    editing->show();

    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    // The icon is read before the palette is restored, since restoring it is another scheme
    // change.
    const bool refreshed = !dev->icon().isNull();
    QApplication::setPalette(original);
    EXPECT_TRUE(refreshed);
    EXPECT_TRUE(other->icon().isNull());
}

TEST(DisabledCheckboxItemDelegate, DrawsRowsWithoutUserCheckBoxDisabled)
{
    // The style records the state of each item it is asked to draw.
    class RecordingStyle : public QProxyStyle
    {
    public:
        // Mutable because drawControl is const.
        mutable std::vector<bool> enabled;
        void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                         const QWidget *widget) const override
        {
            if (element == CE_ItemViewItem)
                enabled.push_back(option->state & State_Enabled);
            QProxyStyle::drawControl(element, option, painter, widget);
        }
    };
    QTreeWidget tree;
    auto *style = new RecordingStyle;
    style->setParent(&tree);
    tree.setStyle(style);
    auto *checkable = new QTreeWidgetItem(&tree, {QStringLiteral("c")});
    checkable->setCheckState(0, Qt::Checked);
    auto *plain = new QTreeWidgetItem(&tree, {QStringLiteral("p")});
    // plain loses ItemIsUserCheckable, so the delegate must draw it disabled.
    plain->setFlags(plain->flags() & ~Qt::ItemIsUserCheckable);
    ZelDisabledCheckboxItemDelegate delegate;
    QImage image(40, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    // An invalid index is included too, and it must also come out disabled.
    for (const QModelIndex &index : {tree.indexFromItem(checkable), tree.indexFromItem(plain), QModelIndex()}) {
        QStyleOptionViewItem option;
        option.initFrom(&tree);
        option.widget = &tree;
        option.rect = QRect(0, 0, 40, 20);
        // Every option starts enabled, so any disabled entry recorded by the style comes from the
        // delegate.
        option.state |= QStyle::State_Enabled;
        delegate.paint(&painter, option, index);
    }
    EXPECT_EQ(style->enabled, (std::vector<bool>{true, false, false}));
}

class PanelClipboard : public PanelEditing
{
protected:
    void SetUp() override
    {
        // The clipboard is shared across tests, so it is cleared before and after each one.
        QGuiApplication::clipboard()->clear();
        // Each copy yields data whose format string embeds the copied id.
        ON_CALL(mock, copyPersonality(_, _)).WillByDefault(testing::Invoke([](const QString &, const QString &id) {
            auto *data = new QMimeData;
            data->setData(QStringLiteral("application/orvane-personality;id=") + id, QByteArray("x"));
            return data;
        }));
        // Pins take each other's settings; timers take none.
        ON_CALL(mock, canPastePersonality(_, _, _))
            .WillByDefault(testing::Invoke([](const QString &, const QMimeData *data, const QString &id) {
                // A paste is allowed when the data has any format and the target id does not start
                // with 't'.
                return data && !data->formats().isEmpty() && !id.startsWith(QLatin1Char('t'));
            }));
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    static QStringList clipboardFormats()
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    }

    std::tuple<bool, bool, bool> actions() const
    {
        return {editing->copyAction()->isEnabled(), editing->cutAction()->isEnabled(),
                editing->pasteAction()->isEnabled()};
    }
};

TEST_F(PanelClipboard, ActionsFollowTheSelection)
{
    manager->enabled = {QStringLiteral("a"), QStringLiteral("root")};
    manager->lockReasons[QStringLiteral("root")] = {{ENABLED, {QStringLiteral("held")}}};
    buildPanel();
    select(QStringLiteral("a"));
    // Copying from a first gives the paste checks below some data to work with.
    editing->copyAction()->trigger();
    ASSERT_NE(QGuiApplication::clipboard()->mimeData(), nullptr);

    // A group row allows nothing, and the enabled a allows all three. root is enabled but locked,
    // so it only copies. b is not enabled, so it has nothing to copy but can take a paste. t1
    // refuses pastes under the rule above.
    struct Case
    {
        QString id; // empty: a group row
        bool copy, cut, paste;
    } cases[] = {
        {QString(), false, false, false},
        {QStringLiteral("a"), true, true, true},
        {QStringLiteral("root"), true, false, false},
        {QStringLiteral("b"), false, false, true},
        {QStringLiteral("t1"), false, false, false},
    };
    for (const Case &c : cases) {
        if (c.id.isEmpty())
            editing->tree()->setCurrentItem(editing->tree()->topLevelItem(0));
        else
            select(c.id);
        EXPECT_EQ(actions(), std::make_tuple(c.copy, c.cut, c.paste)) << c.id.toStdString();
    }
    // pasteIcon must return an icon with the same cache key on each call.
    EXPECT_EQ(ZelLocationInfoWidget::pasteIcon().cacheKey(), ZelLocationInfoWidget::pasteIcon().cacheKey());
}

TEST_F(PanelClipboard, CutAsksForSolutionsAndPasteRecordsItsUndoText)
{
    manager->enabled = {QStringLiteral("a"), QStringLiteral("b")};
    manager->parents[QStringLiteral("a")] = QStringLiteral("root");
    buildPanel();

    // Declining the question for a, which has a parent, cancels the cut: nothing is disabled and
    // nothing is copied.
    mock.prompts.answer = false;
    select(QStringLiteral("a"));
    EXPECT_CALL(mock, disablePersonality(_, _, _, _)).Times(0);
    editing->cutAction()->trigger();
    ASSERT_EQ(mock.prompts.questions.size(), 1);
    // A cut asks with 'Removing' wording rather than the disabling wording.
    EXPECT_TRUE(mock.prompts.questions.first().contains(QStringLiteral("Removing")));
    EXPECT_TRUE(clipboardFormats().isEmpty());
    testing::Mock::VerifyAndClearExpectations(&mock);

    select(QStringLiteral("b"));
    EXPECT_CALL(mock, disablePersonality(_, _, QStringLiteral("b"), QStringLiteral("Pin b")))
        .WillOnce(Return(KvErrorInfo()));
    editing->cutAction()->trigger();
    // b has no parent, so no new question is asked; the cut copies b's settings and disables it.
    EXPECT_EQ(mock.prompts.questions.size(), 1);
    EXPECT_FALSE(clipboardFormats().isEmpty());
    testing::Mock::VerifyAndClearExpectations(&mock);

    // Onto a dynamic instance that is not enabled: its Add text names the paste.
    ON_CALL(mock, canPastePersonality(_, _, QStringLiteral("t1"))).WillByDefault(Return(true));
    select(QStringLiteral("t1"));
    // The undo text quotes the Add text and adds 'Pasted', and the same Add text is passed as the
    // target's name.
    EXPECT_CALL(mock, pastePersonality(QStringLiteral("dev0"), _, QStringLiteral("'Add: Timer (1 of 2)' Pasted"),
                                       QStringLiteral("t1"), QStringLiteral("Add: Timer (1 of 2)"), _))
        .WillOnce(Return(KvErrorInfo(1, QStringLiteral("Unrecognized clipboard data format"))));
    QSignalSpy changed(editing.get(), &ZelLocationInfoWidget::dataChanged);
    editing->pasteAction()->trigger();
    // A refused paste reports the manager's message and still emits dataChanged once.
    EXPECT_EQ(editing->messages, QStringList{QStringLiteral("Unrecognized clipboard data format")});
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
