/*
 * Tests the analog route editor dialog over the in-memory manager from analogManager: its starting
 * mode and widgets, zoom and the fit on first paint, the switch legend, entering and leaving route
 * editing, the chooser shown when several nets are current, the modal opener, and restoring window
 * geometry and splitter state. Every test begins and ends with the dialog's settings group
 * removed, so geometry stored by one test never reaches another. Modal dialogs are answered by a
 * zero-delay timer queued before the blocking call; the timer fires once that call's modal event
 * loop is running.
 */
#include "panels/kveditordialog.h"
#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvtoolkiticons.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <tuple>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Removes the whole KvEditorDialog group from the native settings store. The dialog writes its
// geometry and splitter keys into this group, as the geometry test reads them back from it.
void clearEditorSettings()
{
    KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
}

class KvEditorDialogTest : public testing::Test
{
protected:
    void SetUp() override { clearEditorSettings(); }
    void TearDown() override { clearEditorSettings(); }

    // Builds a new dialog over the fixture's manager for device dev0 and type analog. The status
    // is passed straight through, which is what the warning bar test varies.
    std::unique_ptr<KvEditorDialog> open(const KvErrorInfo &status = KvErrorInfo::success())
    {
        return std::make_unique<KvEditorDialog>(manager.get(), QStringLiteral("dev0"), status,
                                                QStringLiteral("analog"));
    }

    // A new in-memory manager for each test, built when the fixture is constructed, before SetUp
    // runs.
    std::unique_ptr<kvtest::MemoryDesignManager> manager = kvtest::analogManager();
};

// A net with members (name, kind, selected) added to the dialog's net map.
KvEditorNetPtr addNet(KvEditorDialog &dialog, const QString &name, const QString &displayName, bool current,
                      const QList<std::tuple<QString, int, bool>> &members = {})
{
    // Each member is created with its name given as both name and display name, and with the given
    // kind. The net is then inserted into the dialog's net map under its name.
    auto net = KvEditorNetPtr::create(name, displayName);
    net->current = current;
    for (const auto &[member, kind, selected] : members) {
        auto entry = std::make_unique<KvEditorNetMember>(member, member, kind);
        entry->selected = selected;
        net->members.emplace(member, std::move(entry));
    }
    dialog.nets()->insert(name, net);
    return net;
}

// Runs the action while a timer answers the modal input dialog it opens: the chosen item,
// or cancel when it is empty. Returns the items offered.
QStringList answerChooser(const std::function<void()> &action, const QString &choice)
{
    // offered is captured by reference. The timer lambda runs inside the modal loop that action()
    // starts, so offered is filled before action() returns.
    QStringList offered;
    // If no input dialog is the active modal widget when the timer fires, the lambda does nothing
    // and an empty list comes back.
    QTimer::singleShot(0, [&] {
        auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!input)
            return;
        offered = input->comboBoxItems();
        EXPECT_EQ(input->windowTitle(), QStringLiteral("Choose route to edit"));
        EXPECT_EQ(input->labelText(), QStringLiteral("Route:"));
        EXPECT_FALSE(input->isComboBoxEditable());
        // An empty choice rejects the dialog, which the tests treat as cancelling.
        if (choice.isEmpty()) {
            input->reject();
        } else {
            input->setTextValue(choice);
            input->accept();
        }
    });
    action();
    return offered;
}

