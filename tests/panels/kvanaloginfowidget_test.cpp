// The analog information panel of a routing tab: its diagram, its refreshes, the question
// before the route editor and the editor itself, and the look-ups it relies on.

#include "panels/kvanaloginfowidget.h"
#include "panels/kveditordialog.h"
#include "panels/kvgraphicsview.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/panels/kvdiagramwidgettestsupport.h"
#include "tests/panels/kvpanelfixture.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kverrorinfo.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <optional>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using testing::_;
using testing::Invoke;

namespace {

// The device id every widget here is built for, which the mock expectations also match.
const QString kDevice = QStringLiteral("dev0");
// The question asked before the route editor opens when the route data reports an error; %1 is the
// error message.
const QString kQuestion =
    QStringLiteral("%1 The diagram will only display locked route information. Are you sure you want to continue?");

// Keeps the entries in the given order, which matters because a later matching entry wins.
KvDiagramResourceMap diagramMap(const std::vector<std::pair<QString, QString>> &entries)
{
    KvDiagramResourceMap map;
    for (const auto &[pattern, type] : entries)
        map.append({QRegularExpression(pattern), type});
    return map;
}

TEST(KvAnalogInfoLookups, TheLaterEntryWinsAndTheEmptyNameFindsTheDefault)
{
    struct Case
    {
        const char *name;
        KvDiagramResourceMap map;
        QString resource;
        QString diagram;
        std::optional<QString> defaultDiagram;
    };
    // In the third case, ".*" also matches the empty name and comes later, so its empty diagram
    // name wins and findDiagramForResource gives no default, while diagramForResource("x") gives
    // an empty string. In the second case, "^$" matches only the empty name, so "sar[0]" finds
    // nothing but the default is "analog".
    const std::vector<Case> cases = {
        {"two matching entries: the later wins",
         diagramMap({{"^sar\\[\\d+\\]$", "first"}, {"^sar\\[0\\]$", "second"}}), "sar[0]", "second", std::nullopt},
        {"the \"^$\" entry is the default and matches no name", diagramMap({{"^$", "analog"}}), "sar[0]", QString(),
         QStringLiteral("analog")},
        {"an empty diagram name gives no default", diagramMap({{"^$", "analog"}, {".*", ""}}), "x", QString(),
         std::nullopt},
        {"no entries", KvDiagramResourceMap(), "x", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.map.diagramForResource(c.resource), c.diagram);
        EXPECT_EQ(c.map.findDiagramForResource(), c.defaultDiagram);
    }
    // makeErrorInfo always gives code -1 and keeps the message as given, even an empty one.
    EXPECT_EQ(makeErrorInfo(QStringLiteral("x")).code(), -1);
    EXPECT_EQ(makeErrorInfo(QStringLiteral("x")).message(), QStringLiteral("x"));
    EXPECT_EQ(makeErrorInfo(QString()).code(), -1);
    EXPECT_TRUE(makeErrorInfo(QString()).message().isEmpty());
}

class KvAnalogInfoWidgetTest : public testing::Test
{
protected:
    // mock(*state) depends on state being declared, and so initialized, before mock.
    KvAnalogInfoWidgetTest() : mock(*state)
    {
        ON_CALL(mock, getRouteData(_)).WillByDefault(Invoke(state.get(), &kvtest::MemoryDesignManager::getRouteData));
        // Shape-data queries are counted so that the tests can tell when the widget really
        // refreshed.
        ON_CALL(mock, getDiagramShapeData(_, _, _, _))
            .WillByDefault(Invoke([this](const QString &device, const QString &resource, const QString &type,
                                         bool routing) {
                ++shapeQueries;
                return state->getDiagramShapeData(device, resource, type, routing);
            }));
    }

