// The diagram widgets and the analog view over the real design-file manager, served by the
// stand-in back end with the sample design.

#include "panels/kvanalogview.h"
#include "panels/kvgraphicsview.h"
#include "panels/kvjsondiagramwidget.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"

#include <QFile>
#include <QGraphicsItemGroup>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// The device and the pin location that every load in this suite passes to the widget. diagramCalls
// searches the log for the literal text "dev0", so changing kDevice means changing that search
// text too.
const QString kDevice = QStringLiteral("dev0");
const QString kPin = QStringLiteral("port[0].pin[0]");
const QString kPackage = QStringLiteral("Package");
// The expected pad brush colours. pad1 must match kEnabledPad. pad3 matches kDisabledPad until
// P0.2's personality is enabled and a pending update is applied, and kEnabledPad after that.
const QColor kEnabledPad(0x2E, 0x9E, 0x48);
const QColor kDisabledPad(0xC0, 0xC0, 0xC0);

// Each test opens the sample design through the base fixture's manager and sends the back end's
// log to a new temporary directory. It then counts diagram requests by reading that log.
class DiagramRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // The base SetUp may skip the test or hit a fatal failure. Returning here leaves the log
        // variable unset and the directory unchecked for that test.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_logDir.isValid());
        // diagramCalls reads this same server.log path, so the variable has to name it before any
        // design is opened.
        qputenv("TARNHOLD_STANDIN_LOG", m_logDir.filePath(QStringLiteral("server.log")).toUtf8());
    }

    void TearDown() override
    {
        // The widget is released before the base TearDown runs, because it was loaded from the
        // base fixture's manager.
        m_widget.reset();
        StandInRoadTest::TearDown();
        // Both variables are cleared so that a fault injected by one test cannot reach the next.
        qunsetenv("TARNHOLD_STANDIN_LOG");
        qunsetenv("TARNHOLD_STANDIN_FAULTS");
    }

    // Builds the manager, opens the sample design (a fatal assertion if that fails), turns undo on
    // and makes a new widget. The failure test sets its fault variable before calling this.
    void open()
    {
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
        m_manager->enableUndo();
        m_widget = std::make_unique<KvJsonDiagramWidget>();
    }

    // Loads the diagram of kPin on kDevice, then updates hidden shapes with no location. It
    // returns the widget's message, which the tests expect to be empty on success.
    QString load(const QString &type = kPackage)
    {
        const QString message = m_widget->loadDiagram(kPin, type, m_manager.get(), kDevice);
        m_widget->updateHiddenShapes(nullptr, kPin);
        return message;
    }

    // Finds the shape item by its id in the widget's scene through diagramShapeItem. It returns
    // null when no shape carries that id.
    QAbstractGraphicsShapeItem *shape(const char *id) const
    {
        return diagramShapeItem(m_widget->scene(), QString::fromLatin1(id));
    }

    /// The back end's diagram calls so far.
    int diagramCalls() const
    {
        QFile file(m_logDir.filePath(QStringLiteral("server.log")));
        // Returns -1 when the log cannot be opened, so a count check fails instead of passing with
        // zero.
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // Counts every occurrence of the request text in the whole log, not the number of lines.
        return int(file.readAll().count("getDiagramShapesAndText dev0"));
    }

    QTemporaryDir m_logDir;
    std::unique_ptr<KvJsonDiagramWidget> m_widget;
};