TEST_F(KvEditorDialogTest, ANullManagerThrowsBeforeAnythingIsMade)
{
    try {
        KvEditorDialog dialog(nullptr, QStringLiteral("dev0"), KvErrorInfo::success(), QStringLiteral("analog"));
        FAIL() << "no exception";
    } catch (const std::invalid_argument &e) {
        // The message is compared exactly, including its trailing space.
        EXPECT_STREQ(e.what(), "null backend ");
    }
    // The opener tests first and opens nothing.
    bool called = false;
    EXPECT_FALSE(openRouteEditorDialog(nullptr, QStringLiteral("dev0"), KvErrorInfo::success(),
                                       QStringLiteral("analog"), nullptr, [&] { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(KvEditorDialogTest, TheWarningBarShowsForAStatusThatIsNotSuccess)
{
    struct Case
    {
        KvErrorInfo status;
        bool shown;
    };
    // One success status and one error status. The bar must show only for the error, and the route
    // data carries the same status as the dialog.
    const Case cases[] = {{KvErrorInfo::success(), false}, {makeErrorInfo(QStringLiteral("no routes")), true}};
    for (const Case &c : cases) {
        // Every load of the routes shows the bar by the status of the route data.
        manager->routeData.error = c.status;
        const auto dialog = open(c.status);
        EXPECT_EQ(!dialog->routingWarningBar()->isHidden(), c.shown) << c.status.code();
    }
}

TEST_F(KvEditorDialogTest, OpensWithoutEditingActionsAndDrawsTheDiagram)
{
    const auto dialog = open();
    // A new dialog has no route selected, so both edit actions are hidden, the edit bar is hidden
    // and the scene's edit mode is 0.
    EXPECT_EQ(dialog->editorMode(), KvEditorDialog::NoRoute);
    EXPECT_FALSE(dialog->editRoute()->isVisible());
    EXPECT_FALSE(dialog->finishEdit()->isVisible());
    EXPECT_TRUE(dialog->editBar()->isHidden());
    EXPECT_EQ(dialog->view()->editorScene()->editMode, 0);
    // The view is one pane of a horizontal two-pane splitter, and the net tree, with its Nets and
    // Locked columns, is reached through tree().
    EXPECT_EQ(dialog->view()->parent(), dialog->viewSplitter());
    EXPECT_EQ(dialog->viewSplitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(dialog->viewSplitter()->count(), 2);
    EXPECT_EQ(dialog->tree()->columnCount(), 2);
    EXPECT_EQ(dialog->tree()->headerItem()->text(0), QStringLiteral("Nets"));
    EXPECT_EQ(dialog->tree()->headerItem()->text(1), QStringLiteral("Locked"));
    // The switch, the ADC block and the wire of the sample diagram, drawn with its styles.
    EXPECT_EQ(dialog->diagram()->groups().size(), 3);
    // SW1, declared with componentType switch, becomes a Switch element under its resource. The
    // ADC, which has no componentType, becomes a plain Component.
    EXPECT_EQ(dialog->elements()->element(QStringLiteral("port[0].pin[3]"))->kind, KvEditorElementKind::Switch);
    EXPECT_EQ(dialog->elements()->element(QStringLiteral("sar[0]"))->kind, KvEditorElementKind::Component);
    QAbstractGraphicsShapeItem *body = kvtest::diagramShapeItem(dialog->view()->scene(), QStringLiteral("sw1_body"));
    ASSERT_TRUE(body);
    // sw1_body takes style "on" through the shape map, and that style's normal brush is 00FF00.
    EXPECT_EQ(body->brush().color(), QColor(0, 255, 0));
    EXPECT_EQ(dialog->zoomIn()->toolTip(), QStringLiteral("Zoom in to make the diagram bigger."));
    EXPECT_EQ(dialog->editRoute()->text(), QStringLiteral("Edit Route"));
    EXPECT_EQ(dialog->finishEdit()->text(), QStringLiteral("Finish edit"));
}

TEST_F(KvEditorDialogTest, ZoomInThenOutGivesScaleOneAndTheFirstPaintFits)
{
    const auto dialog = open();
    dialog->zoomIn()->trigger();
    // One zoom step scales by 1.2, and the step back returns to exactly 1.0 on both axes.
    EXPECT_DOUBLE_EQ(dialog->view()->transform().m11(), 1.2);
    dialog->zoomOut()->trigger();
    EXPECT_EQ(dialog->view()->transform().m11(), 1.0);
    EXPECT_EQ(dialog->view()->transform().m22(), 1.0);

    dialog->resize(900, 600);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The fit to the diagram happens on the first paint, so the test waits for the scale to move
    // off 1.0 after the window is exposed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->view()->transform().m11() != 1.0; }, 2000));
    const QRectF shown = dialog->view()->mapFromScene(dialog->view()->sceneRect()).boundingRect();
    // The scene rect mapped to view coordinates must lie inside the viewport, allowing two pixels
    // of slack on every side.
    EXPECT_TRUE(QRectF(dialog->view()->viewport()->rect()).adjusted(-2, -2, 2, 2).contains(shown));
    // Later resizes do not fit again.
    const double fitted = dialog->view()->transform().m11();
    dialog->resize(500, 400);
    QTest::qWait(20);
    EXPECT_EQ(dialog->view()->transform().m11(), fitted);
    dialog->zoomIn()->trigger();
    dialog->zoomToFit()->trigger();
    // zoomToFit computes the scale again for the current size instead of keeping the zoom-in step
    // on top of the earlier fit.
    EXPECT_NE(dialog->view()->transform().m11(), fitted * 1.2);
}

TEST_F(KvEditorDialogTest, TheLegendHasItsTitleAndSevenEntriesWithOurPictures)
{
    // The layout is handed to a holder widget, which takes ownership of it. The unique_ptr then
    // releases it so the layout is not deleted twice.
    std::unique_ptr<QGridLayout> legend(KvEditorDialog::createSwitchLegend());
    QWidget holder;
    holder.setLayout(legend.get());
    QGridLayout *grid = legend.release();
    // Eight rows: the title, then seven legend entries.
    ASSERT_EQ(grid->rowCount(), 8);
    auto *title = qobject_cast<QLabel *>(grid->itemAtPosition(0, 0)->widget());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Switch Legend"));
    EXPECT_TRUE(title->font().underline());
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(title), &row, &column, &rowSpan, &columnSpan);
    // The title spans both columns. Column 1, the text column, takes the stretch.
    EXPECT_EQ(columnSpan, 2);
    EXPECT_EQ(grid->columnStretch(1), 100);
    EXPECT_EQ(grid->horizontalSpacing(), 6);
    const char *const entries[][2] = {
        {"switch_open", "Open"},
        {"switch_open_edit", "Open (edit mode)"},
        {"switch_unlocked", "Closed and unlocked"},
        {"switch_unlocked_selected", "Closed and unlocked (selected)"},
        {"switch_locked", "Closed and locked"},
        {"switch_locked_selected", "Closed and locked (selected)"},
        {"switch_locked_uneditable", "Closed and locked (by a different net)"},
    };
    // Registers the toolkit's resources so that the :/images paths resolve for QImage below.
    ensureToolkitResources();
    // Row i+1 holds an image label, whose text is an img tag for the resource path, and a text
    // label. Each picture must load at 16 by 16.
    for (int i = 0; i < 7; ++i) {
        const QString path = QStringLiteral(":/images/") + QLatin1String(entries[i][0]);
        auto *image = qobject_cast<QLabel *>(grid->itemAtPosition(i + 1, 0)->widget());
        auto *text = qobject_cast<QLabel *>(grid->itemAtPosition(i + 1, 1)->widget());
        ASSERT_TRUE(image && text) << i;
        EXPECT_EQ(image->text(), QStringLiteral("<img src=\"%1\">").arg(path));
        EXPECT_EQ(text->text(), QLatin1String(entries[i][1]));
        EXPECT_EQ(QImage(path).size(), QSize(16, 16)) << entries[i][0];
    }
}

TEST_F(KvEditorDialogTest, EditRouteWithOneCurrentNetEditsItAndFinishEditEndsTheEdit)
{
    const auto dialog = open();
    // One current net holding a switch member and the ADC, and one net that is not current. Edit
    // Route must then be shown and enabled.
    addNet(*dialog, QStringLiteral("adc"), QStringLiteral("ADC"), true,
           {{QStringLiteral("port[0].pin[3]"), 2, false}, {QStringLiteral("sar[0]"), 1, false}});
    const KvEditorNetPtr other = addNet(*dialog, QStringLiteral("other"), QStringLiteral("Other"), false);
    dialog->changeEditActions(1);
    EXPECT_TRUE(dialog->editRoute()->isVisible());
    EXPECT_TRUE(dialog->editRoute()->isEnabled());
    dialog->editRoute()->trigger();
    EXPECT_EQ(dialog->editorMode(), KvEditorDialog::EditingRoute);
    EXPECT_EQ(dialog->view()->editorScene()->editMode, 1);
    // Entering edit mode hides every net other than the one being edited.
    EXPECT_TRUE(other->hidden);
    EXPECT_TRUE(dialog->elements()->element(QStringLiteral("port[0].pin[3]"))->inSelectedNet);
    EXPECT_FALSE(dialog->editRoute()->isVisible());
    EXPECT_TRUE(dialog->finishEdit()->isVisible());

    // Finishing the edit gives the mode RouteSelected rather than NoRoute, shows the hidden net
    // again and swaps the two actions back.
    dialog->finishEdit()->trigger();
    EXPECT_EQ(dialog->editorMode(), KvEditorDialog::RouteSelected);
    EXPECT_EQ(dialog->view()->editorScene()->editMode, 0);
    EXPECT_FALSE(other->hidden);
    EXPECT_TRUE(dialog->editRoute()->isVisible());
    EXPECT_FALSE(dialog->finishEdit()->isVisible());
}

TEST_F(KvEditorDialogTest, TheChooserOffersDisplayNamesSortedAndEditsTheChosenNet)
{
    struct Case
    {
        const char *name;
        QString choice; // empty: cancelled
        QStringList offered;
        QString edited; // empty: nothing changes
    };
    // Nets n1 and n2, both current, carry display names B and A, and the chooser offers them
    // sorted as A, B. n3 is not current and is not offered. Choosing a name edits the net with
    // that name. Cancelling keeps both nets current and the mode NoRoute.
    const Case cases[] = {
        {"B chosen", QStringLiteral("B"), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("n1")},
        {"A chosen", QStringLiteral("A"), {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("n2")},
        {"cancelled", QString(), {QStringLiteral("A"), QStringLiteral("B")}, QString()},
    };
    for (const Case &c : cases) {
        const auto dialog = open();
        const KvEditorNetPtr b = addNet(*dialog, QStringLiteral("n1"), QStringLiteral("B"), true);
        const KvEditorNetPtr a = addNet(*dialog, QStringLiteral("n2"), QStringLiteral("A"), true);
        const KvEditorNetPtr rest = addNet(*dialog, QStringLiteral("n3"), QStringLiteral("C"), false);
        const QStringList offered = answerChooser([&] { dialog->editSelectedRoute(); }, c.choice);
        EXPECT_EQ(offered, c.offered) << c.name;
        if (c.edited.isEmpty()) {
            EXPECT_EQ(dialog->editorMode(), KvEditorDialog::NoRoute) << c.name;
            EXPECT_TRUE(a->current && b->current) << c.name;
            continue;
        }
        EXPECT_EQ(dialog->editorMode(), KvEditorDialog::EditingRoute) << c.name;
        EXPECT_EQ(dialog->currentNet(), c.edited) << c.name;
        for (const KvEditorNetPtr &net : {a, b, rest}) {
            // After a choice only the edited net stays current, and every other net, n3 included,
            // is hidden.
            EXPECT_EQ(net->current, net->name == c.edited) << c.name << " " << net->name.toStdString();
            EXPECT_EQ(net->hidden, net->name != c.edited) << c.name << " " << net->name.toStdString();
        }
    }
}

TEST_F(KvEditorDialogTest, TwoNetsOfOneDisplayNameAreOfferedOnceAndTheLaterIsEdited)
{
    const auto dialog = open();
    // Two current nets share one display name. The chooser lists that name once, and the choice
    // resolves to r2, the net added second.
    addNet(*dialog, QStringLiteral("r1"), QStringLiteral("Same"), true);
    addNet(*dialog, QStringLiteral("r2"), QStringLiteral("Same"), true);
    const QStringList offered = answerChooser([&] { dialog->editSelectedRoute(); }, QStringLiteral("Same"));
    EXPECT_EQ(offered, QStringList{QStringLiteral("Same")});
    EXPECT_EQ(dialog->currentNet(), QStringLiteral("r2"));
    EXPECT_EQ(dialog->editorMode(), KvEditorDialog::EditingRoute);
}

TEST_F(KvEditorDialogTest, EditRouteTakesTheNetOfAPickedMemberAndDoesNothingWithoutOne)
{
    {
        const auto dialog = open();
        // No net is current, but n1 and n2 both have the selected member sw while n3 has none.
        // editSelectedRoute edits n2, the later of the two, without asking through a chooser.
        addNet(*dialog, QStringLiteral("n1"), QStringLiteral("One"), false, {{QStringLiteral("sw"), 2, true}});
        addNet(*dialog, QStringLiteral("n2"), QStringLiteral("Two"), false, {{QStringLiteral("sw"), 2, true}});
        addNet(*dialog, QStringLiteral("n3"), QStringLiteral("Three"), false, {{QStringLiteral("x"), 2, false}});
        dialog->editSelectedRoute();
        EXPECT_EQ(dialog->currentNet(), QStringLiteral("n2"));
        EXPECT_EQ(dialog->editorMode(), KvEditorDialog::EditingRoute);
    }
    const auto dialog = open();
    // A net whose only member is not selected leaves Edit Route disabled. Neither triggering it
    // nor calling editSelectedRoute changes the mode, the edit mode or the current net.
    addNet(*dialog, QStringLiteral("n1"), QStringLiteral("One"), false, {{QStringLiteral("sw"), 2, false}});
    dialog->changeEditActions(1);
    EXPECT_FALSE(dialog->editRoute()->isEnabled());
    dialog->editRoute()->trigger();
    dialog->editSelectedRoute();
    EXPECT_EQ(dialog->editorMode(), KvEditorDialog::NoRoute);
    EXPECT_EQ(dialog->view()->editorScene()->editMode, 0);
    EXPECT_TRUE(dialog->currentNet().isEmpty());
}

TEST_F(KvEditorDialogTest, TheOpenerSetsTitleAndFlagsAndRelaysDataChanges)
{
    QWidget parent;
    int relayed = 0;
    Qt::WindowFlags flags;
    QString title;
    // Runs inside the opener's modal loop. It records the flags and title, emits analogDataChanged
    // once to check that the opener relays it, then rejects so the opener returns.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<KvEditorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        flags = dialog->windowFlags();
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->parentWidget(), &parent);
        emit dialog->analogDataChanged();
        dialog->reject();
    });
    EXPECT_TRUE(openRouteEditorDialog(manager.get(), QStringLiteral("dev0"), KvErrorInfo::success(),
                                      QStringLiteral("analog"), &parent, [&] { ++relayed; }));
    EXPECT_EQ(title, QStringLiteral("Analog Route Editor"));
    // Qt adds the system menu to a customized window with buttons.
    const Qt::WindowFlags set = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint
                                | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
    // Masking off the system menu hint leaves exactly the flags the test expects, with no minimize
    // or help button.
    EXPECT_EQ(flags & ~Qt::WindowSystemMenuHint, set);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(relayed, 1);
    // No editor dialog is left as a child of the parent after the opener returns.
    EXPECT_TRUE(parent.findChildren<KvEditorDialog *>().isEmpty());
}

TEST_F(KvEditorDialogTest, GeometryAndSplitterComeBackAndBadStoredValuesLeaveTheDefaults)
{
    QSize defaultSize;
    QByteArray defaultSplitter;
    {
        const auto dialog = open();
        defaultSize = dialog->size();
        defaultSplitter = dialog->viewSplitter()->saveState();
        dialog->resize(defaultSize + QSize(123, 45));
        dialog->viewSplitter()->setSizes({300, 100});
    }
    QByteArray savedSplitter;
    {
        const auto store = KvAppSettings::nativeStore();
        EXPECT_FALSE(store->value(QStringLiteral("KvEditorDialog/geometry")).toByteArray().isEmpty());
        savedSplitter = store->value(QStringLiteral("KvEditorDialog/splitter")).toByteArray();
        EXPECT_FALSE(savedSplitter.isEmpty());
    }
    {
        // A new dialog must come back with the stored size and the same splitter state.
        const auto dialog = open();
        EXPECT_EQ(dialog->size(), defaultSize + QSize(123, 45));
        EXPECT_EQ(dialog->viewSplitter()->saveState(), savedSplitter);
    }

    // The saved state of a three-pane splitter, used below as a bad value for the dialog's
    // two-pane splitter.
    QSplitter threeWay;
    for (int i = 0; i < 3; ++i)
        threeWay.addWidget(new QWidget);
    threeWay.setSizes({10, 20, 30});
    // Each pair is a bad geometry value and a bad splitter value. Every pair must leave both the
    // default size and the default splitter state.
    const QByteArray bad[][2] = {
        {QByteArray("not a geometry"), threeWay.saveState()},
        {QByteArray("\x01\xd9\xd0\xcb", 4), QByteArray("junk")},
        {QByteArray("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8), QByteArray("\x00\x00\x00\xff", 4)},
    };
    for (const auto &values : bad) {
        {
            const auto store = KvAppSettings::nativeStore();
            store->setValue(QStringLiteral("KvEditorDialog/geometry"), values[0]);
            store->setValue(QStringLiteral("KvEditorDialog/splitter"), values[1]);
        }
        const auto dialog = open();
        EXPECT_EQ(dialog->size(), defaultSize);
        EXPECT_EQ(dialog->viewSplitter()->saveState(), defaultSplitter);
    }
}

} // namespace
