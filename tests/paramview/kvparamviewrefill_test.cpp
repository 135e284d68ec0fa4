// A refill of the parameter view with the rows it shows already: the rows keep their
// editors, which take the new values without committing them; changed rows get new ones.

#include "toolkit/paramview/kvparamviewwidget.h"

#include "toolkit/core/kvappsettings.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/paramview/kvparamchoicewidget.h"
#include "toolkit/paramview/kvparamrowdisplay.h"

#include "tests/paramview/paramviewtestsupport.h"

#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;
using paramviewtest::entry;

namespace {

using T = ZelParamViewType;

// The id also serves as the display name, and every row sits in the single group "Group". RANGE
// gets 0 to 255 with step 1, and CHOICE gets the entries A/Alpha and B/Beta. Rows are editable
// unless told otherwise.
ZelParamView param(const QString &id, T type, const QString &value, bool editable = true)
{
    std::optional<ZelParamRangeInfo> range;
    if (type == T::RANGE)
        range = ZelParamRangeInfo(0, "0", 255, "255", 1, "1", 0);
    std::optional<ZelParamChoiceInfo> choice;
    if (type == T::CHOICE)
        choice = ZelParamChoiceInfo({entry("A", "Alpha"), entry("B", "Beta")}, false, false, QString(), {});
    return ZelParamView(id, id, {QStringLiteral("Group")}, QString(), value, true, editable, type, std::nullopt, range,
                        choice, std::nullopt, std::nullopt, std::nullopt, {});
}

// Each test gets a fresh view whose commit hook records every commit as "id=value" in commits.
// onCommit lets a test run code inside the hook, such as a refusal or a refill.
class ParamViewRefill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Test mode is switched on before the widget's settings group is cleared and the view
        // created, so nothing one test stores under that group is read by the next.
        QStandardPaths::setTestModeEnabled(true);
        KvAppSettings::settings()->remove(QStringLiteral("KvParamViewWidget"));
        view = std::make_unique<KvParamViewWidget>();
        view->commitUserEditHandler = [this](const ZelParamView &p, const QString &v) {
            // The commit is recorded before onCommit runs, so a refill started from the hook
            // already finds it in commits.
            commits << p.id() + QLatin1Char('=') + v;
            if (onCommit)
                onCommit();
        };
    }
    void TearDown() override
    {
        // The view goes first, so the group is cleared after anything the view stores while it is
        // destroyed.
        view.reset();
        KvAppSettings::settings()->remove(QStringLiteral("KvParamViewWidget"));
        QStandardPaths::setTestModeEnabled(false);
    }

    void fill(const std::vector<ZelParamView> &params, const QString &location = QStringLiteral("uart[0]"))
    {
        // Device "dev", the given location (uart[0] by default), the title "UART 0" and enabled;
        // every other argument is the same for each fill.
        view->setParameters("dev", location, "UART 0", true, params, false, {}, {});
    }

    QTreeWidgetItem *item(const QString &id) const
    {
        QTreeWidget *tree = view->treeWidget();
        // The iterator visits group and parameter rows alike. Only parameter rows hold the id in
        // column 0's UserRole, so group rows never match, and a missing id yields nullptr.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == id)
                return *it;
        return nullptr;
    }

    QWidget *editor(const QString &id) const
    {
        QTreeWidgetItem *row = item(id);
        // Column 1 holds the editor widget. Rows without one, such as read-only rows, give
        // nullptr.
        return row ? view->treeWidget()->itemWidget(row, 1) : nullptr;
    }

    // The ZelParamView stored in the editor's "param" property. Its value is what a later edit is
    // compared against before committing.
    static QString carried(QWidget *editor) { return editor->property("param").value<ZelParamView>().value(); }

    std::unique_ptr<KvParamViewWidget> view;
    QStringList commits;
    std::function<void()> onCommit;
};