    // Settings under the KvEditorDialog group are removed before and after each test, so saved
    // values do not carry over to the next test.
    void SetUp() override { KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog")); }
    void TearDown() override
    {
        // The widget is destroyed first, while the mock and the state it uses are still alive.
        widget.reset();
        KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
    }

    // The default map makes "analog" the default diagram through "^$" and maps "sar" to its own
    // diagram; each call replaces any earlier widget.
    KvAnalogInfoWidget &build(const KvDiagramResourceMap &map = diagramMap({{"^$", "analog"}, {"^sar$", "sar"}}))
    {
        widget = std::make_unique<KvAnalogInfoWidget>(map, &mock, kDevice);
        return *widget;
    }

    QGraphicsScene *scene() const { return widget->graphicsView()->scene(); }
    QString labelText(const char *id) const
    {
        auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(kvtest::diagramShapeItem(scene(), QLatin1String(id)));
        return text ? text->text() : QStringLiteral("<none>");
    }
    bool warningShown() const { return !widget->routingWarningBar()->isHidden(); }

    std::unique_ptr<kvtest::MemoryDesignManager> state = kvtest::analogManager();
    kvtest::DelegatingManager mock;
    std::unique_ptr<KvAnalogInfoWidget> widget;
    int shapeQueries = 0;
};

TEST_F(KvAnalogInfoWidgetTest, PaintsNothingBeforeTheFirstRefreshThenFitsAfterTheFirstPaint)
{
    // The diagram is fetched while the widget is built, for the default "analog" diagram with an
    // empty resource and the routing flag true.
    EXPECT_CALL(mock, getDiagramJSON(kDevice, QString(), QStringLiteral("analog"), true));
    build();
    // A new widget starts stale, with painting turned off until the first refresh.
    EXPECT_TRUE(widget->isStale());
    EXPECT_FALSE(widget->updatesEnabled());
    EXPECT_FALSE(widget->isEmpty(nullptr));
    EXPECT_FALSE(warningShown());
    EXPECT_EQ(widget->widget(), widget.get());
    EXPECT_EQ(widget->asObject(), widget.get());
    EXPECT_FALSE(widget->isReadOnly());
    EXPECT_TRUE(widget->currentLocationId().isEmpty());
    EXPECT_FALSE(widget->gotoLocation(QStringLiteral("sar[0]"), QString()));
    // Built with the lock annotations, before any refresh.
    QAbstractGraphicsShapeItem *body = kvtest::diagramShapeItem(scene(), QStringLiteral("sw1_body"));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->group()->toolTip().contains(QStringLiteral("Locked Enabled: Debug pin.")));
    EXPECT_TRUE(body->group()->flags().testFlag(QGraphicsItem::ItemIsSelectable));
    // No shape data is requested before refreshIfStale is called.
    EXPECT_EQ(shapeQueries, 0);

