// The route editor's nets over a mocked design-file manager: loading the routes, the net
// tree and its selection, and the lock changes sent as route updates.
#include "panels/kveditordialog.h"
#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"
#include "tests/common/kvtestcatalog.h"
#include "tests/panels/kvpanelstestsupport.h"
#include "tests/paramview/imagetestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvrouteupdate.h"
#include "toolkit/notices/kvlocation.h"

#include <QApplication>
#include <QGraphicsItemGroup>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using testing::_;
using testing::NiceMock;
using testing::Return;

namespace {

// Pin terminals P1.0 and P1.1, and a terminal below sar[0]. The diagram's ADC component takes
// sar[0] as its resource, so kAdcPlus falls under it.
const QString kP10 = QStringLiteral("port[1].pin[0]");
const QString kP11 = QStringLiteral("port[1].pin[1]");
const QString kAdcPlus = QStringLiteral("sar[0].vplus");

// Pads for P1.0 and P1.1, the ADC, five switches and two wires, each with one shape.
QByteArray editorDiagramJson()
{
    // Every shape takes the next x, 12 units after the last, so no two shapes overlap.
    QJsonArray shapes;
    QJsonArray components;
    QJsonArray wires;
    int x = 0;
    const auto shape = [&](const QString &id, const char *type) {
        QJsonObject s{{QStringLiteral("id"), id}, {QStringLiteral("shapeType"), QLatin1String(type)}};
        if (QLatin1String(type) == QLatin1String("polyline")) {
            const QJsonObject from{{QStringLiteral("x"), x}, {QStringLiteral("y"), 0}};
            const QJsonObject to{{QStringLiteral("x"), x + 8}, {QStringLiteral("y"), 0}};
            s.insert(QStringLiteral("points"), QJsonArray{from, to});
        } else {
            s.insert(QStringLiteral("x"), x);
            s.insert(QStringLiteral("y"), 10);
            s.insert(QStringLiteral("width"), 8);
            s.insert(QStringLiteral("height"), 8);
        }
        x += 12;
        shapes.append(s);
    };
    // Each component has one ellipse body named id_body and one resource. Only switches get
    // componentType switch.
    const auto component = [&](const QString &id, const QString &resource, bool isSwitch) {
        const QString body = id + QStringLiteral("_body");
        shape(body, "ellipse");
        QJsonObject c{{QStringLiteral("id"), id},
                      {QStringLiteral("shapeID"), QJsonArray{body}},
                      {QStringLiteral("resource"), QJsonArray{resource}}};
        if (isSwitch)
            c.insert(QStringLiteral("componentType"), QStringLiteral("switch"));
        components.append(c);
    };
    component(QStringLiteral("P10"), kP10, false);
    component(QStringLiteral("P11"), kP11, false);
    component(QStringLiteral("ADC"), QStringLiteral("sar[0]"), false);
    // Each switch takes its own id as its resource, so routes name switches by id. SW12 starts
    // with SW1, which the whole-name test relies on.
    for (const char *sw : {"SW1", "SW12", "SW2", "SW3", "SWR"})
        component(QLatin1String(sw), QLatin1String(sw), true);
    // Each wire has one polyline shape, an effectiveName equal to its id, and no resource.
    for (const char *wire : {"bus_a", "bus_b"}) {
        const QString name = QLatin1String(wire);
        const QString line = name + QStringLiteral("_line");
        shape(line, "polyline");
        wires.append(QJsonObject{{QStringLiteral("id"), name},
                                 {QStringLiteral("shapeID"), QJsonArray{line}},
                                 {QStringLiteral("effectiveName"), name}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("shapes"), shapes},
                                     {QStringLiteral("components"), components},
                                     {QStringLiteral("wires"), wires}})
        .toJson(QJsonDocument::Compact);
}

std::vector<std::string> utf8(const QStringList &texts)
{
    std::vector<std::string> out;
    for (const QString &text : texts)
        out.push_back(text.toStdString());
    return out;
}

// Terminals are stored as UTF-8 strings. The display name is "Route " followed by the id, and that
// is the text the tree shows for the net.
KvRouteInfo makeRoute(const char *id, const QStringList &terminals, const QStringList &lockedSwitches = {},
                      const QStringList &unlockedSwitches = {}, const QStringList &wires = {})
{
    KvRouteInfo route;
    route.id = id;
    route.displayName = std::string("Route ") + id;
    route.terminals = utf8(terminals);
    route.locked.switches = lockedSwitches;
    route.unlocked.switches = unlockedSwitches;
    route.unlocked.wires = wires;
    return route;
}

// A reserved route holds SWR as an unlocked switch, and its reason is what the net and its items
// show as their tooltip.
KvRouteInfo reservedRoute(const char *id, const QStringList &terminals, const char *reason)
{
    KvRouteInfo route = makeRoute(id, terminals, {}, {QStringLiteral("SWR")});
    route.reserved = true;
    route.reservedReason = reason;
    return route;
}

// One route update as the manager received it.
struct SentUpdate
{
    QString route;
    QStringList switches;
    QStringList wires;
    bool reportErrors = false;

