/*
 * Tests for KvParamViewWidget, a tree of device parameters with one editor widget per row. Each
 * fixture test gets a new widget and a cleared "KvParamViewWidget" settings group, and fills it
 * through setParameters. The helpers find a row by the id kept in column 0's UserRole and take its
 * editor from column 1, or from column 0 for full-width rows. The tests cover grouping, filtering,
 * edit commits, the reset question, editors by type, the document-link policy, go-to buttons, kept
 * scroll positions and row heights, custom tools, image rows and palette icons. A modal is
 * answered by a callback that paramviewtest::whenModalShown registers before the action that opens
 * it.
 */
#include "toolkit/paramview/kvparamviewwidget.h"

#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/paramview/kvparamchoicewidget.h"
#include "toolkit/paramview/kvparammultivaluewidget.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/paramview/kvparamcustomwidget.h"
#include "toolkit/notices/zelcustomtoolview.h"
#include "toolkit/paramview/kveditbutton.h"

#include "tests/common/kvurlrecorder.h"
#include "tests/paramview/paramviewtestsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;
using paramviewtest::entry;

namespace {

using T = ZelParamViewType;

// Builds a parameter with defaults chosen by type. RANGE gets a 0 to 255 range with step 1.
// CHOICE, SIGNAL, BLOCK, PLACEMENT and PERSONALITY get a single-select Alpha/Beta choice, but only
// when the caller passes none, so multiChoice() can override it. DOC gets doc info named "Manual".
// All other optional parts stay empty.
ZelParamView makeParam(const QString &id, T type, const QString &value, bool editable = true,
                       QStringList groups = {}, bool visible = true, std::optional<bool> referenced = std::nullopt,
                       std::optional<ZelParamChoiceInfo> choice = std::nullopt, const QString &name = QString())
{
    std::optional<ZelParamRangeInfo> range;
    if (type == T::RANGE)
        range = ZelParamRangeInfo(0, "0", 255, "255", 1, "1", 0);
    if (!choice && (type == T::CHOICE || type == T::SIGNAL || type == T::BLOCK || type == T::PLACEMENT ||
                    type == T::PERSONALITY))
        choice = ZelParamChoiceInfo({entry("A", "Alpha"), entry("B", "Beta")}, false, false, QString(), {});
    std::optional<ZelParamDocInfo> doc;
    if (type == T::DOC)
        doc = ZelParamDocInfo("Manual");
    // An empty name falls back to the id, so makeParam can never make a parameter without a name;
    // GroupsToggleAndDevelopmentGroup calls the constructor directly for that.
    return ZelParamView(id, name.isEmpty() ? id : name, std::move(groups), QString(), value, visible, editable, type,
                        referenced, range, choice, std::nullopt, doc, std::nullopt, {});
}

// The same two entries as makeParam's default, with both flags true; the tests use it to get
// KvParamMultiValueWidget editors for CHOICE, SIGNAL and BLOCK.
ZelParamChoiceInfo multiChoice()
{
    return ZelParamChoiceInfo({entry("A", "Alpha"), entry("B", "Beta")}, true, true, QString(), {});
}

class ParamViewTest : public ::testing::Test
{
protected:
    // Test mode is switched on before the shared settings are touched, and the widget's group is
    // removed before the view is built, so the constructor reads no state saved by an earlier
    // test.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings *settings = KvAppSettings::settings();
        settings->remove(QStringLiteral("KvParamViewWidget"));
        view = std::make_unique<KvParamViewWidget>();
    }
    void TearDown() override
    {
        // The view is destroyed before its settings group is removed, so anything it writes while
        // being destroyed is cleared as well. The filter rules are reset because some tests switch
        // development.debug.
        view.reset();
        KvAppSettings::settings()->remove(QStringLiteral("KvParamViewWidget"));
        QStandardPaths::setTestModeEnabled(false);
        QLoggingCategory::setFilterRules(QString());
    }

    // Device "dev" and display name "UART 0" are fixed, and both text callbacks are empty. Tests
    // pass another location to act as a different place in the design, which is what decides
    // whether saved view state is restored.
    void fill(const std::vector<ZelParamView> &params, const QString &location = "uart[0]", bool readOnly = false)
    {
        view->setParameters("dev", location, "UART 0", true, params, readOnly, {}, {});
    }

    // Pre-order search of the whole tree, group rows included. The !found check keeps the first
    // match, and the walk still visits the rest. Returns nullptr when no row carries the id.
    QTreeWidgetItem *item(const QString &id) const
    {
        QTreeWidgetItem *found = nullptr;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
            for (int c = 0; c < i->childCount(); ++c) {
                if (!found && i->child(c)->data(0, Qt::UserRole).toString() == id)
                    found = i->child(c);
                walk(i->child(c));
            }
        };
        walk(view->treeWidget()->invisibleRootItem());
        return found;
    }

    QWidget *editor(const QString &id) const
    {
        QTreeWidgetItem *row = item(id);
        if (!row)
            return nullptr;
        QWidget *w = view->treeWidget()->itemWidget(row, 1);
        // Column 1 holds the usual editor; full-width rows put their widget in column 0, so that
        // column is the fallback.
        return w ? w : view->treeWidget()->itemWidget(row, 0);
    }

    // Held by unique_ptr so a test can replace the widget, as the scroll-position test does for
    // each pass.
    std::unique_ptr<KvParamViewWidget> view;
};

} // namespace

// With an empty location the view shows nothing and leaves the saved selection alone. The sentinel
// is written again before the second empty call, so that call is checked on its own. The first
// fill uses a group, so the group actions were shown before and have to hide again.
TEST_F(ParamViewTest, EmptyLocationReadsAndWritesNoSettings)
{
    QSettings *settings = KvAppSettings::settings();
    settings->setValue("KvParamViewWidget/currentSelection", "sentinel");
    fill({makeParam("p", T::STRING, "x", true, {"G"})});
    view->setParameters("dev", QString(), QString(), true, {makeParam("p", T::STRING, "x")}, false, {}, {});
    settings->setValue("KvParamViewWidget/currentSelection", "sentinel");
    view->setParameters("dev", QString(), QString(), true, {makeParam("p", T::STRING, "x")}, false, {}, {});
    EXPECT_EQ(view->treeWidget()->topLevelItemCount(), 0);
    EXPECT_FALSE(view->resetParametersAction()->isEnabled());
    EXPECT_FALSE(view->collapseAllParamsAction()->isVisible());
    EXPECT_FALSE(view->groupSeparatorAction()->isVisible());
    EXPECT_EQ(settings->value("KvParamViewWidget/currentSelection").toString(), "sentinel");
}