    widget->refreshIfStale(nullptr);
    EXPECT_FALSE(widget->isStale());
    EXPECT_TRUE(widget->updatesEnabled());
    EXPECT_EQ(shapeQueries, 1);
    const QTransform before = widget->graphicsView()->transform();
    widget->resize(900, 700);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    // The fit to the view runs from a zero-delay timer after the first paint, so pending timers
    // run before the transform is read.
    kvtest::runPendingZeroTimers();
    const QTransform fitted = widget->graphicsView()->transform();
    EXPECT_NE(fitted, before);
    // Later paints leave the zoom alone.
    widget->graphicsView()->resetTransform();
    widget->resize(600, 500);
    widget->repaint();
    kvtest::runPendingZeroTimers();
    // After a reset and another paint the transform stays the identity, which shows the fit
    // happened only once.
    EXPECT_EQ(widget->graphicsView()->transform(), QTransform());
}

TEST_F(KvAnalogInfoWidgetTest, RefreshesOnlyWhenStale)
{
    build();
    // A second refresh while the widget is fresh makes no query; only markStale makes the next
    // refresh fetch again.
    widget->refreshIfStale(nullptr);
    widget->refreshIfStale(nullptr);
    EXPECT_EQ(shapeQueries, 1);
    widget->markStale();
    EXPECT_TRUE(widget->isStale());
    widget->refreshIfStale(nullptr);
    EXPECT_EQ(shapeQueries, 2);
    EXPECT_FALSE(widget->isStale());
}

TEST_F(KvAnalogInfoWidgetTest, ShapeDataPresentOrAbsent)
{
    struct Case
    {
        const char *name;
        bool data;
        KvErrorInfo status;
        bool titleShown;
        QString label;
        bool warning;
    };
    // With shape data, its texts, hidden shapes and styles are applied, so the title is hidden and
    // the label reads "SW1 closed". With none, every shape is shown with its drawn text, and the
    // warning follows the route data's error.
    const std::vector<Case> cases = {
        {"shape data: texts, hidden shapes and styles applied", true, KvErrorInfo::success(), false,
         QStringLiteral("SW1 closed"), false},
        {"no shape data: every shape shown, texts as drawn, the warning from the routes", false,
         makeErrorInfo(QStringLiteral("Bus busy.")), true, QStringLiteral("SW1"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one state and the clearing is never undone, so the case with data must
        // come first.
        if (!c.data)
            state->shapeData.clear();
        state->routeData.error = c.status;
        build();
        widget->refreshIfStale(nullptr);
        EXPECT_TRUE(widget->updatesEnabled());
        EXPECT_EQ(kvtest::diagramShapeItem(scene(), QStringLiteral("title"))->isVisible(), c.titleShown);
        EXPECT_EQ(labelText("sw1_label"), c.label);
        EXPECT_EQ(warningShown(), c.warning);
    }
}

TEST_F(KvAnalogInfoWidgetTest, TheStatusIsAParseErrorOrTheRouteData)
{
    struct Case
    {
        const char *name;
        QByteArray diagram;
        QByteArray styles;
        KvErrorInfo routes;
        bool warning;
        bool empty;
    };
    // The warning shows when the diagram or the styles fail to parse, or when the route data has
    // an error. A parse failure, or the manager's empty "{}" and "[]" answer, leaves the panel
    // empty.
    const std::vector<Case> cases = {
        {"both parse, routes fine", kvtest::kAnalogDiagram, kvtest::kAnalogStyles, KvErrorInfo::success(), false,
         false},
        {"both parse, routes in error", kvtest::kAnalogDiagram, kvtest::kAnalogStyles,
         makeErrorInfo(QStringLiteral("no routes")), true, false},
        {"the diagram does not parse", "{\"shapes\":[", kvtest::kAnalogStyles, KvErrorInfo::success(), true, true},
        {"the styles do not parse", kvtest::kAnalogDiagram, "[{", KvErrorInfo::success(), true, true},
        {"the manager's empty answer", "{}", "[]", KvErrorInfo::success(), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // insert replaces the previous case's entries under the same name, and the widget is
        // rebuilt afterwards so that building reads them.
        state->diagrams.insert(QStringLiteral("analog"), c.diagram);
        state->diagramStyles.insert(QStringLiteral("analog"), c.styles);
        state->routeData.error = c.routes;
        build();
        // No refresh is made: the warning and emptiness are already decided while the widget is
        // built.
        EXPECT_EQ(warningShown(), c.warning);
        EXPECT_EQ(widget->isEmpty(nullptr), c.empty);
    }
}

TEST_F(KvAnalogInfoWidgetTest, WithoutADefaultDiagramTheWarningSaysSoAndNothingOpens)
{
    // Without a default diagram nothing is fetched, neither a diagram nor route data, even on
    // refresh.
    EXPECT_CALL(mock, getDiagramJSON(_, _, _, _)).Times(0);
    EXPECT_CALL(mock, getRouteData(_)).Times(0);
    build(diagramMap({{"^sar$", "sar"}}));
    EXPECT_TRUE(widget->isEmpty(nullptr));
    EXPECT_TRUE(warningShown());
    const QList<QLabel *> labels = widget->routingWarningBar()->findChildren<QLabel *>();
    // The bar holds two labels, and the second carries the message.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[1]->text(), QStringLiteral("This category names no default diagram."));
    // Here an empty list of titles means that no modal dialog opened.
    kvtest::ModalWatcher watcher;
    widget->refreshIfStale(nullptr);
    widget->routesAction()->trigger();
    EXPECT_TRUE(watcher.titles.isEmpty());
    EXPECT_EQ(shapeQueries, 0);
}

TEST_F(KvAnalogInfoWidgetTest, AManagerThatIsGoneShowsAndOpensNothing)
{
    auto gone = kvtest::analogManager();
    // The manager is destroyed after the widget is built from it; afterwards, triggering routes
    // and refreshing must open nothing, while painting stays enabled and the warning shows.
    widget = std::make_unique<KvAnalogInfoWidget>(diagramMap({{"^$", "analog"}}), gone.get(), kDevice);
    gone.reset();
    kvtest::ModalWatcher watcher;
    widget->routesAction()->trigger();
    widget->refreshIfStale(nullptr);
    EXPECT_TRUE(watcher.titles.isEmpty());
    EXPECT_TRUE(widget->updatesEnabled());
    EXPECT_TRUE(warningShown());

    // One that was never there: the panel is empty and its tab is dropped.
    widget = std::make_unique<KvAnalogInfoWidget>(diagramMap({{"^$", "analog"}}), nullptr, kDevice);
    EXPECT_TRUE(widget->isEmpty(nullptr));
    widget->routesAction()->trigger();
    EXPECT_TRUE(watcher.titles.isEmpty());
}

TEST_F(KvAnalogInfoWidgetTest, RoutesInOrderOpenTheEditorAtOnce)
{
    build();
    // Counts how often the widget passes on the editor's analogDataChanged.
    QSignalSpy relayed(widget.get(), &KvAnalogInfoWidget::analogDataChanged);
    QString title;
    Qt::WindowFlags flags;
    QWidget *parent = nullptr;
    QString diagram;
    // The single step handles the first modal dialog: it records the title, flags and parent,
    // emits the change signal as an edit would, and rejects the editor.
    kvtest::ModalScript script({[&](QDialog *dialog) {
        auto *editor = qobject_cast<KvEditorDialog *>(dialog);
        ASSERT_NE(editor, nullptr);
        title = editor->windowTitle();
        flags = editor->windowFlags();
        parent = editor->parentWidget();
        emit editor->analogDataChanged();
        editor->reject();
    }});
    widget->routesAction()->trigger();
    EXPECT_EQ(script.seen.size(), 1);
    EXPECT_EQ(title, QStringLiteral("Analog Route Editor"));
    // The system-menu hint is masked out before the comparison with the expected flag value.
    EXPECT_EQ(flags & ~Qt::WindowSystemMenuHint, Qt::WindowFlags(0x0A009003));
    EXPECT_EQ(parent, widget.get());
    EXPECT_EQ(relayed.count(), 1);
    // The editor ended with the opener.
    EXPECT_TRUE(widget->findChildren<KvEditorDialog *>().isEmpty());
}

TEST_F(KvAnalogInfoWidgetTest, RoutesInErrorAskFirstWithTheMessageAsText)
{
    // The message contains markup and an ampersand, so the plain-text check shows they reach the
    // box unchanged.
    const QString message = QStringLiteral("<b>Bus</b> & ADC busy.");
    state->routeData.error = makeErrorInfo(message);
    build();
    struct Case
    {
        const char *name;
        std::function<void(QMessageBox *)> answer;
        bool opens;
    };
    // No and closing the box both stop there; only Yes goes on to the editor.
    const std::vector<Case> cases = {
        {"No", [](QMessageBox *box) { box->button(QMessageBox::No)->click(); }, false},
        {"closed", [](QMessageBox *box) { box->close(); }, false},
        {"Yes", [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QString title;
        bool editorOpened = false;
        // The first step checks the question box (warning icon, Yes as the default button) and
        // gives the case's answer; the second step runs only if an editor follows, and rejects it.
        kvtest::ModalScript script({[&](QDialog *dialog) {
                                auto *box = qobject_cast<QMessageBox *>(dialog);
                                ASSERT_NE(box, nullptr);
                                text = box->text();
                                format = box->textFormat();
                                title = box->windowTitle();
                                EXPECT_EQ(box->icon(), QMessageBox::Warning);
                                EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Yes));
                                c.answer(box);
                            },
                            [&](QDialog *dialog) {
                                editorOpened = qobject_cast<KvEditorDialog *>(dialog) != nullptr;
                                dialog->reject();
                            }});
        widget->routesAction()->trigger();
        EXPECT_EQ(text, kQuestion.arg(message));
        EXPECT_EQ(format, Qt::PlainText);
        // The box takes its title from the application's display name.
        EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
        EXPECT_EQ(editorOpened, c.opens);
        // One dialog is seen when the answer stops at the box, two when the editor follows.
        EXPECT_EQ(script.seen.size(), c.opens ? 2 : 1);
    }
}

} // namespace