    bool operator==(const SentUpdate &o) const
    {
        return route == o.route && switches == o.switches && wires == o.wires && reportErrors == o.reportErrors;
    }
};

// gtest finds this overload by argument-dependent lookup and uses it to print a SentUpdate in
// failure messages.
void PrintTo(const SentUpdate &u, std::ostream *os)
{
    *os << u.route.toStdString() << " [" << u.switches.join(QLatin1Char(',')).toStdString() << "] wires ["
        << u.wires.join(QLatin1Char(',')).toStdString() << "] report " << u.reportErrors;
}

// The nets' internal names, in the order the list gives them.
QStringList names(const QList<KvEditorNetPtr> &nets)
{
    QStringList list;
    for (const KvEditorNetPtr &net : nets)
        list.append(net->name);
    return list;
}

// Every manager call the dialog makes is answered from this fixture's fields through lambdas that
// capture this. A test sets diagram, routeData, device or updateOk, and the next call sees the new
// value.
class RouteEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog"));
        ON_CALL(manager, device(_)).WillByDefault([this](const QString &) { return device; });
        ON_CALL(manager, deviceCatalog()).WillByDefault(Return(&catalog));
        ON_CALL(manager, hasPersonalityTemplates(_, _)).WillByDefault(Return(true));
        // Port 1 holds the two pin locations, and sar[0] stands beside it. These are the locations
        // that terminal labels are built from.
        ON_CALL(manager, getAvailableLocations(_)).WillByDefault([](const QString &) {
            using kvtest::record;
            return std::vector<KvLocationInfo>{
                record(QStringLiteral("port[1]"), QStringLiteral("Port 1"), QStringLiteral("Pins/Port 1"), 0, 0, {}, 0,
                       {record(kP10, QStringLiteral("P1.0"), QStringLiteral("Pins/Port 1/P1.0")),
                        record(kP11, QStringLiteral("P1.1"), QStringLiteral("Pins/Port 1/P1.1"))}),
                record(QStringLiteral("sar[0]"), QStringLiteral("ADC 0"), QStringLiteral("Analog/ADC 0"))};
        });
        // The diagram text is read again on each call, and the style list is empty.
        ON_CALL(manager, getDiagramJSON(_, _, _, _)).WillByDefault([this](auto &&...) {
            return KvDiagramJson{diagram, QByteArrayLiteral("[]")};
        });
        // shapeData starts null and no test in this suite sets it.
        ON_CALL(manager, getDiagramShapeData(_, _, _, _)).WillByDefault([this](auto &&...) { return shapeData; });
        ON_CALL(manager, getRouteData(_)).WillByDefault([this](const QString &) { return routeData; });
        // Appends each update's route id, locked switches, locked wires and report flag to sent,
        // then answers updateOk. The editor is expected to pass no location.
        ON_CALL(manager, updateRoute(_, _, _, _))
            .WillByDefault([this](const QString &, const std::unique_ptr<KvLocation> &location,
                                  const KvRouteUpdate &update, bool report) {
                EXPECT_EQ(location, nullptr);
                sent.append({update.routeElementId(), update.locked().switches, update.locked().wires, report});
                return updateOk;
            });
    }

    void TearDown() override { KvAppSettings::nativeStore()->remove(QStringLiteral("KvEditorDialog")); }

    // The dialog gets routeData.error as its status, the same error the route data carries. The
    // spy counts analogDataChanged from the moment the dialog is built.
    std::unique_ptr<KvEditorDialog> open()
    {
        auto dialog = std::make_unique<KvEditorDialog>(&manager, QStringLiteral("dev0"), routeData.error,
                                                       QStringLiteral("analog"));
        changes = std::make_unique<QSignalSpy>(dialog.get(), &KvEditorDialog::analogDataChanged);
        return dialog;
    }

    static QStringList loadedIds(const KvEditorDialog &dialog)
    {
        QStringList ids;
        for (const KvRouteInfo &route : dialog.loadedRoutes())
            ids.append(QString::fromStdString(route.id));
        return ids;
    }

    // Net items hold the net's name in Qt::UserRole of column 0. The search is linear and returns
    // null when no item matches.
    static QTreeWidgetItem *netItem(const KvEditorDialog &dialog, const QString &name)
    {
        for (int i = 0; i < dialog.tree()->topLevelItemCount(); ++i) {
            if (dialog.tree()->topLevelItem(i)->data(0, Qt::UserRole).toString() == name)
                return dialog.tree()->topLevelItem(i);
        }
        return nullptr;
    }

    // Returns null when the net or the member is missing.
    static QTreeWidgetItem *memberItem(const KvEditorDialog &dialog, const QString &net, const QString &member)
    {
        QTreeWidgetItem *parent = netItem(dialog, net);
        for (int i = 0; parent && i < parent->childCount(); ++i) {
            if (parent->child(i)->data(0, Qt::UserRole).toString() == member)
                return parent->child(i);
        }
        return nullptr;
    }

    static QStringList childNames(const QTreeWidgetItem *item)
    {
        QStringList list;
        for (int i = 0; item && i < item->childCount(); ++i)
            list.append(item->child(i)->data(0, Qt::UserRole).toString());
        return list;
    }

    // The diagram group standing for the name.
    static QGraphicsItemGroup *group(const KvEditorDialog &dialog, const QString &name)
    {
        for (QGraphicsItemGroup *g : dialog.diagram()->groups()) {
            const QVariant data = g->data(Qt::UserRole);
            const QString id =
                data.userType() == QMetaType::QStringList ? data.toStringList().value(0) : data.toString();
            if (id == name)
                return g;
        }
        return nullptr;
    }

    // A click on the diagram: the group alone selected, selectable or not.
    static void click(const KvEditorDialog &dialog, const QString &name)
    {
        QGraphicsItemGroup *g = group(dialog, name);
        ASSERT_NE(g, nullptr) << name.toStdString();
        // setSelected does nothing on an item that is not selectable, so the flag is set first.
        g->setFlag(QGraphicsItem::ItemIsSelectable, true);
        g->setSelected(true);
    }

    static void filter(const KvEditorDialog &dialog, const QString &text)
    {
        // Types into the line edit of the first KvFilterBox found among the dialog's children.
        auto *box = dialog.findChild<KvFilterBox *>();
        ASSERT_NE(box, nullptr);
        box->lineEdit()->setText(text);
    }

    // NiceMock lets calls without an expectation pass silently and answers them through the
    // ON_CALL defaults above.
    NiceMock<kvtest::MockDesignFileManager> manager;
    kvtest::TestDeviceCatalog catalog;
    KvDeviceInfo device{QStringLiteral("VM0S32-QFN32"), QStringLiteral("dev0"), QStringLiteral("VM0S32-QFN32"),
                        QStringLiteral("MCU")};
    QByteArray diagram = editorDiagramJson();
    std::shared_ptr<KvDiagramShapeData> shapeData;
    KvRouteData routeData;
    bool updateOk = true;
    QList<SentUpdate> sent;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(RouteEditorTest, RoutesAreListedByTheirTerminals)
{
    struct Case
    {
        const char *name;
        QStringList terminals;
        bool reserved;
        bool listed;
    };
    // A route is listed only when it has at least two terminals that are diagram components, or
    // when it is reserved. A switch, a wire or an unknown name among its terminals keeps it out
    // even when it is reserved.
    const Case cases[] = {
        {"two components", {kP10, kAdcPlus}, false, true},
        {"one component", {kP10}, false, false},
        {"one component, reserved", {kP10}, true, true},
        {"no terminal, reserved", {}, true, true},
        {"a switch", {kP10, QStringLiteral("SW1")}, false, false},
        {"a wire", {kP10, QStringLiteral("bus_a")}, false, false},
        {"unknown to the diagram", {kP10, QStringLiteral("nowhere")}, false, false},
        {"a switch, reserved", {QStringLiteral("SW1")}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KvRouteInfo route = makeRoute("r", c.terminals);
        route.reserved = c.reserved;
        routeData.routes = {route};
        const auto dialog = open();
        EXPECT_EQ(loadedIds(*dialog), c.listed ? QStringList{QStringLiteral("r")} : QStringList());
        EXPECT_EQ(dialog->nets()->contains(QStringLiteral("r")), c.listed);
        EXPECT_EQ(dialog->tree()->topLevelItemCount(), c.listed ? 1 : 0);
    }
}

TEST_F(RouteEditorTest, RoutesAreTakenInByteOrderOfTheirIds)
{
    // One id starts with the byte 0xC3. Routes are taken in byte order of their ids, so uppercase
    // Z comes before the lowercase ids, and the id starting with 0xC3 comes after all the ASCII
    // ones.
    for (const char *id : {"b", "\xc3\xa9", "ab", "a", "Z"})
        routeData.routes.push_back(makeRoute(id, {kP10, kAdcPlus}));
    const auto dialog = open();
    const QStringList order{QStringLiteral("Z"), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("b"),
                            QString::fromUtf8("\xc3\xa9")};
    EXPECT_EQ(loadedIds(*dialog), order);
    QStringList items;
    for (int i = 0; i < dialog->tree()->topLevelItemCount(); ++i)
        items.append(dialog->tree()->topLevelItem(i)->data(0, Qt::UserRole).toString());
    EXPECT_EQ(items, order);
}

TEST_F(RouteEditorTest, LockStatesFollowTheLockedSwitchesAndASharedSwitchIsLockedByEither)
{
    const QString sw1 = QStringLiteral("SW1"), sw2 = QStringLiteral("SW2"), sw3 = QStringLiteral("SW3");
    // SW2 is locked in "some" and unlocked in "none", while SW3 is unlocked in both.
    routeData.routes = {makeRoute("all", {kP10, kAdcPlus}, {sw1}, {}, {QStringLiteral("bus_a")}),
                        makeRoute("some", {kP11, kAdcPlus}, {sw2}, {sw3}),
                        makeRoute("none", {kP11, kAdcPlus}, {}, {sw2, sw3})};
    const auto dialog = open();
    struct Net
    {
        const char *name;
        int lockState;
        QStringList checkedSwitches;
        QStringList openSwitches;
    };
    // A net whose switches are all locked gets Checked, one with some locked gets
    // PartiallyChecked, and one with none locked gets Unchecked. The tree's column 1 shows the
    // same state, and net items stay checkable.
    const Net nets[] = {
        {"all", Qt::Checked, {sw1}, {}},
        {"some", Qt::PartiallyChecked, {sw2}, {sw3}},
        {"none", Qt::Unchecked, {}, {sw2, sw3}},
    };
    for (const Net &n : nets) {
        SCOPED_TRACE(n.name);
        const QString name = QLatin1String(n.name);
        EXPECT_EQ(dialog->nets()->value(name)->lockState, n.lockState);
        ASSERT_NE(netItem(*dialog, name), nullptr);
        EXPECT_EQ(netItem(*dialog, name)->data(1, Qt::CheckStateRole).toInt(), n.lockState);
        for (const QString &sw : n.checkedSwitches)
            EXPECT_EQ(memberItem(*dialog, name, sw)->checkState(1), Qt::Checked) << sw.toStdString();
        for (const QString &sw : n.openSwitches)
            EXPECT_EQ(memberItem(*dialog, name, sw)->checkState(1), Qt::Unchecked) << sw.toStdString();
        EXPECT_TRUE(netItem(*dialog, name)->flags().testFlag(Qt::ItemIsUserCheckable));
    }
    KvEditorElementMap &elements = *dialog->elements();
    // A switch element is locked as soon as any one route locks it.
    EXPECT_TRUE(elements.element(sw1)->locked);
    EXPECT_TRUE(elements.element(sw2)->locked);
    EXPECT_FALSE(elements.element(sw3)->locked);
    // inRoute is 1 even for SW2 and SW3, which sit in two routes, and for sar[0], which sits in
    // three. It marks that an element is in a route, not how many routes it is in.
    for (const QString &used : {sw1, sw2, sw3, QStringLiteral("bus_a"), kP10, QStringLiteral("sar[0]")})
        EXPECT_EQ(elements.element(used)->inRoute, 1) << used.toStdString();
    EXPECT_EQ(elements.element(QStringLiteral("SW12"))->inRoute, 0);
    EXPECT_EQ(elements.element(QStringLiteral("bus_b"))->inRoute, 0);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(RouteEditorTest, AReloadTakesEveryMemberOfTheRouteAfresh)
{
    const QString sw1 = QStringLiteral("SW1"), sw2 = QStringLiteral("SW2"), sw3 = QStringLiteral("SW3");
    const QString busA = QStringLiteral("bus_a");
    const QStringList ends{kP10, kAdcPlus};
    // Name, locked, hidden (wires), in key order; none is selected after the reload.
    using Member = std::tuple<QString, bool, bool>;
    struct Case
    {
        const char *name;
        KvRouteInfo before;
        KvRouteInfo after;
        std::vector<Member> members;
    };
    // In the last case SW1 is listed as both open and locked. The lock wins and the member appears
    // once.
    const Case cases[] = {
        {"the lock moves to the other switch",
         makeRoute("a", ends, {sw1}, {sw2}),
         makeRoute("a", ends, {sw2}, {sw1}),
         {{sw1, false, false}, {sw2, true, false}, {kP10, false, false}, {kAdcPlus, false, false}}},
        {"a switch and a wire join",
         makeRoute("a", ends, {}, {sw1}),
         makeRoute("a", ends, {sw3}, {sw1}, {busA}),
         {{sw1, false, false}, {sw3, true, false}, {busA, false, true}, {kP10, false, false}, {kAdcPlus, false, false}}},
        {"a switch leaves",
         makeRoute("a", ends, {sw1}, {sw2}),
         makeRoute("a", ends, {}, {sw2}),
         {{sw2, false, false}, {kP10, false, false}, {kAdcPlus, false, false}}},
        {"a switch listed open and locked keeps the lock",
         makeRoute("a", ends, {}, {sw1}),
         makeRoute("a", ends, {sw1}, {sw1}),
         {{sw1, true, false}, {kP10, false, false}, {kAdcPlus, false, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        routeData.routes = {c.before};
        const auto dialog = open();
        // A member picked in the tree is selected until the reload.
        const QString picked = QString::fromStdString(c.before.terminals.front());
        ASSERT_NE(memberItem(*dialog, QStringLiteral("a"), picked), nullptr);
        memberItem(*dialog, QStringLiteral("a"), picked)->setSelected(true);
        ASSERT_TRUE(dialog->nets()->value(QStringLiteral("a"))->members.at(picked)->selected);

        routeData.routes = {c.after};
        dialog->reloadRoutes(true);
        std::vector<Member> members;
        // Members come in byte order of their keys: the uppercase SW names first, then bus_a, then
        // the port and sar terminals. Each key equals the member's name.
        for (const auto &[key, member] : dialog->nets()->value(QStringLiteral("a"))->members) {
            EXPECT_EQ(key, member->name);
            EXPECT_FALSE(member->selected) << key.toStdString();
            members.emplace_back(member->name, member->locked, member->hidden);
        }
        EXPECT_EQ(members, c.members);
        for (const auto &[name, locked, hidden] : c.members) {
            // Only switches have a lock box in column 1. Terminals and the hidden wire are
            // skipped.
            if (!name.startsWith(QStringLiteral("SW")))
                continue;
            ASSERT_NE(memberItem(*dialog, QStringLiteral("a"), name), nullptr) << name.toStdString();
            EXPECT_EQ(memberItem(*dialog, QStringLiteral("a"), name)->checkState(1),
                      locked ? Qt::Checked : Qt::Unchecked)
                << name.toStdString();
        }
    }
}

TEST_F(RouteEditorTest, SwitchNamesMatchWholeNamesOnly)
{
    // SW1 is a prefix of SW12. Locking SW12 must not lock SW1, and netsWithMember for SW1 must not
    // find "long".
    routeData.routes = {makeRoute("long", {kP10, kAdcPlus}, {QStringLiteral("SW12")}),
                        makeRoute("short", {kP11, kAdcPlus}, {}, {QStringLiteral("SW1")})};
    const auto dialog = open();
    EXPECT_FALSE(dialog->elements()->element(QStringLiteral("SW1"))->locked);
    EXPECT_TRUE(dialog->elements()->element(QStringLiteral("SW12"))->locked);
    EXPECT_EQ(names(dialog->nets()->netsWithMember(QStringLiteral("SW1"))), QStringList{QStringLiteral("short")});
    // A terminal below a component is found by the component's name.
    EXPECT_EQ(names(dialog->nets()->netsWithMember(QStringLiteral("sar[0]"))),
              (QStringList{QStringLiteral("long"), QStringLiteral("short")}));

    // Clicking SW1 in the diagram makes only "short" current and leaves SW12 unhighlighted.
    click(*dialog, QStringLiteral("SW1"));
    EXPECT_EQ(names(dialog->nets()->currentNets()), QStringList{QStringLiteral("short")});
    EXPECT_EQ(dialog->currentNet(), QStringLiteral("short"));
    EXPECT_FALSE(dialog->elements()->element(QStringLiteral("SW12"))->inSelectedNet);
}

TEST_F(RouteEditorTest, ARouteWithANameOverTheBoundIsLeftOutWithALogLine)
{
    // An id, terminal, switch or wire exactly kMaxRouteNameLength long is accepted. One character
    // more anywhere leaves the whole route out and logs one "left out" line.
    const QString longest(kMaxRouteNameLength, QLatin1Char('S'));
    const QString tooLong = longest + QLatin1Char('1');
    struct Case
    {
        const char *name;
        KvRouteInfo route;
        bool listed;
    };
    KvRouteInfo longId = makeRoute("", {kP10, kAdcPlus});
    longId.id = tooLong.toStdString();
    KvRouteInfo longTerminal = makeRoute("r", {kP10, kAdcPlus});
    longTerminal.terminals.push_back(tooLong.toStdString());
    KvRouteInfo longWire = makeRoute("r", {kP10, kAdcPlus});
    longWire.locked.wires = {tooLong};
    const Case cases[] = {
        {"a locked switch at the bound", makeRoute("r", {kP10, kAdcPlus}, {longest}), true},
        {"a locked switch over it", makeRoute("r", {kP10, kAdcPlus}, {tooLong, QStringLiteral("SW1")}), false},
        {"an unlocked switch over it", makeRoute("r", {kP10, kAdcPlus}, {}, {tooLong}), false},
        {"a wire over it", longWire, false},
        {"a terminal over it", longTerminal, false},
        {"the id over it", longId, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The route "ok" must still load beside the refused one, and its lock on SW1 must hold.
        routeData.routes = {c.route, makeRoute("ok", {kP11, kAdcPlus}, {QStringLiteral("SW1")})};
        // Collects log lines of the LOCAL category while this loop pass runs, including those
        // written while the dialog is built.
        paramviewtest::CategoryLogCapture log("LOCAL");
        const auto dialog = open();
        EXPECT_EQ(dialog->nets()->size(), c.listed ? 2 : 1);
        EXPECT_TRUE(dialog->nets()->contains(QStringLiteral("ok")));
        EXPECT_TRUE(dialog->elements()->element(QStringLiteral("SW1"))->locked);
        const QStringList refusals = log.lines().filter(QStringLiteral("left out"));
        EXPECT_EQ(refusals.size(), c.listed ? 0 : 1) << log.text().toStdString();
    }
}

TEST_F(RouteEditorTest, ANetKeepsItsFirstNameAndTheReasonItWasReservedFor)
{
    routeData.routes = {reservedRoute("ref", {QStringLiteral("sar[0].vref")}, "Held by the reference.")};
    const auto dialog = open();
    const KvEditorNetPtr net = dialog->nets()->value(QStringLiteral("ref"));
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(net->reserved);
    EXPECT_EQ(net->toolTip, QStringLiteral("Held by the reference."));
    QTreeWidgetItem *item = netItem(*dialog, QStringLiteral("ref"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(item->toolTip(0), QStringLiteral("Held by the reference."));
    QTreeWidgetItem *sw = memberItem(*dialog, QStringLiteral("ref"), QStringLiteral("SWR"));
    ASSERT_NE(sw, nullptr);
    EXPECT_FALSE(sw->flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(sw->toolTip(0), QStringLiteral("Held by the reference."));

    // The reload drops the reserved flag. The tooltip and the display name stay as they were first
    // loaded, even though the new route data is named Renamed.
    KvRouteInfo freed = makeRoute("ref", {kP10, kAdcPlus}, {}, {QStringLiteral("SW2")});
    freed.displayName = "Renamed";
    routeData.routes = {freed};
    dialog->reloadRoutes(true);
    EXPECT_FALSE(net->reserved);
    EXPECT_EQ(net->toolTip, QStringLiteral("Held by the reference."));
    EXPECT_EQ(net->displayName, QStringLiteral("Route ref"));
    EXPECT_EQ(netItem(*dialog, QStringLiteral("ref"))->text(0), QStringLiteral("Route ref"));

    // A net whose route is gone keeps its item and its last members.
    routeData.routes.clear();
    dialog->reloadRoutes(true);
    // The item keeps the members of the previous load, terminals first and then the switch.
    EXPECT_EQ(childNames(netItem(*dialog, QStringLiteral("ref"))),
              (QStringList{kP10, QStringLiteral("sar[0].vplus"), QStringLiteral("SW2")}));
}

TEST_F(RouteEditorTest, AReservedReasonThatReadsAsMarkupShowsAsWritten)
{
    struct Case
    {
        const char *reason;
        bool convertedForShow;
    };
    // The first three reasons contain markup characters and must be changed before they are shown.
    // The plain reason must pass through unchanged.
    const Case cases[] = {
        {"<b>x</b>", true},
        {"Held by <i>sar[0]</i> & the reference.", true},
        {"Held: a < b & c > d.", true},
        {"Held by the reference.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        routeData.routes = {reservedRoute("ref", {QStringLiteral("sar[0].vref")}, c.reason)};
        const auto dialog = open();
        QTreeWidgetItem *item = netItem(*dialog, QStringLiteral("ref"));
        QTreeWidgetItem *sw = memberItem(*dialog, QStringLiteral("ref"), QStringLiteral("SWR"));
        ASSERT_NE(item, nullptr);
        ASSERT_NE(sw, nullptr);
        for (const QTreeWidgetItem *shown : {item, sw}) {
            const QString tip = shown->toolTip(0);
            EXPECT_EQ(tip != QLatin1String(c.reason), c.convertedForShow) << tip.toStdString();
            // What the tooltip shows reads as the reason, tags and all.
            QTextDocument shownText;
            // Qt treats a tooltip as rich text by this same test, so rendering the tip this way
            // must give back the reason character for character.
            if (Qt::mightBeRichText(tip))
                shownText.setHtml(tip);
            else
                shownText.setPlainText(tip);
            EXPECT_EQ(shownText.toPlainText(), QLatin1String(c.reason)) << tip.toStdString();
        }
    }
}

TEST_F(RouteEditorTest, TerminalsAreLabelledByTheirLocationsWhenTheCatalogKnowsTheDevice)
{
    struct Case
    {
        const char *name;
        QString mpn;
        QStringList labels; // of port[1].pin[0] and sar[0].vplus
    };
    // A part number the catalog knows gives location-based labels for both terminals. An unknown
    // part number leaves the raw names.
    const Case cases[] = {
        {"in the catalog", QStringLiteral("VM0S32-QFN32"), {QStringLiteral("P1.0 pin"), QStringLiteral("ADC 0 vplus")}},
        {"not in the catalog", QStringLiteral("UNKNOWN-1"), {kP10, kAdcPlus}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The device(_) default returns this field, so the next dialog sees the new part number.
        device = KvDeviceInfo(c.mpn, QStringLiteral("dev0"), c.mpn, QStringLiteral("MCU"));
        routeData.routes = {makeRoute("r", {kP10, kAdcPlus})};
        const auto dialog = open();
        ASSERT_EQ(loadedIds(*dialog), QStringList{QStringLiteral("r")});
        EXPECT_EQ(memberItem(*dialog, QStringLiteral("r"), kP10)->text(0), c.labels[0]);
        EXPECT_EQ(memberItem(*dialog, QStringLiteral("r"), kAdcPlus)->text(0), c.labels[1]);
    }
    // A name of dots and brackets alone is taken as it is when it has no location.
    const auto dialog = open();
    EXPECT_EQ(dialog->terminalDisplayName(QStringLiteral(".[.")), QStringLiteral(".[."));
}

TEST_F(RouteEditorTest, AnUnreadableDiagramIsReportedAndTheEditorOpensEmpty)
{
    // Cut-off JSON, so the diagram cannot be parsed.
    diagram = QByteArrayLiteral("{\"shapes\": [");
    routeData.routes = {makeRoute("r", {kP10, kAdcPlus}, {QStringLiteral("SW1")})};
    QString text;
    QObject context;
    // The context object binds the timer to this scope. The lambda answers the critical box that
    // appears while open() builds the dialog.
    QTimer::singleShot(0, &context, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->accept();
    });
    const auto dialog = open();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to load analog editor diagram. "))) << text.toStdString();
    // Some detail must follow the fixed prefix.
    EXPECT_GT(text.size(), QStringLiteral("Failed to load analog editor diagram. ").size());
    // An unreadable diagram also keeps every route out, even one with valid terminals.
    EXPECT_TRUE(dialog->diagram()->groups().isEmpty());
    EXPECT_TRUE(loadedIds(*dialog).isEmpty());
    EXPECT_EQ(dialog->tree()->topLevelItemCount(), 0);
    // Still usable.
    dialog->reloadRoutes(true);
    dialog->zoomToFit()->trigger();
}

TEST_F(RouteEditorTest, TheTreeListsTerminalsThenSwitchesEachSortedAndNoWires)
{
    // Terminals are given out of order and the switches are split between locked and unlocked. The
    // tree sorts the terminals, then the switches, and the wire bus_a gets no item.
    routeData.routes = {makeRoute("r", {kAdcPlus, kP10}, {QStringLiteral("SW2")}, {QStringLiteral("SW1")},
                                  {QStringLiteral("bus_a")})};
    const auto dialog = open();
    QTreeWidgetItem *item = netItem(*dialog, QStringLiteral("r"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(childNames(item), (QStringList{kP10, kAdcPlus, QStringLiteral("SW1"), QStringLiteral("SW2")}));
    EXPECT_EQ(item->text(0), QStringLiteral("Route r"));
    EXPECT_TRUE(item->isExpanded());
    // Terminals have no box; switches one the user can change.
    EXPECT_FALSE(item->child(0)->data(1, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(item->child(0)->icon(0).isNull());
    EXPECT_TRUE(item->child(2)->flags().testFlag(Qt::ItemIsUserCheckable));
}

TEST_F(RouteEditorTest, TheFilterMatchesNamesInAnyLetterCase)
{
    routeData.routes = {makeRoute("a", {kP10, kAdcPlus}, {QStringLiteral("SW1")}),
                        makeRoute("b", {kP11, kAdcPlus}, {QStringLiteral("SW2")})};
    routeData.routes[0].displayName = "Sensor input";
    const auto dialog = open();
    QTreeWidgetItem *a = netItem(*dialog, QStringLiteral("a"));
    QTreeWidgetItem *b = netItem(*dialog, QStringLiteral("b"));
    struct Case
    {
        const char *text;
        bool aShown, aExpanded, bShown;
        QStringList shownMembersOfA;
    };
    // Matching a net's display name shows that net collapsed with no visible members. Matching a
    // member shows the net expanded with only that member. The match ignores letter case.
    const Case cases[] = {
        {"", true, true, true, {kP10, kAdcPlus, QStringLiteral("SW1")}},
        {"SENSOR", true, false, false, {}},
        {"sw1", true, true, false, {QStringLiteral("SW1")}},
        {"nothing", false, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        filter(*dialog, QLatin1String(c.text));
        EXPECT_EQ(!a->isHidden(), c.aShown);
        EXPECT_EQ(a->isExpanded(), c.aExpanded);
        EXPECT_EQ(!b->isHidden(), c.bShown);
        QStringList shown;
        for (int i = 0; i < a->childCount(); ++i) {
            if (!a->child(i)->isHidden())
                shown.append(a->child(i)->data(0, Qt::UserRole).toString());
        }
        EXPECT_EQ(shown, c.shownMembersOfA);
    }
}

TEST_F(RouteEditorTest, WhileARouteIsEditedOnlyItsNetIsShown)
{
    routeData.routes = {makeRoute("a", {kP10, kAdcPlus}, {QStringLiteral("SW1")}),
                        makeRoute("b", {kP11, kAdcPlus}, {QStringLiteral("SW2")})};
    const auto dialog = open();
    // Selecting the net item makes that net current, which Edit Route needs before it can enter
    // editing.
    netItem(*dialog, QStringLiteral("a"))->setSelected(true);
    EXPECT_EQ(dialog->currentNet(), QStringLiteral("a"));
    dialog->editRoute()->trigger();
    ASSERT_EQ(dialog->editorMode(), KvEditorDialog::EditingRoute);
    EXPECT_FALSE(netItem(*dialog, QStringLiteral("a"))->isHidden());
    EXPECT_TRUE(netItem(*dialog, QStringLiteral("b"))->isHidden());
    // The filter visits the edited net only.
    filter(*dialog, QStringLiteral("Route"));
    EXPECT_FALSE(netItem(*dialog, QStringLiteral("a"))->isHidden());
    EXPECT_TRUE(netItem(*dialog, QStringLiteral("b"))->isHidden());
    // Tree selection changes are ignored while editing.
    netItem(*dialog, QStringLiteral("b"))->setSelected(true);
    EXPECT_EQ(dialog->currentNet(), QStringLiteral("a"));
}

TEST_F(RouteEditorTest, TheCurrentItemComesBackAfterAReload)
{
    routeData.routes = {makeRoute("a", {kP10, kAdcPlus}, {QStringLiteral("SW1")}),
                        makeRoute("b", {kP11, kAdcPlus}, {QStringLiteral("SW2")})};
    auto dialog = open();
    // SW2 under net b is made current in column 1. A reload builds new items, and the current item
    // is put back on the new item with the same name, the same parent net and the same column.
    dialog->tree()->setCurrentItem(memberItem(*dialog, QStringLiteral("b"), QStringLiteral("SW2")), 1);
    const QTreeWidgetItem *before = dialog->tree()->currentItem();
    dialog->reloadRoutes(true);
    const QTreeWidgetItem *after = dialog->tree()->currentItem();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->data(0, Qt::UserRole).toString(), QStringLiteral("SW2"));
    EXPECT_EQ(after->parent(), netItem(*dialog, QStringLiteral("b")));
    EXPECT_EQ(dialog->tree()->currentColumn(), 1);
    // The old children go after the tree has let go of them, or with the dialog.
    EXPECT_GT(dialog->pendingTreeItems(), 0);
    // Old items are deleted later from the event loop, so the count drops to zero once that loop
    // has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->pendingTreeItems() == 0; }, 2000));
    dialog->reloadRoutes(true);
    EXPECT_GT(dialog->pendingTreeItems(), 0);
    // The spy is dropped before the dialog. The wait then lets any queued deletion run after the
    // dialog is gone.
    changes.reset();
    dialog.reset();
    QTest::qWait(80);
}

TEST_F(RouteEditorTest, TreeAndDiagramSelectionFollowEachOtherWithoutEcho)
{
    // SW2 is unlocked in a and locked in b. r is reserved and has no terminals.
    routeData.routes = {makeRoute("a", {kP10, kAdcPlus}, {QStringLiteral("SW1")}, {QStringLiteral("SW2")}),
                        makeRoute("b", {kP11, kAdcPlus}, {QStringLiteral("SW2")}),
                        reservedRoute("r", {}, "Held.")};
    const auto dialog = open();
    // A switch of two routes: both nets current and shown, none edited.
    click(*dialog, QStringLiteral("SW2"));
    EXPECT_EQ(names(dialog->nets()->currentNets()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(dialog->currentNet().isEmpty());
    EXPECT_TRUE(netItem(*dialog, QStringLiteral("a"))->isSelected());
    EXPECT_TRUE(netItem(*dialog, QStringLiteral("b"))->isSelected());
    EXPECT_TRUE(dialog->editRoute()->isVisible());
    // After the net selection has been applied, no diagram item stays selected in the scene.
    EXPECT_TRUE(dialog->view()->editorScene()->selectedItems().isEmpty());

    // A switch item picked in the tree: only that switch is highlighted.
    dialog->tree()->clearSelection();
    memberItem(*dialog, QStringLiteral("a"), QStringLiteral("SW1"))->setSelected(true);
    EXPECT_TRUE(dialog->nets()->value(QStringLiteral("a"))->members.at(QStringLiteral("SW1"))->selected);
    EXPECT_TRUE(dialog->elements()->element(QStringLiteral("SW1"))->inSelectedNet);
    EXPECT_FALSE(dialog->elements()->element(QStringLiteral("SW2"))->inSelectedNet);
    EXPECT_TRUE(dialog->currentNet().isEmpty());
    EXPECT_TRUE(dialog->view()->editorScene()->selectedItems().isEmpty());

    // A net item: all its members highlighted.
    dialog->tree()->clearSelection();
    netItem(*dialog, QStringLiteral("b"))->setSelected(true);
    EXPECT_EQ(dialog->currentNet(), QStringLiteral("b"));
    EXPECT_TRUE(dialog->elements()->element(QStringLiteral("SW2"))->inSelectedNet);
    EXPECT_TRUE(dialog->elements()->element(kP11)->inSelectedNet);
    EXPECT_FALSE(dialog->elements()->element(QStringLiteral("SW1"))->inSelectedNet);
    EXPECT_TRUE(dialog->editRoute()->isVisible());

    // A reserved net offers no editing.
    dialog->tree()->clearSelection();
    netItem(*dialog, QStringLiteral("r"))->setSelected(true);
    EXPECT_EQ(dialog->currentNet(), QStringLiteral("r"));
    EXPECT_FALSE(dialog->editRoute()->isVisible());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(RouteEditorTest, ClicksInEditModeLockAndUnlockSwitchesOnly)
{
    struct Case
    {
        const char *clicked;
        QStringList sentSwitches; // empty with sends false: nothing sent
        bool sends;
    };
    // In edit mode a click on a switch toggles its lock and sends the net's locked switches,
    // sorted. Clicking SW1 unlocks it, leaving SW12. Clicking SW3, which is not in the route, adds
    // it as locked. Clicking a component or a wire sends nothing.
    const Case cases[] = {
        {"SW1", {QStringLiteral("SW12")}, true},
        {"SW3", {QStringLiteral("SW1"), QStringLiteral("SW12"), QStringLiteral("SW3")}, true},
        {"sar[0]", {}, false},
        {"bus_a", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clicked);
        sent.clear();
        routeData.routes = {makeRoute("e", {kP10, kAdcPlus}, {QStringLiteral("SW1"), QStringLiteral("SW12")}, {},
                                      {QStringLiteral("bus_a")})};
        const auto dialog = open();
        netItem(*dialog, QStringLiteral("e"))->setSelected(true);
        dialog->editRoute()->trigger();
        ASSERT_EQ(dialog->view()->editorScene()->editMode, 1);
        click(*dialog, QLatin1String(c.clicked));
        if (c.sends) {
            // Every send asks for error reports and raises analogDataChanged once.
            EXPECT_EQ(sent, (QList<SentUpdate>{{QStringLiteral("e"), c.sentSwitches, {}, true}}));
            EXPECT_EQ(changes->count(), 1);
        } else {
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_EQ(changes->count(), 0);
        }
        // Still editing the same net.
        EXPECT_EQ(dialog->currentNet(), QStringLiteral("e"));
        EXPECT_EQ(dialog->editorMode(), KvEditorDialog::EditingRoute);
    }
}

TEST_F(RouteEditorTest, ANetBoxLocksOrUnlocksEverySwitchOfTheNet)
{
    struct Case
    {
        const char *name;
        QStringList locked, unlocked;
        Qt::CheckState set;
        QStringList sentSwitches;
    };
    // Checking the net box sends every switch of the net, locked or not, sorted. Unchecking it
    // sends none. The locked wire bus_b is sent in no case, and the box works without entering
    // edit mode.
    const Case cases[] = {
        {"checked", {}, {QStringLiteral("SW3"), QStringLiteral("SW2")}, Qt::Checked,
         {QStringLiteral("SW2"), QStringLiteral("SW3")}},
        {"partial checked", {QStringLiteral("SW2")}, {QStringLiteral("SW3")}, Qt::Checked,
         {QStringLiteral("SW2"), QStringLiteral("SW3")}},
        {"unchecked", {QStringLiteral("SW2"), QStringLiteral("SW3")}, {}, Qt::Unchecked, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        routeData.routes = {makeRoute("n", {kP10, kAdcPlus}, c.locked, c.unlocked, {QStringLiteral("bus_a")})};
        routeData.routes[0].locked.wires = {QStringLiteral("bus_b")};
        const auto dialog = open();
        netItem(*dialog, QStringLiteral("n"))->setCheckState(1, c.set);
        EXPECT_EQ(sent, (QList<SentUpdate>{{QStringLiteral("n"), c.sentSwitches, {}, true}}));
        EXPECT_EQ(changes->count(), 1);
        // The net whose box changed becomes the current net.
        EXPECT_EQ(dialog->currentNet(), QStringLiteral("n"));
    }
}

TEST_F(RouteEditorTest, ASwitchBoxSendsTheNetsLocksAndKeepsTheNetOnlyWhileEditing)
{
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        sent.clear();
        routeData.routes = {makeRoute("n", {kP10, kAdcPlus}, {QStringLiteral("SW1")}, {QStringLiteral("SW2")}),
                            makeRoute("o", {kP11, kAdcPlus}, {}, {QStringLiteral("SW3")})};
        const auto dialog = open();
        if (editing) {
            netItem(*dialog, QStringLiteral("n"))->setSelected(true);
            dialog->editRoute()->trigger();
        }
        // Checking one switch sends the whole lock set of its net, SW1 together with SW2.
        memberItem(*dialog, QStringLiteral("n"), QStringLiteral("SW2"))->setCheckState(1, Qt::Checked);
        EXPECT_EQ(sent, (QList<SentUpdate>{{QStringLiteral("n"), {QStringLiteral("SW1"), QStringLiteral("SW2")}, {},
                                            true}}));
        // Outside edit mode the switch box leaves no net current. While editing, n stays current.
        EXPECT_EQ(dialog->currentNet(), editing ? QStringLiteral("n") : QString());
        EXPECT_EQ(changes->count(), 1);
    }
}

TEST_F(RouteEditorTest, ARefusedUpdatePutsThePreviousLocksBack)
{
    struct Case
    {
        const char *name;
        bool warning;
        QList<SentUpdate> sent;
    };
    const QStringList previous{QStringLiteral("SW1")};
    const QStringList wanted{QStringLiteral("SW1"), QStringLiteral("SW2")};
    // Without the warning, a refused update is followed by a send with nothing locked, then by the
    // previous locks, all three asking for reports. With the warning bar shown there is one send,
    // without reports, and the editor takes the back end's new state.
    const Case cases[] = {
        {"warning bar hidden", false,
         {{QStringLiteral("n"), wanted, {}, true},
          {QStringLiteral("n"), {}, {}, true},
          {QStringLiteral("n"), previous, {}, true}}},
        {"warning bar shown", true, {{QStringLiteral("n"), wanted, {}, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        updateOk = false;
        routeData.error = c.warning ? makeErrorInfo(QStringLiteral("no routing")) : KvErrorInfo::success();
        routeData.routes = {makeRoute("n", {kP10, kAdcPlus}, previous, {QStringLiteral("SW2")},
                                      {QStringLiteral("bus_a")})};
        routeData.routes[0].locked.wires = {QStringLiteral("bus_b")};
        const auto dialog = open();
        EXPECT_EQ(dialog->routingWarningBar()->isHidden(), !c.warning);

        // The back end now answers otherwise; after the refusal the editor keeps what it had
        // unless the warning bar was shown.
        KvRouteInfo changed = makeRoute("n", {kP10, kAdcPlus}, {}, {QStringLiteral("SW1"), QStringLiteral("SW2")});
        routeData.routes = {changed};
        memberItem(*dialog, QStringLiteral("n"), QStringLiteral("SW2"))->setCheckState(1, Qt::Checked);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(changes->count(), 1);
        ASSERT_EQ(dialog->loadedRoutes().size(), 1u);
        // Without the warning the editor keeps its previous locks and a partial net state. With
        // it, the reloaded route has no locks and the net is unchecked.
        EXPECT_EQ(dialog->loadedRoutes()[0].locked.switches, c.warning ? QStringList() : previous);
        EXPECT_EQ(dialog->nets()->value(QStringLiteral("n"))->lockState,
                  c.warning ? Qt::Unchecked : Qt::PartiallyChecked);

        // The next update that goes through takes the back end's state again.
        updateOk = true;
        sent.clear();
        // The update now goes through. The route is read again from the back end, whose state has
        // no locked switches, and a second change is signalled.
        netItem(*dialog, QStringLiteral("n"))->setCheckState(1, Qt::Checked);
        EXPECT_EQ(sent.size(), 1);
        EXPECT_EQ(dialog->loadedRoutes()[0].locked.switches, QStringList());
        EXPECT_EQ(changes->count(), 2);
    }
}

TEST_F(RouteEditorTest, AManagerThatThrowsLeavesTheEditorUsable)
{
    routeData.routes = {makeRoute("n", {kP10, kAdcPlus}, {}, {QStringLiteral("SW2")})};
    const auto dialog = open();
    // These defaults are installed after the dialog opens, so the first load succeeds and only the
    // later update and reload throw.
    ON_CALL(manager, updateRoute(_, _, _, _)).WillByDefault([](auto &&...) -> bool {
        throw std::runtime_error("pipe gone");
    });
    ON_CALL(manager, getRouteData(_)).WillByDefault([](const QString &) -> KvRouteData {
        throw std::runtime_error("pipe gone");
    });
    memberItem(*dialog, QStringLiteral("n"), QStringLiteral("SW2"))->setCheckState(1, Qt::Checked);
    // After the throw the change is still signalled and the warning bar is shown.
    EXPECT_EQ(changes->count(), 1);
    EXPECT_FALSE(dialog->routingWarningBar()->isHidden());
    // The net and its item stay.
    EXPECT_NE(netItem(*dialog, QStringLiteral("n")), nullptr);
}

} // namespace