TEST_F(ParamViewTest, GroupsToggleAndDevelopmentGroup)
{
    // development.debug enables the extra group that collects rows of non-visible parameters.
    QLoggingCategory::setFilterRules("development.debug=true");
    const std::vector<ZelParamView> params = {
        makeParam("a", T::STRING, "1", true, {"Outer", "Inner"}),
        makeParam("ro", T::STRING, "2", false, {"Outer"}),
        makeParam("top", T::STRING, "3"),
        makeParam("zhidden", T::STRING, "4", true, {}, false, false, std::nullopt, QString()),
        makeParam("hid", T::STRING, "5", true, {}, false, true, std::nullopt, "Named"),
    };
    // Empty display name: the constructor above uses the id; make one without a name.
    std::vector<ZelParamView> withBlank = params;
    // Entry 3 as in params, but with an empty name, editable, and referenced set to false.
    withBlank[3] = ZelParamView("zhidden", QString(), {}, QString(), "4", false, true, T::STRING, false,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
    // The first refill of a run has no saved groups yet; the second restores them.
    fill(withBlank);
    fill(withBlank);
    QTreeWidget *tree = view->treeWidget();
    // Three top-level rows: "Outer" (holding "ro" and the "Inner" group with "a"), the ungrouped
    // "top", and the development group. Rows of non-visible parameters are not shown at the top
    // level.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Outer");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "top");
    QTreeWidgetItem *hiddenGroup = tree->topLevelItem(2);
    EXPECT_EQ(hiddenGroup->text(0), "NON-VISIBLE PARAMS [Dev Mode]");
    ASSERT_EQ(hiddenGroup->childCount(), 2);
    // A row without a name shows "[id]" and is struck out; this one also has referenced false.
    // "hid" has a name and referenced true, shows "Named [hid]" and is not struck out.
    EXPECT_EQ(hiddenGroup->child(0)->text(0), "[zhidden]");
    EXPECT_TRUE(hiddenGroup->child(0)->font(0).strikeOut());
    EXPECT_EQ(hiddenGroup->child(1)->text(0), "Named [hid]");
    EXPECT_FALSE(hiddenGroup->child(1)->font(0).strikeOut());
    // The development group starts collapsed while ordinary groups are expanded.
    EXPECT_FALSE(hiddenGroup->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(view->collapseAllParamsAction()->isVisible());

    // The toggle leaves non-editable rows out.
    view->toggleNonEditableParamsAction()->setChecked(true);
    // The toggle only takes effect on the next refill, hence the fill.
    fill(withBlank);
    EXPECT_EQ(item("ro"), nullptr);
    EXPECT_NE(item("a"), nullptr);

    // Without groups (and outside development mode) the group actions hide.
    QLoggingCategory::setFilterRules("development.debug=false");
    // Only one ungrouped parameter with development mode off, so there is no group for either
    // action to act on.
    fill({makeParam("top", T::STRING, "3")});
    EXPECT_FALSE(view->collapseAllParamsAction()->isVisible());
    EXPECT_FALSE(view->groupSeparatorAction()->isVisible());
}

TEST_F(ParamViewTest, InterleavedGroupsGatherTheirRowsInListOrder)
{
    // The tree as text: each row's name, its children in brackets.
    const std::function<QString(QTreeWidgetItem *)> shape = [&shape](QTreeWidgetItem *item) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << shape(item->child(i));
        const QString name = item->text(0);
        return children.isEmpty() ? name : name + '(' + children.join(',') + ')';
    };
    std::vector<ZelParamView> params = {
        makeParam("p1", T::STRING, "1", true, {"G1"}),       makeParam("p2", T::STRING, "2", true, {"G2", "S"}),
        makeParam("p3", T::STRING, "3", true, {"G1"}),       makeParam("p4", T::STRING, "4", true, {"G2"}),
        makeParam("p5", T::STRING, "5", true, {"G2", "S"}),  makeParam("p6", T::STRING, "6"),
        makeParam("p7", T::STRING, "7", true, {"S"}),
    };
    // 40 rows spread over 20 groups with group % 20, so H0 gets q0 and q20, and H19 gets q19 and
    // q39.
    for (int group = 0; group < 40; ++group)
        params.push_back(makeParam(QStringLiteral("q%1").arg(group), T::STRING, "0", true,
                                   {QStringLiteral("H%1").arg(group % 20)}));
    fill(params);
    QTreeWidget *tree = view->treeWidget();
    // 4 top-level rows from the first seven parameters (G1, G2, p6, S) plus 20 H groups gives 24.
    ASSERT_EQ(tree->topLevelItemCount(), 24);
    // p3 joins p1 under G1 although p2 comes between them: a group sits where it first appears and
    // gathers all its rows in list order. "S" inside G2 is a different group from the top-level
    // "S" that holds p7.
    EXPECT_EQ(shape(tree->topLevelItem(0)), "G1(p1,p3)");
    EXPECT_EQ(shape(tree->topLevelItem(1)), "G2(S(p2,p5),p4)");
    EXPECT_EQ(shape(tree->topLevelItem(2)), "p6");
    EXPECT_EQ(shape(tree->topLevelItem(3)), "S(p7)");
    EXPECT_EQ(shape(tree->topLevelItem(4)), "H0(q0,q20)");
    EXPECT_EQ(shape(tree->topLevelItem(23)), "H19(q19,q39)");
}

TEST_F(ParamViewTest, SameLocationKeepsCurrentRowAndCollapsedGroups)
{
    const std::vector<ZelParamView> params = {makeParam("a", T::STRING, "1", true, {"G1"}),
                                              makeParam("b", T::STRING, "2", true, {"G2"})};
    fill(params);
    view->gotoParameter("b");
    // G1 is collapsed by hand, so the refill has to restore that state rather than expand every
    // group.
    item("a")->parent()->setExpanded(false);
    fill(params);
    EXPECT_EQ(view->treeWidget()->currentItem(), item("b"));
    EXPECT_FALSE(item("a")->parent()->isExpanded());
    EXPECT_TRUE(item("b")->parent()->isExpanded());

    // Another location: the same id becomes current but not selected.
    fill(params, "uart[1]");
    EXPECT_EQ(view->treeWidget()->currentItem(), item("b"));
    EXPECT_TRUE(view->treeWidget()->selectedItems().isEmpty());
}

TEST_F(ParamViewTest, FirstChoiceEntries)
{
    // A single SIGNAL with one entry, compared below to a multi CHOICE whose value has an empty
    // part between ";;".
    auto signal = makeParam("s", T::SIGNAL, "", true, {}, true, std::nullopt,
                            ZelParamChoiceInfo({entry("X", "Xray")}, false, true, QString(), {}));
    auto choice = makeParam("c", T::CHOICE, "A;;B", true, {}, true, std::nullopt, multiChoice());
    fill({signal, choice});
    // The view's copy carries the extra first entry.
    auto *signalEditor = qobject_cast<KvParamChoiceWidget *>(editor("s"));
    ASSERT_NE(signalEditor, nullptr);
    // The editor keeps the view's own copy of the parameter in its "param" property; that copy has
    // the added first entry, so one entry becomes two.
    const ZelParamView stored = signalEditor->property("param").value<ZelParamView>();
    ASSERT_EQ(stored.choiceInfo()->choices().size(), 2);
    EXPECT_EQ(stored.choiceInfo()->choices().first().displayName(), "<unassigned>");
    EXPECT_EQ(view->paramDisplayText(stored), "<unassigned>");
    auto *multi = qobject_cast<KvParamMultiValueWidget *>(editor("c"));
    ASSERT_NE(multi, nullptr);
    const ZelParamView storedChoice = multi->property("param").value<ZelParamView>();
    EXPECT_EQ(storedChoice.choiceInfo()->choices().first().displayName(), "");
    // The empty part of "A;;B" adds no line; the two names are joined by a newline.
    EXPECT_EQ(view->paramDisplayText(storedChoice), "Alpha\nBeta");
}

TEST_F(ParamViewTest, Filter)
{
    fill({makeParam("baud", T::STRING, "9600", true, {"Serial"}),
          makeParam("parity", T::CHOICE, "A", true, {"Serial"}), makeParam("other", T::STRING, "x", true, {"Misc"})});
    // Each case gives the filter text, the row ids that should stay visible, and whether the tree
    // as a whole is shown.
    const struct {
        const char *text;
        QStringList shown;
        bool tree;
    } cases[] = {
        {"BAUD", {"baud"}, true},
        {"beta", {"parity"}, true},
        {"nothing-matches", {}, false},
        {"", {"baud", "parity", "other"}, true},
    };
    for (const auto &c : cases) {
        view->filter()->lineEdit()->setText(c.text);
        // The text goes both into the filter's line edit and through the filter's setText.
        view->filter()->setText(c.text);
        for (const char *id : {"baud", "parity", "other"})
            EXPECT_EQ(!item(id)->isHidden(), c.shown.contains(id)) << c.text << " " << id;
        // The group row of "other" is hidden exactly when its only child is hidden.
        EXPECT_EQ(item("other")->parent()->isHidden(), !c.shown.contains("other")) << c.text;
        EXPECT_EQ(view->treeShown(), c.tree) << c.text;
    }
}

TEST_F(ParamViewTest, EditRoad)
{
    std::vector<std::pair<QString, QString>> commits;
    // Records every commit the view reports, as parameter id and committed text.
    view->commitUserEditHandler = [&commits](const ZelParamView &p, const QString &v) {
        commits.emplace_back(p.id(), v);
    };
    fill({makeParam("s", T::STRING, "abc"), makeParam("b", T::BOOLEAN, "false")});
    auto *line = qobject_cast<QLineEdit *>(editor("s"));
    ASSERT_NE(line, nullptr);
    // After trimming this is the current value "abc", so finishing the edit commits nothing.
    line->setText("  abc ");
    emit line->editingFinished();
    EXPECT_TRUE(commits.empty());
    line->setText(" new ");
    emit line->editingFinished();
    // The second editingFinished with unchanged text adds no commit: " new " is committed once,
    // trimmed to "new".
    emit line->editingFinished();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], std::make_pair(QString("s"), QString("new")));
    EXPECT_EQ(view->treeWidget()->currentItem(), item("s"));

    auto *box = qobject_cast<QCheckBox *>(editor("b"));
    ASSERT_NE(box, nullptr);
    // A checkbox commits as soon as it is toggled, with the text "true".
    box->setChecked(true);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[1].second, "true");

    // The hook deletes the editor: nothing touches it afterwards.
    view->commitUserEditHandler = [this](const ZelParamView &, const QString &) { delete editor("s"); };
    line->setText("gone");
    emit line->editingFinished();
    EXPECT_EQ(editor("s"), nullptr);
}