TEST_F(ParamViewRefill, SameRowsKeepTheirEditorsAndTakeTheNewValuesWithoutACommit)
{
    fill({param("s", T::STRING, "a"), param("b", T::BOOLEAN, "false"), param("n", T::RANGE, "1"),
          param("c", T::CHOICE, "A")});
    // QPointer turns null if the widget is deleted, so the comparisons below tell a kept editor
    // from a deleted and replaced one.
    const QPointer<QWidget> text = editor("s");
    const QPointer<QWidget> box = editor("b");
    const QPointer<QWidget> number = editor("n");
    const QPointer<QWidget> unchanged = editor("c");
    ASSERT_TRUE(text && box && number && unchanged);

    // The same location or another one with the same rows.
    for (const QString &location : {QStringLiteral("uart[0]"), QStringLiteral("uart[1]")}) {
        fill({param("s", T::STRING, "b"), param("b", T::BOOLEAN, "true"), param("n", T::RANGE, "2"),
              param("c", T::CHOICE, "A")},
             location);
        EXPECT_EQ(editor("s"), text.data());
        EXPECT_EQ(qobject_cast<QLineEdit *>(text)->text(), "b");
        EXPECT_EQ(editor("b"), box.data());
        EXPECT_TRUE(qobject_cast<QCheckBox *>(box)->isChecked());
        EXPECT_EQ(editor("n"), number.data());
        EXPECT_EQ(qobject_cast<QLineEdit *>(number)->text(), "2");
        EXPECT_EQ(editor("c"), unchanged.data());
        // None of the kept editors may still carry the first record, and the row's UserRole + 1
        // record must be the new one too.
        for (QWidget *kept : {text.data(), box.data(), number.data()})
            EXPECT_NE(carried(kept), "a");
        EXPECT_EQ(carried(text), "b");
        EXPECT_EQ(item("s")->data(0, Qt::UserRole + 1).value<ZelParamView>().value(), "b");
    }
    // Writing refilled values into kept editors must never go through the commit hook.
    EXPECT_TRUE(commits.isEmpty());

    // A kept editor commits from its new value on.
    qobject_cast<QLineEdit *>(text)->setText("b");
    emit qobject_cast<QLineEdit *>(text)->editingFinished();
    EXPECT_TRUE(commits.isEmpty());
    qobject_cast<QLineEdit *>(text)->setText("c");
    emit qobject_cast<QLineEdit *>(text)->editingFinished();
    EXPECT_EQ(commits, QStringList{"s=c"});
}