TEST_F(DiagramRoad, PinDiagramShowsPadsInTheirStylesAndFollowsChanges)
{
    open();
    ASSERT_EQ(load(), QString());
    EXPECT_TRUE(m_widget->updatesEnabled());
    ASSERT_NE(shape("pad1"), nullptr);
    EXPECT_EQ(shape("pad1")->brush().color(), kEnabledPad);
    EXPECT_EQ(shape("pad3")->brush().color(), kDisabledPad);
    // Data role 256 (Qt::UserRole) on a pad's group holds the locations that pad serves. pad5
    // serves two pins.
    EXPECT_EQ(shape("pad5")->group()->data(256).toStringList(),
              (QStringList{QStringLiteral("port[1].pin[0]"), QStringLiteral("port[1].pin[1]")}));
    EXPECT_TRUE(shape("pad4")->group()->toolTip().contains(
        QStringLiteral("Locked Enabled: Shared with the debug interface.")))
        << shape("pad4")->group()->toolTip().toStdString();
    EXPECT_TRUE(m_widget->selectLocation(QStringLiteral("port[0].pin[3]")));

    // Repeated refreshes between two changes ask the back end nothing.
    EXPECT_EQ(diagramCalls(), 1);
    m_widget->setUpdatePending(true);
    m_widget->applyPendingUpdate(nullptr, kPin);
    m_widget->applyPendingUpdate(nullptr, kPin);
    EXPECT_EQ(diagramCalls(), 1);

    const QString p02 = QStringLiteral("port[0].pin[2]");
    ASSERT_FALSE(m_manager->enablePersonality(kDevice, nullptr, p02, QStringLiteral("P0.2")).isError());
    // Processing the server's messages does not repaint the pad on its own. pad3 keeps its old
    // colour until a pending update is applied, and that apply makes the second diagram request.
    m_manager->processServerMessages();
    EXPECT_EQ(shape("pad3")->brush().color(), kDisabledPad);
    m_widget->setUpdatePending(true);
    m_widget->applyPendingUpdate(nullptr, kPin);
    EXPECT_EQ(shape("pad3")->brush().color(), kEnabledPad);
    EXPECT_EQ(diagramCalls(), 2);
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DiagramRoad, AnalogDiagramShowsTheRouteSwitchesWithRoutingData)
{
    open();
    // Without routing data (as the widgets ask) the switches are hidden.
    ASSERT_EQ(load(QStringLiteral("analog")), QString());
    EXPECT_FALSE(shape("sw_p10_amuxa_body")->isVisible());
    EXPECT_TRUE(shape("p10_pad")->isVisible());

    KvAnalogView view;
    // The last argument true asks for routing data, which the widget's own load above does not.
    // The same flag goes to the shape data request, so the route switches can show.
    const KvDiagramJson json = m_manager->getDiagramJSON(kDevice, QString(), QStringLiteral("analog"), true);
    const auto data = m_manager->getDiagramShapeData(kDevice, QString(), QStringLiteral("analog"), true);
    ASSERT_NE(data, nullptr);
    // The route data's error status is passed to the view as well. The test expects the routing
    // warning bar hidden because the sample design has routing data.
    view.setDiagram(m_manager.get(), kDevice, KvJsonDiagram(true, json.jsonShapes, json.jsonMotifs),
                    m_manager->getRouteData(kDevice).error);
    view.updateDiagram(data->textMap, data->tooltipMap, data->shapeMap, data->hiddenShapes, KvErrorInfo::success());
    QGraphicsScene *scene = view.graphicsView()->scene();
    // The two switch bodies hidden in the widget's own load must now be visible, and both in the
    // same brush colour.
    for (const char *id : {"sw_p10_amuxa_body", "sw_amuxa_sar0_body"}) {
        SCOPED_TRACE(id);
        QAbstractGraphicsShapeItem *sw = diagramShapeItem(scene, QString::fromLatin1(id));
        ASSERT_NE(sw, nullptr);
        EXPECT_TRUE(sw->isVisible());
        EXPECT_EQ(sw->brush().color(), QColor(0x72, 0xED, 0x72));
    }
    EXPECT_TRUE(view.routingWarningBar()->isHidden());
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DiagramRoad, BackEndFailureShowsOneBoxAndAnEmptyScene)
{
    // Makes the back end fail getDiagramShapesAndText with the fault named app. It is set before
    // open() so that it is already in the environment when the design is opened.
    qputenv("TARNHOLD_STANDIN_FAULTS", "getDiagramShapesAndText=app");
    open();
    // A failed load returns a message, clears the scene instead of keeping a partial diagram, and
    // leaves updates enabled again.
    EXPECT_EQ(load(), QStringLiteral("could not retrieve diagram shape data"));
    EXPECT_TRUE(m_widget->scene()->items().isEmpty());
    EXPECT_TRUE(m_widget->updatesEnabled());
    // Exactly one prompt must be shown, of kind error, and its text must carry the back end's
    // failure text.
    ASSERT_EQ(m_prompts->shown.size(), 1u);
    EXPECT_EQ(m_prompts->shown.front().kind, QStringLiteral("error"));
    EXPECT_TRUE(m_prompts->shown.front().text.contains(QLatin1String("injected failure")))
        << m_prompts->shown.front().text.toStdString();
}

} // namespace