TEST_F(ParamViewTest, MultiValueCommitJoinsWithSemicolon)
{
    QString committed;
    view->commitUserEditHandler = [&committed](const ZelParamView &, const QString &v) { committed = v; };
    fill({makeParam("c", T::CHOICE, "A", true, {}, true, std::nullopt, multiChoice())});
    auto *multi = qobject_cast<KvParamMultiValueWidget *>(editor("c"));
    ASSERT_NE(multi, nullptr);
    // The multi-value editor's "value" is a QStringList; the commit joins it as "A;B".
    multi->setProperty("value", QStringList{"A", "B"});
    emit multi->editingFinished();
    EXPECT_EQ(committed, "A;B");
}

TEST_F(ParamViewTest, NestedRefillFromFocusedCommitStands)
{
    // The line edit needs real keyboard focus, so the view is shown and activated; where the
    // platform gives no focus the test is skipped.
    view->show();
    const std::vector<ZelParamView> older = {makeParam("s", T::STRING, "old")};
    const std::vector<ZelParamView> newer = {makeParam("s", T::STRING, "typed"), makeParam("n", T::STRING, "x")};
    fill(older);
    // The commit handler refills with newer, which nests a refill inside the refill that starts
    // the commit.
    view->commitUserEditHandler = [this, &newer](const ZelParamView &, const QString &) { fill(newer); };
    auto *line = qobject_cast<QLineEdit *>(editor("s"));
    ASSERT_NE(line, nullptr);
    view->activateWindow();
    line->setFocus();
    QApplication::processEvents();
    if (!line->hasFocus())
        GTEST_SKIP() << "no focus on this platform";
    line->setText("typed");
    // Refilling while the focused editor holds unsaved text commits that text first; the handler's
    // nested fill(newer) is the result that stays, so row "n" exists and "s" shows "typed" instead
    // of the older "old".
    fill(older);
    EXPECT_NE(item("n"), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit *>(editor("s"))->text(), "typed");
    // Handles the events left over from the focus changes before the fixture destroys the view.
    QApplication::processEvents();
}