TEST_F(ParamViewRefill, ChangedRowsGetNewEditorsAndRowsWithoutOneLoseTheirs)
{
    fill({param("s", T::STRING, "a"), param("c", T::CHOICE, "A"), param("r", T::STRING, "x")});
    const QPointer<QWidget> choice = editor("c");
    const QPointer<QWidget> readOnly = editor("r");

    // The choice value moves from A to B, so that row needs a new editor. The row "r" turns
    // read-only, so it loses its editor and shows its value as text in column 1 with a decoration.
    fill({param("s", T::STRING, "a"), param("c", T::CHOICE, "B"), param("r", T::STRING, "x", false)});
    auto *chosen = qobject_cast<KvParamChoiceWidget *>(editor("c"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen, choice.data());
    EXPECT_EQ(chosen->value(), "B");
    EXPECT_EQ(editor("r"), nullptr);
    EXPECT_EQ(item("r")->text(1), "x");
    EXPECT_TRUE(item("r")->data(1, Qt::DecorationRole).isValid());
    // An old editor may be deleted at once or only hidden. Either outcome passes, but it must not
    // stay visible.
    EXPECT_TRUE(choice.isNull() || !choice->isVisible());
    EXPECT_TRUE(readOnly.isNull() || !readOnly->isVisible());

    // Other rows: every editor is new.
    const QPointer<QWidget> text = editor("s");
    // A different set of rows rebuilds every editor, even for "s" with its unchanged record. Rows
    // missing from the new set, like "c", disappear.
    fill({param("s", T::STRING, "a"), param("t", T::STRING, "y")});
    EXPECT_NE(editor("s"), text.data());
    EXPECT_NE(editor("t"), nullptr);
    EXPECT_EQ(item("c"), nullptr);
}

TEST_F(ParamViewRefill, AKeptEditorShowsTheRecordAgainOverAnEditTheBackEndRefused)
{
    fill({param("s", T::STRING, "kept"), param("b", T::BOOLEAN, "false"), param("c", T::CHOICE, "A")});
    auto *line = qobject_cast<QLineEdit *>(editor("s"));
    auto *box = qobject_cast<QCheckBox *>(editor("b"));
    const QPointer<QWidget> choice = editor("c");
    ASSERT_TRUE(line && box && choice);
    onCommit = [] {}; // refused: the refill below brings the same records
    // The surrounding spaces are trimmed before committing, hence "s=typed" below. The checkbox
    // commits "b=true". Setting the choice widget's "value" property commits nothing, so "c" is
    // absent from commits.
    line->setText(" typed ");
    emit line->editingFinished();
    box->setChecked(true);
    qobject_cast<KvParamChoiceWidget *>(choice.data())->setProperty("value", QStringLiteral("B"));
    // The refill brings the same records as before the edits, yet each kept editor must show its
    // record again rather than the refused input.
    fill({param("s", T::STRING, "kept"), param("b", T::BOOLEAN, "false"), param("c", T::CHOICE, "A")});
    EXPECT_EQ(editor("s"), line);
    EXPECT_EQ(line->text(), "kept");
    EXPECT_EQ(editor("b"), box);
    EXPECT_FALSE(box->isChecked());
    auto *shown = qobject_cast<KvParamChoiceWidget *>(editor("c"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value(), "A");
    EXPECT_EQ(commits, (QStringList{"s=typed", "b=true"}));
}

TEST_F(ParamViewRefill, ARefillFromTheCommitHookLeavesItsRecordOnAKeptEditor)
{
    fill({param("s", T::STRING, "old")});
    auto *line = qobject_cast<QLineEdit *>(editor("s"));
    ASSERT_NE(line, nullptr);
    // The back end answers the edit with a value of its own.
    onCommit = [this] { fill({param("s", T::STRING, "rounded")}); };
    line->setText("typed");
    emit line->editingFinished();
    ASSERT_EQ(commits, QStringList{"s=typed"});
    // The editor survives the refill made from inside its own commit, and carries "rounded".
    ASSERT_EQ(editor("s"), line);
    EXPECT_EQ(line->text(), "rounded");
    EXPECT_EQ(carried(line), "rounded");
    onCommit = nullptr;
    // Because the carried value is now "rounded", typing "typed" again differs from it and commits
    // a second time.
    line->setText("typed");
    emit line->editingFinished();
    EXPECT_EQ(commits, (QStringList{"s=typed", "s=typed"}));
}

TEST_F(ParamViewRefill, ARowsHelpFollowsEveryChangeOfWhatItTells)
{
    // Builds the single row "p" with a range from 0 to the given maximum. Each step below changes
    // one thing about it: the description, the maximum, editability, referenced state, type or
    // notices.
    const auto described = [](const QString &desc, bool editable, int maximum, std::optional<bool> referenced,
                              T type = T::RANGE) {
        const ZelParamRangeInfo range(0, "0", maximum, QString::number(maximum), 1, "1", 0);
        return ZelParamView("p", "p", {QStringLiteral("Group")}, desc, "1", true, editable, type, referenced, range,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
    };
    KvNoticeSet warned;
    warned.add(KvNoticeType::warning(), std::make_shared<KvGenericLocation>("g", QStringList()), "Check me", {});
    const KvNoticeSet none;
    const struct
    {
        const char *name;
        ZelParamView param;
        const KvNoticeSet *notices;
    } steps[] = {
        {"first", described("Baud rate", true, 255, std::nullopt), &none},
        {"the same again", described("Baud rate", true, 255, std::nullopt), &none},
        {"with a notice", described("Baud rate", true, 255, std::nullopt), &warned},
        {"notice gone", described("Baud rate", true, 255, std::nullopt), &none},
        {"other description", described("Bit rate", true, 255, std::nullopt), &none},
        {"other range", described("Bit rate", true, 127, std::nullopt), &none},
        {"read only", described("Bit rate", false, 127, std::nullopt), &none},
        {"unreferenced", described("Bit rate", false, 127, false), &none},
        {"other type", described("Bit rate", true, 127, false, T::STRING), &none},
        {"back to the first", described("Baud rate", true, 255, std::nullopt), &warned},
    };
    for (const auto &step : steps) {
        // Every step refills a kept row and then updates notices. The row's help must match
        // rowDisplay for exactly this step, including when a value returns to an earlier one.
        fill({step.param});
        // The provider ignores its three string arguments and returns this step's notice set.
        view->updateRowNotices([&step](const QString &, const QString &, const QString &) { return step.notices; });
        const KvRowDisplay expected = rowDisplay(&step.param, step.notices);
        ASSERT_NE(item("p"), nullptr) << step.name;
        EXPECT_EQ(item("p")->data(0, Qt::ToolTipRole), expected.toolTip) << step.name;
        EXPECT_EQ(item("p")->data(0, Qt::DecorationRole).value<QIcon>().cacheKey(),
                  expected.icon.value<QIcon>().cacheKey())
            << step.name;
    }
}

} // namespace
