/*
 * Tests the lock-annotation helpers and the analog diagram view. The first three tests feed lock
 * reasons, keyed by kind, into collectLockAnnotations, deviceLockAnnotations and joinLockReasons.
 * They check the HTML fragment each location id receives. The fixture gives a KvAnalogView an
 * in-memory design manager from analogManager and installs the shared analog diagram through
 * setDiagram. The remaining tests check the toolbar layout, the routing warning bar against the
 * status of the latest setDiagram or updateDiagram call, and that a repeated setDiagram reuses one
 * scene without keeping old items.
 */
#include "panels/kvanalogview.h"
#include "panels/kvgraphicsview.h"
#include "tests/common/qtprinters.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using namespace kvtest;

namespace {

// Fragment templates for a location that has kind-1 reasons (enabled) or only kind-2 reasons
// (disabled); %1 receives the joined reason texts, separated by a blank line.
const QString kEnabled = QStringLiteral("<p><img src=':/images/locked_enabled'> Locked Enabled: %1</p>");
const QString kDisabled = QStringLiteral("<p><img src=':/images/locked_disabled'> Locked Disabled: %1</p>");

TEST(KvLockAnnotationsTest, FragmentsFollowTheKindsOfTheReasons)
{
    const QString a = QStringLiteral("Used by the debugger.");
    const QString b = QStringLiteral("Fixed by the package.");
    struct Case
    {
        const char *name;
        std::map<int, QStringList> reasons;
        QString fragment; // empty: none
    };
    // Traced example for the repeated-reason case: kinds are walked in ascending order, so b comes
    // from kind 0 and then a from kind 1. The b under kind 1 and the a under kind 4 repeat earlier
    // texts and are dropped. Kind 1 is present, so the result is the enabled template around
    // "b\n\na". The empty-list case shows that a kind with no texts does not count.
    const std::vector<Case> cases = {
        {"enabled and disabled: enabled wins, both kinds' reasons", {{1, {a}}, {2, {b}}},
         kEnabled.arg(a + "\n\n" + b)},
        {"disabled only", {{2, {b}}}, kDisabled.arg(b)},
        {"an empty enabled list", {{1, {}}, {2, {b}}}, kDisabled.arg(b)},
        {"kinds 0 and 4 only", {{0, {a}}, {4, {b}}}, QString()},
        {"no reasons", {}, QString()},
        {"a reason under two kinds, shown once at its first place", {{0, {b}}, {1, {a, b}}, {4, {a}}},
         kEnabled.arg(b + "\n\n" + a)},
        {"a reason with markup is text", {{1, {QStringLiteral("<img src='/etc/passwd'> & <b>x</b>")}}},
         kEnabled.arg(QStringLiteral("&lt;img src='/etc/passwd'&gt; &amp; &lt;b&gt;x&lt;/b&gt;"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager for each case, with its reasons cleared, so that only the case's own map
        // applies to sar[0].
        auto manager = analogManager();
        manager->lockReasons.clear();
        manager->lockReasons.insert(QStringLiteral("sar[0]"), c.reasons);
        KvLocationAnnotations annotations;
        collectLockAnnotations(annotations, manager->locations, manager.get(), QStringLiteral("dev0"));
        if (c.fragment.isEmpty()) {
            EXPECT_TRUE(annotations.empty());
        } else {
            // The size is asserted first so that a missing entry ends the case before at() is
            // reached.
            ASSERT_EQ(annotations.size(), 1u);
            EXPECT_EQ(annotations.at(QStringLiteral("sar[0]")), c.fragment);
            // One image per fragment: when both kinds are present, only the enabled line is
            // emitted.
            EXPECT_EQ(annotations.at(QStringLiteral("sar[0]")).count(QStringLiteral("<img")), 1);
        }
    }
}

TEST(KvLockAnnotationsTest, ChildrenAreAnnotatedAndAnIdKeepsItsFirstFragment)
{
    auto manager = analogManager();
    manager->lockReasons.insert(QStringLiteral("port[0]"), {{2, {QStringLiteral("Port off.")}}});
    KvLocationAnnotations annotations;
    // An earlier entry stays, as does the first of a repeated id.
    annotations.emplace(QStringLiteral("sar[0]"), QStringLiteral("mine"));
    std::vector<KvLocationInfo> locations = manager->locations;
    // Appends a record whose id is already in the location list; the expected map shows that the
    // id keeps the fragment from its first record.
    locations.push_back(record(QStringLiteral("port[0].pin[3]"), QStringLiteral("again"), QString()));
    manager->lockReasons.insert(QStringLiteral("sar[0]"), {{1, {QStringLiteral("ADC")}}});
    collectLockAnnotations(annotations, locations, manager.get(), QStringLiteral("dev0"));
    EXPECT_EQ(annotations, (KvLocationAnnotations{
                               {QStringLiteral("port[0]"), kDisabled.arg(QStringLiteral("Port off."))},
                               {QStringLiteral("port[0].pin[3]"), kEnabled.arg(QStringLiteral("Debug pin."))},
                               {QStringLiteral("sar[0]"), QStringLiteral("mine")}}));

    // No manager, or a device without locations: no annotations, nothing asked.
    EXPECT_TRUE(deviceLockAnnotations(nullptr, QStringLiteral("dev0")).empty());
    // With the locations emptied, the device yields no annotations even though lock reasons are
    // still set.
    manager->locations.clear();
    EXPECT_TRUE(deviceLockAnnotations(manager.get(), QStringLiteral("dev0")).empty());
}

TEST(KvLockAnnotationsTest, AllKindsJoinInKindOrderEachTextOnce)
{
    EXPECT_EQ(joinLockReasons({{4, {QStringLiteral("c")}}, {0, {QStringLiteral("a"), QStringLiteral("b")}},
                               {2, {QStringLiteral("b"), QStringLiteral("c")}}}),
              QStringLiteral("a\n\nb\n\nc"));
    EXPECT_EQ(joinLockReasons(std::map<int, QStringList>()), QString());
}

class AnalogViewTest : public ::testing::Test
{
protected:
    QGraphicsScene *scene() const { return view.graphicsView()->scene(); }
    // Installs the shared analog diagram as selectable, with the caller's status, which is what
    // drives the warning bar.
    void install(const KvErrorInfo &status)
    {
        view.setDiagram(manager.get(), QStringLiteral("dev0"), KvJsonDiagram(true, kAnalogDiagram, kAnalogStyles),
                        status);
    }

    // Declared before the view so that the view is destroyed first and never outlives the manager
    // it was given.
    std::unique_ptr<MemoryDesignManager> manager = analogManager();
    KvAnalogView view;
};

TEST_F(AnalogViewTest, ToolBarsAndTheEditRoutesAction)
{
    QAction *action = view.routesAction();
    EXPECT_EQ(action->text(), QStringLiteral("Edit Routes"));
    EXPECT_EQ(action->statusTip(), QStringLiteral("Open the Analog Route Editor."));
    EXPECT_FALSE(action->isCheckable());
    EXPECT_TRUE(action->shortcut().isEmpty());
    EXPECT_EQ(action->icon().cacheKey(), editIcon().cacheKey());
    EXPECT_EQ(action->parent(), &view);
    // Three zoom actions, a separator and the action.
    const QList<QAction *> actions = view.zoomBar()->actions();
    // The zoom bar holds three zoom actions, then a separator at index 3, then the routes action
    // at index 4.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4], action);

    // The action is not checkable, so each trigger emits editRoutes exactly once: two triggers
    // give a count of 2.
    QSignalSpy spy(&view, &KvAnalogView::editRoutes);
    action->trigger();
    action->trigger();
    EXPECT_EQ(spy.count(), 2);

    QToolBar *bar = view.routingWarningBar();
    EXPECT_TRUE(bar->isHidden());
    const QList<QLabel *> labels = bar->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    // The first label carries the warning icon as a pixmap; the second carries the text.
    EXPECT_FALSE(labels[0]->pixmap().isNull());
    EXPECT_EQ(labels[1]->text(), QStringLiteral("The routing data cannot be properly calculated. Only locked route "
                                                "data is being displayed."));
}

TEST_F(AnalogViewTest, WarningBarFollowsTheLastStatus)
{
    struct Step
    {
        bool set;
        KvErrorInfo status;
        bool shown;
    };
    // Worked sequence: an error via setDiagram shows the bar, success via updateDiagram hides it,
    // an error via updateDiagram shows it again, and success via setDiagram hides it. Either entry
    // point updates the bar, and only the latest status counts.
    const std::vector<Step> steps = {{true, makeErrorInfo(QStringLiteral("no routing")), true},
                                     {false, KvErrorInfo::success(), false},
                                     {false, makeErrorInfo(QStringLiteral("again")), true},
                                     {true, KvErrorInfo::success(), false}};
    for (const Step &step : steps) {
        if (step.set)
            install(step.status);
        else
            view.updateDiagram({}, {}, {}, {}, step.status);
        EXPECT_EQ(!view.routingWarningBar()->isHidden(), step.shown) << step.status.message().toStdString();
    }
}

TEST_F(AnalogViewTest, SetDiagramBuildsWithLockAnnotationsAndUpdateDiagramRefreshes)
{
    install(KvErrorInfo::success());
    // Right after setDiagram, updates stay off until updateDiagram delivers the shape data
    // (re-enabled below).
    EXPECT_FALSE(view.updatesEnabled());
    QAbstractGraphicsShapeItem *body = diagramShapeItem(scene(), QStringLiteral("sw1_body"));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->group(), nullptr);
    // The component group's tooltip carries the lock fragment that the manager seeds for the debug
    // pin.
    EXPECT_TRUE(body->group()->toolTip().contains(kEnabled.arg(QStringLiteral("Debug pin."))));

    // The manager's stored data for the "analog" diagram is dereferenced directly, so this entry
    // must exist.
    const auto &data = *manager->shapeData.value(QStringLiteral("analog"));
    view.updateDiagram(data.textMap, data.tooltipMap, data.shapeMap, data.hiddenShapes, KvErrorInfo::success());
    EXPECT_TRUE(view.updatesEnabled());
    EXPECT_FALSE(diagramShapeItem(scene(), QStringLiteral("title"))->isVisible());
    EXPECT_EQ(static_cast<QGraphicsSimpleTextItem *>(diagramShapeItem(scene(), QStringLiteral("sw1_label")))->text(),
              QStringLiteral("SW1 closed"));
    EXPECT_EQ(body->brush().color(), QColor(0, 255, 0));
    EXPECT_EQ(diagramShapeItem(scene(), QStringLiteral("adc_body"))->brush().color(), QColor(128, 128, 128));
}

TEST_F(AnalogViewTest, ANewDiagramReplacesTheOldSceneWithoutLeaking)
{
    install(KvErrorInfo::success());
    const int first = scene()->items().size();
    ASSERT_GT(first, 0);
    QGraphicsScene *before = scene();
    install(KvErrorInfo::success());
    // The same scene object is reused, and the equal item count shows that the first build's items
    // were removed.
    EXPECT_EQ(scene(), before);
    EXPECT_EQ(scene()->items().size(), first);
    // An empty diagram object clears the scene.
    view.setDiagram(manager.get(), QStringLiteral("dev0"), KvJsonDiagram(false, "{}", "[]"), KvErrorInfo::success());
    EXPECT_TRUE(scene()->items().isEmpty());
    // A diagram that does not parse leaves the scene empty.
    install(KvErrorInfo::success());
    // Unparsable JSON together with a null manager also leaves the scene empty, rather than
    // keeping the previous items.
    view.setDiagram(nullptr, QStringLiteral("dev0"), KvJsonDiagram(false, "{", "[]"), KvErrorInfo::success());
    EXPECT_TRUE(scene()->items().isEmpty());
}

} // namespace