TEST_F(ParamViewTest, ResetAnsweredNoCallsNothing)
{
    int calls = 0;
    view->setResetToDefaultsHandler([&calls](const QString &, const QString &, const QString &) { ++calls; });
    // The reset action is visible as soon as a handler is set, before any parameters are filled.
    EXPECT_TRUE(view->resetParametersAction()->isVisible());
    fill({makeParam("s", T::STRING, "x")});
    // Each whenModalShown call is set up before the trigger so the callback answers the question
    // the trigger opens.
    paramviewtest::whenModalShown([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        box->button(QMessageBox::No)->click();
    });
    view->resetParametersAction()->trigger();
    EXPECT_EQ(calls, 0);
    paramviewtest::whenModalShown([](QWidget *modal) {
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
    });
    view->resetParametersAction()->trigger();
    EXPECT_EQ(calls, 1);
}

TEST_F(ParamViewTest, ResetQuestionShowsTheNameAsPlainText)
{
    QStringList reset;
    view->setResetToDefaultsHandler(
        [&reset](const QString &, const QString &, const QString &name) { reset << name; });
    // The display name holds markup and an entity, to show that neither is interpreted.
    view->setParameters("dev", "uart[0]", "<b>UART</b> &amp; 0", true, {makeParam("s", T::STRING, "x")}, false, {},
                        {});
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    paramviewtest::whenModalShown([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        format = box->textFormat();
        text = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    view->resetParametersAction()->trigger();
    EXPECT_EQ(format, Qt::PlainText);
    // The question quotes the display name as given, and the handler gets that same raw text as
    // its third argument.
    EXPECT_EQ(text, "Are you sure you want to reset the parameter values for '<b>UART</b> &amp; 0'?");
    EXPECT_EQ(reset, QStringList{"<b>UART</b> &amp; 0"});
}

TEST_F(ParamViewTest, EditorsByTypeEditableAndReadOnly)
{
    // Each case gives a type, whether the parameter is editable, whether the design is read-only,
    // the editor's expected object name, whether it is enabled, and whether column 1 shows a lock.
    const struct {
        T type;
        bool editable;
        bool readOnly;
        const char *objectName; // empty: no editor
        bool widgetEnabled;
        bool lock;
    } cases[] = {
        {T::BOOLEAN, true, false, "TEST_BOOL_EDITOR", true, false},
        {T::BOOLEAN, true, true, "TEST_BOOL_EDITOR", false, false},
        {T::RANGE, true, true, "TEST_NUMBER_EDITOR", false, false},
        {T::STRING, true, false, "TEST_STRING_EDITOR", true, false},
        {T::STRING, false, false, "", true, true},
        {T::DOC, false, true, "TEST_DOC_EDITOR", true, false},
        {T::PLACEMENT, true, true, "", true, false},
        {T::BLOCK, true, true, "", true, false},
        {T::MUX, true, false, "", true, false},
        {T::CHOICE, false, false, "", true, true},
    };
    for (const auto &c : cases) {
        fill({makeParam("p", c.type, "A", c.editable)}, "loc", c.readOnly);
        const int typeNumber = static_cast<int>(c.type);
        QWidget *w = editor("p");
        // A non-empty objectName is the only case where an editor is required and checked.
        if (*c.objectName) {
            ASSERT_NE(w, nullptr) << typeNumber;
            EXPECT_EQ(w->objectName(), c.objectName) << typeNumber;
            EXPECT_EQ(w->isEnabled(), c.widgetEnabled) << typeNumber;
        }
        // The lock is column 1's decoration; only the non-editable STRING and CHOICE cases expect
        // one.
        EXPECT_EQ(item("p")->data(1, Qt::DecorationRole).isValid(), c.lock) << typeNumber;
        // In a read-only design PLACEMENT and BLOCK keep the choice widget enabled and disable
        // only its combo box, so the row stays usable.
        if (c.type == T::PLACEMENT || c.type == T::BLOCK) {
            // With a go-to button the editor sits in a row container.
            auto *choice = qobject_cast<KvParamChoiceWidget *>(w);
            if (!choice && w)
                choice = w->findChild<KvParamChoiceWidget *>();
            ASSERT_NE(choice, nullptr) << typeNumber;
            EXPECT_TRUE(choice->isEnabled());
            EXPECT_FALSE(choice->combo()->isEnabled());
        }
        if (c.type == T::MUX) {
            // MUX gets no editor; the row shows only its id, with an empty column 1.
            EXPECT_EQ(w, nullptr);
            EXPECT_EQ(item("p")->text(0), "p");
            EXPECT_TRUE(item("p")->text(1).isEmpty());
        }
    }
    // PLACEMENT is single even when the choice says multi-select.
    fill({makeParam("p", T::PLACEMENT, "A", true, {}, true, std::nullopt, multiChoice())});
    EXPECT_NE(editor("p")->findChild<KvParamChoiceWidget *>(), nullptr);
    EXPECT_EQ(editor("p")->findChild<KvParamMultiValueWidget *>(), nullptr);

    // What a read-only design disables: the whole editor, or only its combo box or edit button.
    enum class Part { Whole, Combo, EditButton };
    const struct {
        const char *name;
        T type;
        bool multi;
        Part disabled;
    } parts[] = {
        {"single SIGNAL", T::SIGNAL, false, Part::Combo},
        {"multi SIGNAL", T::SIGNAL, true, Part::EditButton},
        {"multi CHOICE", T::CHOICE, true, Part::Whole},
        {"multi BLOCK", T::BLOCK, true, Part::EditButton},
        {"CUSTOM_TOOL", T::CUSTOM_TOOL, false, Part::Whole},
    };
    // Each type runs once editable and once read-only. The chosen part is enabled only when the
    // design is not read-only. The whole editor is disabled only in the Part::Whole cases;
    // otherwise only the combo box or edit button changes.
    for (const auto &c : parts) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (readOnly ? " read-only" : " editable"));
            std::optional<ZelParamChoiceInfo> choice;
            if (c.multi)
                choice = multiChoice();
            fill({makeParam("p", c.type, "A", true, {}, true, std::nullopt, choice)}, "loc", readOnly);
            QWidget *w = editor("p");
            ASSERT_NE(w, nullptr);
            // With a go-to button the editor sits in a row container.
            QWidget *edit = nullptr;
            if (c.type == T::CUSTOM_TOOL)
                edit = qobject_cast<KvParamCustomWidget *>(w);
            else if (c.multi)
                edit = qobject_cast<KvParamMultiValueWidget *>(w) ? w : w->findChild<KvParamMultiValueWidget *>();
            else
                edit = qobject_cast<KvParamChoiceWidget *>(w) ? w : w->findChild<KvParamChoiceWidget *>();
            ASSERT_NE(edit, nullptr);
            QWidget *part = edit;
            if (c.disabled == Part::Combo)
                part = qobject_cast<KvParamChoiceWidget *>(edit)->combo();
            else if (c.disabled == Part::EditButton)
                part = qobject_cast<KvParamMultiValueWidget *>(edit)->button();
            EXPECT_EQ(part->isEnabled(), !readOnly);
            EXPECT_EQ(edit->isEnabled(), !readOnly || c.disabled != Part::Whole);
        }
    }
}

// boolEditorChecked takes a non-zero integer or a case-insensitive "true" as checked. "0017" is
// 17, while "yes", the empty string and a number too large for an int are unchecked.
TEST(ParamViewEditors, BooleanTexts)
{
    for (const char *on : {"1", "0017", "TRUE", "true"})
        EXPECT_TRUE(boolEditorChecked(on)) << on;
    for (const char *off : {"0", "00", "yes", "", "99999999999999999999"})
        EXPECT_FALSE(boolEditorChecked(off)) << off;
}

// The minimum is 0 in every case. The tip prints 1e9 as plain digits and keeps a fractional step
// such as 0.25.
TEST(ParamViewEditors, NumberStatusTip)
{
    const struct {
        double max;
        double step;
        const char *tip;
    } cases[] = {
        {255, 1, "Enter a number between 0 and 255 with a step of 1."},
        {255, 0.25, "Enter a number between 0 and 255 with a step of 0.25."},
        {1e9, 1, "Enter a number between 0 and 1000000000 with a step of 1."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberEditorStatusTip(ZelParamRangeInfo(0, "x", c.max, "y", c.step, "z", 3)), c.tip);
}

TEST_F(ParamViewTest, DocumentLinksOpenOnlyWebAndLibraryFiles)
{
    // Two folders each hold a doc.pdf, but only library is an allowed folder, so a file in
    // elsewhere tests a file that exists outside the allowed folders.
    QTemporaryDir library;
    QTemporaryDir elsewhere;
    QFile inside(library.filePath("doc.pdf"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    QFile outside(elsewhere.filePath("doc.pdf"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const QStringList folders{library.path()};

    // Expected file URLs use the canonical path, so temporary folders reached through symbolic
    // links still compare equal.
    const QString insideFile = QFileInfo(inside).canonicalFilePath();
    // A relative path that starts in library and climbs with "../" into elsewhere's folder.
    const QString escape = "../" + QFileInfo(elsewhere.path()).fileName() + "/doc.pdf";
    // Each case gives a link, the base folder of the declaring library (empty for none), and the
    // expected URL.
    const struct {
        QString link;
        QString base; // the declaring library's folder
        QString opened; // empty: refused
    } cases[] = {
        {"https://example.com/a?b=<c>", "", "https://example.com/a?b=%3Cc%3E"},
        {"http://example.com", "", "http://example.com"},
        {QUrl::fromLocalFile(inside.fileName()).toString(), "", QUrl::fromLocalFile(insideFile).toString()},
        {inside.fileName(), "", QUrl::fromLocalFile(insideFile).toString()},
        {QUrl::fromLocalFile(outside.fileName()).toString(), "", ""},
        {library.path() + "/" + escape, "", ""},
        {library.filePath("missing.pdf"), "", ""},
        {library.path() + "x/doc.pdf", "", ""},
        {"javascript:alert(1)", "", ""},
        {"ftp://example.com/x", "", ""},
        {"https:///nohost", "", ""},
        // Relative addresses: found from the declaring library only, never from the current folder.
        {"doc.pdf", library.path(), QUrl::fromLocalFile(insideFile).toString()},
        {"file:doc.pdf", library.path(), QUrl::fromLocalFile(insideFile).toString()},
        {"doc.pdf", "", ""},
        {"doc.pdf", elsewhere.path(), ""},
        {escape, library.path(), ""},
        {"missing.pdf", library.path(), ""},
        {"", library.path(), ""},
    };
    // A refused link gives an invalid QUrl, whose string is empty.
    for (const auto &c : cases)
        EXPECT_EQ(allowedDocumentUrl(c.link, folders, c.base).toString(), c.opened)
            << c.link.toStdString() << " from " << c.base.toStdString();
    // Without any allowed folder even a file inside library is refused.
    EXPECT_FALSE(allowedDocumentUrl(inside.fileName(), {}).isValid());
    // The current folder plays no part, even when it holds the file.
    const QString current = QDir::currentPath();
    // The working directory is restored before the check, so a failed expectation does not leave
    // it pointing into the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(library.path()));
    const QUrl fromCurrent = allowedDocumentUrl("doc.pdf", folders);
    ASSERT_TRUE(QDir::setCurrent(current));
    EXPECT_FALSE(fromCurrent.isValid());

    // A refused link shows a plain message that says what is opened, and opens nothing.
    QStringList boxes;
    // Registers a handler for the next modal: it records the text if the box is plain text, a
    // marker otherwise, and closes the box.
    const auto recordBox = [&boxes] {
        paramviewtest::whenModalShown([&boxes](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            boxes << (box->textFormat() == Qt::PlainText ? box->text() : QStringLiteral("not plain"));
            modal->close();
        });
    };
    recordBox();
    // Opened while documentFolders is still unset; the second link is opened after folders and a
    // base folder are set, and its message names the device-support libraries.
    view->openDocumentLink("javascript:alert(1)");
    view->documentFolders = [&folders] { return folders; };
    QStringList bases;
    // Records the device each lookup asks for and always answers with the library folder.
    view->documentBaseFolder = [&bases, &library](const QString &device) {
        bases << device;
        return library.path();
    };
    recordBox();
    view->openDocumentLink("<b>missing.pdf</b>");
    EXPECT_EQ(boxes, (QStringList{"The document link \"javascript:alert(1)\" was not opened: only web addresses are "
                                  "opened.",
                                  "The document link \"<b>missing.pdf</b>\" was not opened: only web addresses and "
                                  "existing files of the design's device-support libraries are opened."}));
    // Collects the URLs opened while it lives, as read back through urls.opened.
    kvtest::UrlRecorder urls;
    fill({makeParam("d", T::DOC, "doc.pdf")}, "uart[0]");
    auto *link = qobject_cast<QLabel *>(editor("d"));
    ASSERT_NE(link, nullptr);
    // A relative link from a DOC row is resolved through documentBaseFolder for the row's device
    // "dev" and opens the canonical library file.
    emit link->linkActivated(QStringLiteral("doc.pdf"));
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl::fromLocalFile(insideFile)});
    EXPECT_EQ(bases.last(), "dev");

    // The label escapes address and text and never opens links itself.
    fill({makeParam("d", T::DOC, "https://x/\"><b>")});
    auto *label = qobject_cast<QLabel *>(editor("d"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->openExternalLinks());
    EXPECT_FALSE(label->text().contains("<b>"));
}


namespace {

// One go-to case: type, value, explicit go-to targets, whether a TEST_GOTO button should appear,
// and the navigations recorded after pressing it.
struct GotoCase {
    const char *name;
    T type;
    QString value;
    QList<ZelParamView::GotoLocation> gotos;
    bool button;
    QStringList expected; // navigations after pressing (and accepting the first entry)
};

// Every non-STRING type gets two entries, each carrying its own device and location. The first
// flag is true only for SIGNAL and PERSONALITY. The parameter is visible but not editable, so the
// buttons appear even on read-only rows.
ZelParamView gotoParam(const GotoCase &c)
{
    const QList<ZelParamChoiceEntryView> entries = {
        ZelParamChoiceEntryView("S1", "Sig one", true, 0, "d1", "loc1"),
        ZelParamChoiceEntryView("S2", "Sig two", true, 0, "d2", "loc2")};
    std::optional<ZelParamChoiceInfo> choice;
    if (c.type != T::STRING)
        choice = ZelParamChoiceInfo(entries, c.type == T::SIGNAL || c.type == T::PERSONALITY, true, QString(), {});
    return ZelParamView("p", "P", {}, QString(), c.value, true, false, c.type, std::nullopt, std::nullopt, choice,
                        std::nullopt, std::nullopt, std::nullopt, c.gotos);
}

} // namespace

TEST_F(ParamViewTest, GotoButtons)
{
    QStringList navigations;
    // Each handler records its navigation as text with a prefix, so one list shows both which
    // handler was called and with what arguments.
    view->gotoLocationHandler = [&](const QString &d, const QString &l, const QString &p) {
        navigations << QStringLiteral("loc:%1/%2/%3").arg(d, l, p);
    };
    view->gotoSignalHandler = [&](const QString &d, const QString &s) { navigations << "sig:" + d + "/" + s; };
    view->gotoResourceHandler = [&](const QString &r) { navigations << "res:" + r; };
    // An empty label removes a target, so go-to "hidden" gets no button.
    const auto targetText = [](const QString &, const QString &location, const QString &) {
        return location == "hidden" ? QString() : "to " + location;
    };
    const auto locationText = [](const QString &, const QString &location, const QString &) {
        return "at " + location;
    };
    const GotoCase cases[] = {
        {"empty label dropped", T::STRING, "x", {{"hidden", "q"}}, false, {}},
        {"one target at once", T::STRING, "x", {{"hidden", "q"}, {"l2", "q2"}}, true, {"loc:dev/l2/q2"}},
        {"block", T::BLOCK, "S2", {}, true, {"res:S2"}},
        {"block without match", T::BLOCK, "nope", {}, false, {}},
        {"placement", T::PLACEMENT, "AUTOPLACEDpin7", {}, true, {"loc:dev/pin7/p"}},
        {"placement lower case", T::PLACEMENT, "autoplacedpin7", {}, true, {"loc:dev/autoplacedpin7/p"}},
        {"signal semicolons only", T::SIGNAL, ";;", {}, false, {}},
        {"signal in entry order", T::SIGNAL, "S2;S1", {}, true, {"sig:dev/S1"}},
        {"personality", T::PERSONALITY, "S2", {}, true, {"loc:d2/loc2/"}},
    };
    for (const auto &c : cases) {
        navigations.clear();
        // Passed as setParameters' last two arguments: locationText first, then targetText.
        view->setParameters("dev", "here", "Here", true, {gotoParam(c)}, false, locationText, targetText);
        QPushButton *button = nullptr;
        if (QWidget *w = editor("p"))
            button = w->findChild<QPushButton *>("TEST_GOTO");
        ASSERT_EQ(button != nullptr, c.button) << c.name;
        if (!button)
            continue;
        EXPECT_EQ(button->toolTip(), "Go to resource");
        // Only SIGNAL opens a choice dialog in these cases; the others navigate on the click
        // itself.
        const bool dialog = c.type == T::SIGNAL;
        if (dialog)
            paramviewtest::whenModalShown([](QWidget *modal) { qobject_cast<QDialog *>(modal)->accept(); });
        button->click();
        EXPECT_EQ(navigations, c.expected) << c.name;
    }

    // Cancelling the dialog goes nowhere.
    navigations.clear();
    // Two signals, so the button opens the dialog, which is then rejected.
    const GotoCase two{"cancel", T::SIGNAL, "S1;S2", {}, true, {}};
    view->setParameters("dev", "here", "Here", true, {gotoParam(two)}, false, locationText, targetText);
    paramviewtest::whenModalShown([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    editor("p")->findChild<QPushButton *>("TEST_GOTO")->click();
    EXPECT_TRUE(navigations.isEmpty());
}

TEST_F(ParamViewTest, ValueItemsAndTexts)
{
    // Gives names for values missing from the choice list and for MUX parts.
    view->choiceDisplayNameProvider = [](const QString &, const QString &, const QString &, const QString &choice) {
        return "named " + choice;
    };
    const auto single = ZelParamChoiceInfo({entry("A", "Alpha"), entry("B", "Beta")}, false, false, QString(), {});
    const struct {
        const char *name;
        ZelParamView param;
        QStringList items;
        QString text;
    } cases[] = {
        {"signal with ;;", makeParam("s", T::SIGNAL, "A;;B", true, {}, true, std::nullopt, single), {"Alpha", "Beta"},
         "Alpha;Beta"},
        {"multi choice", makeParam("c", T::CHOICE, "A;B", true, {}, true, std::nullopt, multiChoice()),
         {"Alpha", "Beta"}, "Alpha\nBeta"},
        {"unlisted part", makeParam("c", T::CHOICE, "Z", true, {}, true, std::nullopt, single), {"named Z"},
         "named Z"},
        {"mux", makeParam("m", T::MUX, "x;y", true), {"named x", "named y"}, ""},
        {"editable boolean", makeParam("b", T::BOOLEAN, "true", true), {""}, ""},
        {"read-only boolean", makeParam("b", T::BOOLEAN, "true", false), {"true"}, "true"},
        {"block", makeParam("k", T::BLOCK, "B"), {"Beta"}, "Beta"},
        {"doc", makeParam("d", T::DOC, "https://x"), {"Manual"}, "Manual"},
    };
    for (const auto &c : cases) {
        QStringList texts;
        for (const auto &item : view->paramDisplayItems(c.param))
            texts << item.first;
        EXPECT_EQ(texts, c.items) << c.name;
        EXPECT_EQ(view->paramDisplayText(c.param), c.text) << c.name;
    }
}

TEST_F(ParamViewTest, SameLocationKeepsBothScrollPositionsAnotherShowsTheTop)
{
    // Enough rows for a vertical range, and a horizontal one from a long name or from an
    // editor wider than the value column.
    const QString wide(120, QLatin1Char('W'));
    for (const bool wideEditor : {false, true}) {
        std::vector<ZelParamView> params;
        for (int i = 0; i < 80; ++i)
            params.push_back(makeParam(QStringLiteral("p%1").arg(i), T::STRING, "v", false, {}, true, std::nullopt,
                                       std::nullopt, i == 0 && !wideEditor ? wide : QString()));
        if (wideEditor) {
            ZelParamChoiceInfo choice({ZelParamChoiceEntryView("A", wide, true, 0, QString(), QString())}, false,
                                      false, QString(), {});
            params.insert(params.begin(), makeParam("c", T::CHOICE, "A", true, {}, true, std::nullopt, choice));
        }
        // A new view for each pass, so the first pass's scroll state is not carried into the
        // second.
        view = std::make_unique<KvParamViewWidget>();
        view->resize(260, 240);
        view->show();
        fill(params);
        QApplication::processEvents();
        QScrollBar *vertical = view->treeWidget()->verticalScrollBar();
        QScrollBar *horizontal = view->treeWidget()->horizontalScrollBar();
        ASSERT_GT(vertical->maximum(), 2) << wideEditor;
        ASSERT_GT(horizontal->maximum(), 2) << wideEditor;
        // Middle positions differ from both minimum and maximum, so a reset to either end would be
        // seen.
        vertical->setValue(vertical->maximum() / 2);
        horizontal->setValue(horizontal->maximum() * 3 / 4);
        const int verticalPos = vertical->value();
        const int horizontalPos = horizontal->value();

        fill(params);
        QApplication::processEvents();
        EXPECT_EQ(vertical->value(), verticalPos) << wideEditor;
        EXPECT_EQ(horizontal->value(), horizontalPos) << wideEditor;

        // Another location starts at the top left.
        fill(params, "uart[1]");
        QApplication::processEvents();
        EXPECT_EQ(vertical->value(), vertical->minimum()) << wideEditor;
        EXPECT_EQ(horizontal->value(), horizontal->minimum()) << wideEditor;
    }
}

TEST_F(ParamViewTest, RowHeightsFollowTheTreeWidthAndCatchUpAfterASuspendedRestore)
{
    const QString longText = QStringLiteral("word ").repeated(80).trimmed();
    const std::vector<ZelParamView> params = {makeParam("long", T::STRING, longText, false, {"G"})};
    view->resize(700, 400);
    view->show();
    fill(params);
    QApplication::processEvents();
    KvTreeWidget *tree = view->treeWidget();
    // Column 1's size hint holds the computed row height, which grows as long text wraps in a
    // narrower column.
    const auto height = [this] { return item("long")->data(1, Qt::SizeHintRole).toSize().height(); };
    const int wide = height();
    ASSERT_GT(wide, 0);

    view->resize(300, 400);
    QApplication::processEvents();
    const int narrow = height();
    // Narrowing the view wraps the 80 words onto more lines, so the row gets taller.
    EXPECT_GT(narrow, wide);

    // While a restore suspends the pass, a resize only marks it due; the restore that ends
    // the suspension (every refill ends with one) catches up.
    tree->sizingSuspended = true;
    view->resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(height(), narrow);
    // The resize was only recorded; the height stays at its narrow value.
    EXPECT_TRUE(tree->sizingPending);
    // The refill ends with a restore that clears both flags and catches up on the pending pass.
    fill(params);
    QApplication::processEvents();
    EXPECT_FALSE(tree->sizingSuspended);
    EXPECT_FALSE(tree->sizingPending);
    EXPECT_EQ(height(), wide);
}

TEST_F(ParamViewTest, CustomToolReachesItsHookOnlyWhenLaunched)
{
    std::vector<ZelCustomToolView> launched;
    int commits = 0;
    view->launchCustomToolHandler = [&launched](const ZelCustomToolView &tool) { launched.push_back(tool); };
    view->commitUserEditHandler = [&commits](const ZelParamView &, const QString &) { ++commits; };
    // One argument contains a space, so the expected launch compares the arguments as a list.
    const ZelCustomToolView tool(QStringLiteral("/opt/tools/clock-wizard"), {QStringLiteral("--in"), "x y"});
    const auto customTool = [](const char *id, std::optional<ZelCustomToolView> info) {
        return ZelParamView(id, id, {}, QString(), "false", true, true, T::CUSTOM_TOOL, std::nullopt, std::nullopt,
                            std::nullopt, std::move(info), std::nullopt, std::nullopt, {});
    };
    fill({customTool("tool", tool), customTool("bare", std::nullopt), makeParam("s", T::STRING, "x")});

    // Each case gives an editor, its "launch" property, and the total number of launches expected
    // after it.
    const struct {
        const char *id;
        bool launch;
        size_t launches;
    } cases[] = {
        {"tool", false, 0}, // a press that does not ask for the launch only selects the row
        {"tool", true, 1},
        {"bare", true, 1}, // no tool information: nothing to start
    };
    for (const auto &c : cases) {
        // Moving the current row away first shows that each press makes its own row current.
        view->gotoParameter("s");
        auto *editor = qobject_cast<KvParamCustomWidget *>(this->editor(c.id));
        ASSERT_NE(editor, nullptr) << c.id;
        editor->setProperty("launch", c.launch);
        emit editor->editingFinished();
        EXPECT_EQ(view->treeWidget()->currentItem(), item(c.id)) << c.id;
        EXPECT_EQ(launched.size(), c.launches) << c.id << " " << c.launch;
    }
    // Only the launch that had tool information reached the hook, and it got the tool unchanged.
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched.front(), tool);
    // Launching a tool never goes through the commit handler.
    EXPECT_EQ(commits, 0);
}

TEST_F(ParamViewTest, ImageRowsOutsetLinkAndFullWidth)
{
    QStringList navigations;
    view->gotoLocationHandler = [&navigations](const QString &d, const QString &l, const QString &p) {
        navigations << QStringLiteral("%1/%2/%3").arg(d, l, p);
    };
    // The empty map is passed as the image view's last argument.
    const std::map<std::string, std::string> none;
    const auto image = [&none](const char *id, int position, bool hideLink, bool editable) {
        // A path to a file that does not exist still yields the rows and widgets below.
        return ZelParamView(id, QStringLiteral("Picture %1").arg(id), {}, QString(), "/no/such/picture.png", true,
                            editable, T::IMAGE, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, ZelParamImageView(position, "Pin <map> & more", hideLink, none), {});
    };
    // Each case gives the position and flags, whether a row exists, the column holding its widget,
    // and whether the name is shown.
    const struct {
        const char *id;
        int position;
        bool hideLink;
        bool editable;
        bool row;
        int widgetColumn; // -1: none
        bool nameShown;
    } cases[] = {
        {"outset", ZelParamImageView::Outset, false, true, true, 1, true},
        {"outsetReadOnly", ZelParamImageView::Outset, false, false, true, 1, true},
        {"outsetHidden", ZelParamImageView::Outset, true, true, false, -1, false},
        {"fullWidth", ZelParamImageView::InlineFullWidth, false, false, true, 0, false},
        {"inline", ZelParamImageView::InlineIndented, false, true, true, 1, true},
    };
    std::vector<ZelParamView> params;
    for (const auto &c : cases)
        params.push_back(image(c.id, c.position, c.hideLink, c.editable));
    fill(params);

    for (const auto &c : cases) {
        QTreeWidgetItem *row = item(c.id);
        ASSERT_EQ(row != nullptr, c.row) << c.id;
        if (!row)
            continue;
        EXPECT_EQ(row->text(0).isEmpty(), !c.nameShown) << c.id;
        EXPECT_FALSE(row->data(1, Qt::DecorationRole).isValid()) << c.id; // no lock on image rows
        EXPECT_EQ(row->isFirstColumnSpanned(), c.widgetColumn == 0) << c.id;
        QWidget *widget = view->treeWidget()->itemWidget(row, c.widgetColumn);
        ASSERT_NE(widget, nullptr) << c.id;
        // 1 - widgetColumn is the other column, which must have no widget.
        EXPECT_EQ(view->treeWidget()->itemWidget(row, 1 - c.widgetColumn), nullptr) << c.id;
        if (c.position != ZelParamImageView::Outset) {
            EXPECT_EQ(widget->objectName(), "TEST_IMAGE_EDITOR") << c.id;
            continue;
        }
        auto *link = qobject_cast<QLabel *>(widget);
        ASSERT_NE(link, nullptr) << c.id;
        EXPECT_FALSE(link->openExternalLinks());
        // The link text is escaped both in the href and in the shown text.
        EXPECT_EQ(link->text(), "<a href=\"Pin &lt;map&gt; &amp; more\">Pin &lt;map&gt; &amp; more</a>");
        navigations.clear();
        // Activating the link goes to the filled device and location, with the row's id as the
        // parameter.
        emit link->linkActivated(QStringLiteral("Pin <map> & more"));
        EXPECT_EQ(navigations, QStringList{QStringLiteral("dev/uart[0]/%1").arg(c.id)});
    }
}

TEST_F(ParamViewTest, PaletteChangeGivesOnlyTheViewsGotoButtonsANewLinkIcon)
{
    // A target whose location is "pin" and whose parameter is empty; the target-text callback
    // below returns the location, so the label is not empty and the button appears.
    const QList<ZelParamView::GotoLocation> gotos = {{QStringLiteral("pin"), QString()}};
    const ZelParamView param("p", "P", {}, QString(), "x", true, true, T::STRING, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, gotos);
    view->setParameters("dev", "uart[0]", "UART 0", true, {param}, false, {},
                        [](const QString &, const QString &location, const QString &) { return location; });
    // A button outside the view with the same object name; it must not be given the link icon.
    QPushButton outside;
    outside.setObjectName(QStringLiteral("TEST_GOTO"));
    const QList<QPushButton *> buttons = view->findChildren<QPushButton *>(QStringLiteral("TEST_GOTO"));
    ASSERT_EQ(buttons.size(), 1);
    ASSERT_FALSE(buttons.front()->icon().isNull());
    // The picture a button shows at its icon size.
    const auto shown = [](const QIcon &icon) {
        // Icons are compared by their pixels at 16x16 in one format.
        return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage lightImage = shown(QIcon(QStringLiteral(":/images/link")));
    const QImage darkImage = shown(QIcon(QStringLiteral(":/images/dark/link")));
    ASSERT_FALSE(lightImage.isNull());
    ASSERT_NE(lightImage, darkImage);
    EXPECT_EQ(shown(buttons.front()->icon()), lightImage);

    // The application's colour scheme turns dark, then light again; Qt tells the widgets
    // through posted events.
    const auto setApplicationPalette = [](const QPalette &palette) {
        QApplication::setPalette(palette);
        QCoreApplication::sendPostedEvents();
    };
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    // Only Window and WindowText change: black window, white text.
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    setApplicationPalette(dark);
    // Read while dark and before the palette is restored, so a failed check cannot leave the
    // application dark.
    const QImage inDark = shown(buttons.front()->icon());
    const bool outsideUntouched = outside.icon().isNull();
    setApplicationPalette(original);
    EXPECT_EQ(inDark, darkImage);
    EXPECT_TRUE(outsideUntouched);
    EXPECT_EQ(shown(buttons.front()->icon()), lightImage);
}
