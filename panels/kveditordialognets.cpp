// The route editor's nets: loading the routes, the net tree with its filter, the selection
// between tree and diagram, and the lock changes sent as route updates.
#include "panels/kveditordialog.h"

#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"
#include "panels/kvlocationinfomodel.h"
#include "panels/kvpanelmanagercall.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/core/kvrichtext.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"
#include "toolkit/notices/kvlocation.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QHash>
#include <QSet>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;
using config_toolkit::KvRouteData;
using config_toolkit::KvRouteInfo;
using config_toolkit::KvRouteResources;
using config_toolkit::KvRouteUpdate;

namespace {

// Tree items (column 0) and diagram items both keep the element or net name under this role. The
// shown text can differ from it, so look-ups by name always read this role.
constexpr int kNetNameRole = Qt::UserRole;
// The check state in this column is the lock state; treeWidgetItemChanged ignores changes in any
// other column.
constexpr int kLockColumn = 1;
// Tree items a rebuild took out may still be in use by the signal that led to it.
constexpr int kRemovedItemsDelayMs = 50;

// Net items are top level and their members are children, so this separates a net row from a
// member row. A null item counts as not top level.
bool isTopLevelItem(const QTreeWidgetItem *item)
{
    return item && !item->parent();
}

// The item must not be null. An item without the role gives an empty name.
QString netItemName(const QTreeWidgetItem *item)
{
    return item->data(0, kNetNameRole).toString();
}

// An empty filter matches every text. Otherwise it is a case-insensitive substring test, so "sw"
// matches "SW12".
bool matchesNetFilter(const QString &text, const QString &filter)
{
    return filter.isEmpty() || text.contains(filter, Qt::CaseInsensitive);
}

// The name a diagram group stands for: a wire's name or a component's first resource.
QString diagramItemName(const QGraphicsItem *item)
{
    // Components carry a list of resource names and wires a single name. An empty list gives an
    // empty name.
    const QVariant data = item->data(kNetNameRole);
    if (data.userType() == QMetaType::QStringList) {
        const QStringList names = data.toStringList();
        return names.isEmpty() ? QString() : names.first();
    }
    return data.toString();
}

// The last piece of the terminal split at "." and of that the first piece split at "[".
QString terminalNamePiece(const QString &terminal)
{
    // Empty pieces are dropped, so for "dev.pin[3]" the pieces are "dev" and "pin[3]", and
    // splitting "pin[3]" at "[" gives "pin". A terminal made only of dots gives an empty string.
    const QStringList dotted = terminal.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (dotted.isEmpty())
        return QString();
    const QStringList bracketed = dotted.last().split(QLatin1Char('['), Qt::SkipEmptyParts);
    return bracketed.isEmpty() ? QString() : bracketed.first();
}

const QIcon &terminalIcon()
{
    // Built once, on first use; the toolkit resources are ensured before the icon is made from its
    // resource path.
    static const QIcon icon = [] {
        config_toolkit::ensureToolkitResources();
        return QIcon(QStringLiteral(":/images/terminal"));
    }();
    return icon;
}

const QIcon &switchIcon()
{
    static const QIcon icon = [] {
        config_toolkit::ensureToolkitResources();
        return QIcon(QStringLiteral(":/images/switch"));
    }();
    return icon;
}

// Members and nets of a reserved route lose the user-checkable flag, so their lock cannot be
// toggled from the tree; all others gain it.
Qt::ItemFlags checkableUnlessReserved(Qt::ItemFlags flags, bool reserved)
{
    return reserved ? flags & ~Qt::ItemIsUserCheckable : flags | Qt::ItemIsUserCheckable;
}

// The value askManager is given to fall back on: no routes and an error made from the message.
KvRouteData unreadRoutes()
{
    KvRouteData data;
    data.error = config_toolkit::makeErrorInfo(QStringLiteral("The routes could not be read."));
    return data;
}

// Whether every name of the route is within the bound; a route with a longer name is left
// out with a log line.
bool namesInBound(const KvRouteInfo &route)
{
    // Ids and terminals are measured in std::string bytes, switch and wire names in QString units.
    // For example, a 10-byte id with a 300-unit wire name gives longest = 300.
    qsizetype longest = qsizetype(route.id.size());
    for (const std::string &terminal : route.terminals)
        longest = std::max(longest, qsizetype(terminal.size()));
    for (const KvRouteResources *resources : {&route.locked, &route.unlocked}) {
        for (const QStringList *names : {&resources->switches, &resources->wires}) {
            for (const QString &name : *names)
                longest = std::max(longest, name.size());
        }
    }
    if (longest <= kMaxRouteNameLength)
        return true;
    // Only the first 64 bytes of the id go into the log line.
    qCWarning(lcLocal).noquote() << QStringLiteral("Route %1 left out: a name of it is %2 long, more than %3.")
                                        .arg(QString::fromStdString(route.id.substr(0, 64)))
                                        .arg(longest)
                                        .arg(kMaxRouteNameLength);
    return false;
}

} // namespace

// --- loading -------------------------------------------------------------------

void KvEditorDialog::reloadRoutes(bool keepCurrent)
{
    // Every element's in-route flag and the diagram selection are cleared first; markRouteElement
    // sets them again only for elements of routes that survive the filters below.
    switchMap->resetInRoute();
    editorDiagram->clearSelection();
    // The bar's state from before this fetch decides, further down, whether the freshly read
    // routes replace the held ones.
    const bool warningWasShown = !warningBar->isHidden();
    KvRouteData list = askManager(manager.data(), unreadRoutes(), [this](IZelDesignFileManager &m) {
        return m.getRouteData(deviceId);
    });
    // The bar follows only the error of this fetch, even when the routes held from before are
    // kept.
    warningBar->setVisible(list.error.code() != 0);
    // std::string compares as unsigned bytes.
    std::stable_sort(list.routes.begin(), list.routes.end(),
                     [](const KvRouteInfo &a, const KvRouteInfo &b) { return a.id < b.id; });
    // After a refused update the routes from before it stay; their locks were put back.
    if (lastRouteUpdateOk || warningWasShown)
        routes = std::move(list.routes);
    // Runs on held routes as well as on fresh ones, so a route kept over is never longer than the
    // bound.
    routes.erase(std::remove_if(routes.begin(), routes.end(), [](const KvRouteInfo &r) { return !namesInBound(r); }),
                 routes.end());
    // A route is drawn only if every terminal is a component, and if it has at least two terminals
    // or is reserved. A single-terminal unreserved route is dropped; a reserved route with no
    // terminals is kept.
    const auto drawable = [this](const KvRouteInfo &route) {
        for (const std::string &terminal : route.terminals) {
            if (switchMap->element(QString::fromStdString(terminal))->kind != KvEditorElementKind::Component)
                return false;
        }
        return route.terminals.size() >= 2 || route.reserved;
    };
    routes.erase(std::remove_if(routes.begin(), routes.end(), [&](const KvRouteInfo &r) { return !drawable(r); }),
                 routes.end());
    // The net map must be rebuilt before the tree, since rebuildNetTree builds its items from
    // netMap.
    rebuildNetMap(keepCurrent);
    rebuildNetTree();
}

// Example: a location shown as "Board A" and terminal "x.pin[2]" give "Board A pin".
QString KvEditorDialog::terminalDisplayName(const QString &terminal)
{
    const KvEditorElementPtr element = switchMap->element(terminal);
    const KvLocationInfoModel::Location &location = locationModel->location(element->id);
    // A location with an empty id is taken as no location. An empty display name also falls back
    // to the bare terminal.
    QString label = location.id.isEmpty() ? QString() : location.displayName;
    if (!label.isEmpty())
        label += tr(" ") + terminalNamePiece(terminal);
    return label.isEmpty() ? terminal : label;
}

void KvEditorDialog::rebuildNetMap(bool keepCurrent)
{
    // Every member name of every kept route; these are the elements marked as in a route.
    QSet<QString> allNames;
    // A route's members as listed; sorted by name, a name listed twice keeps the entry
    // written last.
    struct Listed
    {
        QString name;
        QString displayName;
        int kind;
        bool locked;
    };
    std::vector<Listed> listed;
    for (const KvRouteInfo &route : routes) {
        const QString name = QString::fromStdString(route.id);
        listed.clear();
        // Each entry takes the element's kind at the time of listing; allNames gathers the name
        // across all routes.
        const auto add = [&](const QString &memberName, const QString &displayName, bool locked) {
            listed.push_back({memberName, displayName, int(switchMap->element(memberName)->kind), locked});
            allNames.insert(memberName);
        };
        // Order matters for duplicates: terminals, then unlocked switches, then locked switches,
        // then the wires. A switch listed both unlocked and locked therefore ends up locked.
        for (const std::string &terminal : route.terminals) {
            const QString t = QString::fromStdString(terminal);
            add(t, terminalDisplayName(t), false);
        }
        for (const QString &s : route.unlocked.switches)
            add(s, s, false);
        for (const QString &s : route.locked.switches)
            add(s, s, true);
        for (const QString &w : route.unlocked.wires)
            add(w, w, false);
        for (const QString &w : route.locked.wires)
            add(w, w, false);
        std::stable_sort(listed.begin(), listed.end(),
                         [](const Listed &a, const Listed &b) { return a.name < b.name; });
        // Keeps the last entry of each run of equal names, moving it forward in place. For
        // example, [a, b(unlocked), b(locked)] becomes [a, b(locked)].
        const auto lastOfName = [&] {
            auto out = listed.begin();
            for (auto it = listed.begin(); it != listed.end(); ++it) {
                const auto next = it + 1;
                if (next != listed.end() && next->name == it->name)
                    continue;
                if (out != it)
                    *out = std::move(*it);
                ++out;
            }
            return out;
        }();
        listed.erase(lastOfName, listed.end());

        // A net is looked up by route id and made only when missing; its display name is set only
        // then. Nets are added or updated here, not removed.
        KvEditorNetPtr net = netMap->value(name);
        if (!net) {
            net = KvEditorNetPtr::create(name, QString::fromStdString(route.displayName));
            netMap->insert(name, net);
        }
        // The tooltip is written only while the route is reserved.
        net->reserved = route.reserved;
        if (route.reserved)
            net->toolTip = QString::fromStdString(route.reservedReason);
        const bool hasLocked = !route.locked.switches.isEmpty();
        const bool hasUnlocked = !route.unlocked.switches.isEmpty();
        // Only switches count: no locked switches gives Unchecked, locked and unlocked gives
        // PartiallyChecked, and only locked gives Checked.
        net->lockState = !hasLocked ? Qt::Unchecked : hasUnlocked ? Qt::PartiallyChecked : Qt::Checked;

        // The members come back as new ones; a net whose names stay takes the new values in
        // its member records instead of making them again.
        const bool sameNames =
            net->members.size() == listed.size() &&
            std::equal(listed.cbegin(), listed.cend(), net->members.cbegin(),
                       [](const Listed &l, const auto &entry) { return l.name == entry.first; });
        if (sameNames) {
            auto entry = net->members.begin();
            for (const Listed &l : listed) {
                // Member records are matched position by position, both lists being in name order.
                // Assigning into the existing record keeps its address while replacing every field
                // with a freshly built record's.
                KvEditorNetMember &member = *(entry++)->second;
                member = KvEditorNetMember(l.name, l.displayName, l.kind);
                member.locked = l.locked;
            }
        } else {
            net->members.clear();
            for (const Listed &l : listed) {
                auto member = std::make_unique<KvEditorNetMember>(l.name, l.displayName, l.kind);
                member->locked = l.locked;
                // The hint is the end, as listed is already in name order.
                net->members.emplace_hint(net->members.end(), l.name, std::move(member));
            }
        }
    }

    // An element is locked when a net that holds it holds it locked. A net's look-up ends at a
    // locked member only for the member's own name or a name the member's name holds, so the
    // names to ask about come from the locked members alone.
    QSet<QString> lockedNames;
    const KvHeldNameFinder finder(allNames);
    for (const KvEditorNetPtr &net : std::as_const(*netMap)) {
        for (const auto &entry : net->members) {
            // Unlocked members and members with an empty name start no look-up.
            if (!entry.second->locked || entry.second->name.isEmpty())
                continue;
            const QString &key = entry.first;
            lockedNames.insert(key);
            // A held name counts as locked only when this same net has it as a named, locked
            // member.
            for (const QString &held : finder.namesHeldBy(key)) {
                if (!lockedNames.contains(held)) {
                    const KvEditorNetMember *member = KvEditorNetMap::lookupNetMember(net.data(), held);
                    if (member && !member->name.isEmpty() && member->locked)
                        lockedNames.insert(held);
                }
            }
        }
    }
    // Sorted so elements are marked in a fixed order on every rebuild.
    QStringList names(allNames.cbegin(), allNames.cend());
    names.sort();
    for (const QString &name : std::as_const(names))
        markRouteElement(name, lockedNames.contains(name));

    // Without keepCurrent the current net and the highlight stay as cleared by resetInRoute.
    if (keepCurrent) {
        if (currentNetName.isEmpty()) {
            // The reload began with every element out of the selected net.
            for (const KvEditorNetPtr &net : std::as_const(*netMap)) {
                for (const auto &entry : net->members) {
                    // Each selected member is highlighted and makes its net current; when several
                    // nets have one, the last net in map order wins.
                    if (!entry.second->selected)
                        continue;
                    switchMap->element(entry.first)->inSelectedNet = true;
                    currentNetName = net->name;
                }
            }
        } else if (const KvEditorNetPtr current = netMap->value(currentNetName)) {
            for (const auto &entry : current->members)
                switchMap->element(entry.first)->inSelectedNet = true;
        }
        // Outside editing, Edit Route is offered exactly when a current net remains.
        if (mode != EditingRoute)
            changeEditActions(currentNetName.isEmpty() ? 0 : 1);
    }
    // Drawn last, after every element flag is set.
    refreshDiagramState();
}

void KvEditorDialog::markRouteElement(const QString &name, bool locked)
{
    const KvEditorElementPtr element = switchMap->element(name);
    // Called for every route member; the locked flag is overwritten each time.
    element->inRoute = 1;
    element->locked = locked;
}

void KvEditorDialog::refreshDiagramState()
{
    // With no manager or a failed call, data is null and the else branch clears the diagram's
    // extra state.
    const std::shared_ptr<config_toolkit::KvDiagramShapeData> data =
        askManager(manager.data(), std::shared_ptr<config_toolkit::KvDiagramShapeData>(),
                   [this](IZelDesignFileManager &m) {
                       return m.getDiagramShapeData(deviceId, QString(), diagramName, true);
                   });
    // The records are never changed once handed out: keeping one is keeping its styles.
    if (lastRouteUpdateOk)
        shapeMap = data;
    if (data) {
        editorDiagram->applyHiddenShapes(editorView, data->hiddenShapes);
        editorDiagram->updateTexts(data->textMap, data->tooltipMap);
        // Styles come from shapeMap, which after a refused update is older than data, while texts
        // and hidden shapes always come from data.
        editorDiagram->applyEditorStyles(QStringList(), shapeMap ? shapeMap->shapeMap : KvShapeStyleMap());
    } else {
        // shapeMap is left as it is here, so a later successful fetch is what replaces it.
        editorDiagram->applyHiddenShapes(editorView, {});
        editorDiagram->updateTexts({}, {});
        editorDiagram->applyEditorStyles(QStringList(), KvShapeStyleMap());
    }
}

// --- the net tree --------------------------------------------------------------

void KvEditorDialog::rebuildNetTree()
{
    // The current item is remembered by name and column, because every net item may change place.
    const QTreeWidgetItem *current = netTree->currentItem();
    const QString currentName = current ? netItemName(current) : QString();
    const int currentColumn = netTree->currentColumn();
    // Both handlers are cut off while items are built and synced, so the programmatic check and
    // selection changes do not send route updates or move the selection.
    disconnect(netTree, &QTreeWidget::itemChanged, this, &KvEditorDialog::treeWidgetItemChanged);
    disconnect(netTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
               &KvEditorDialog::handleTreeSelectionChanged);

    // The net items leave the tree together and come back in key order, each found again by
    // its name (letter case aside); items of no net keep their place in front.
    QList<QTreeWidgetItem *> taken = netTree->invisibleRootItem()->takeChildren();
    // Items are grouped by case-folded name. For duplicate names each item is reused once, in tree
    // order.
    QHash<QString, QList<QTreeWidgetItem *>> takenByName;
    for (QTreeWidgetItem *item : std::as_const(taken))
        takenByName[netItemName(item).toCaseFolded()].append(item);
    QSet<QTreeWidgetItem *> reused;
    netTreeIndex.clear();
    QList<QTreeWidgetItem *> netItems;
    netItems.reserve(netMap->size());
    for (auto it = netMap->cbegin(); it != netMap->cend(); ++it) {
        const KvEditorNet &net = *it.value();
        QTreeWidgetItem *item = nullptr;
        // A net "NetA" reuses an old item named "neta".
        const auto found = takenByName.find(it.key().toCaseFolded());
        if (found != takenByName.end() && !found->isEmpty()) {
            item = found->takeFirst();
            reused.insert(item);
        } else {
            item = new QTreeWidgetItem(0);
            item->setText(0, net.displayName);
            item->setData(0, kNetNameRole, net.name);
            item->setToolTip(0, config_toolkit::plainToolTip(net.toolTip));
            item->setFlags(checkableUnlessReserved(item->flags(), net.reserved));
        }
        // The lock state is refreshed on reused and new items alike.
        item->setData(kLockColumn, Qt::CheckStateRole, net.lockState);
        // The old children are not deleted here; they wait in removedTreeItems until the timer
        // below.
        removedTreeItems.append(item->takeChildren());
        netTreeIndex.addNet(it.key(), item);
        // Every member row of the net shows the net's tooltip.
        const QString toolTip = config_toolkit::plainToolTip(net.toolTip);

        QList<QTreeWidgetItem *> children;
        const auto addChild = [&](const KvEditorNetMember &member, const QIcon &icon) {
            auto *child = new QTreeWidgetItem(0);
            child->setData(0, kNetNameRole, member.name);
            child->setText(0, member.displayName);
            child->setIcon(0, icon);
            child->setToolTip(0, toolTip);
            children.append(child);
            netTreeIndex.addMember(member.displayName, child);
            return child;
        };
        // Components first, then switches, each in member order; wires and other kinds get no tree
        // row.
        for (const auto &entry : net.members) {
            if (entry.second->kind == int(KvEditorElementKind::Component))
                addChild(*entry.second, terminalIcon());
        }
        for (const auto &entry : net.members) {
            if (entry.second->kind != int(KvEditorElementKind::Switch))
                continue;
            QTreeWidgetItem *child = addChild(*entry.second, switchIcon());
            // A switch row's flags come from its net item's flags, with the checkable flag set by
            // reservation.
            child->setFlags(checkableUnlessReserved(item->flags(), net.reserved));
            child->setData(kLockColumn, Qt::CheckStateRole, int(entry.second->locked ? Qt::Checked : Qt::Unchecked));
        }
        item->addChildren(children);
        netItems.append(item);
    }
    QList<QTreeWidgetItem *> topLevel;
    // Old items that no net reused stay in their old order in front, keep their children, and are
    // indexed so syncNetTree still finds them.
    for (QTreeWidgetItem *item : std::as_const(taken)) {
        if (reused.contains(item))
            continue;
        topLevel.append(item);
        netTreeIndex.addNet(netItemName(item), item);
        for (int i = 0; i < item->childCount(); ++i)
            netTreeIndex.addMember(item->child(i)->text(0), item->child(i));
    }
    // The net items follow in netMap's key order.
    topLevel.append(netItems);
    netTree->addTopLevelItems(topLevel);
    // Every item here is newly added to the tree, which lets syncNetTree skip the states they
    // already have.
    syncNetTree(true);

    // Deletion is delayed; the timer has this dialog as context, so it does not run after the
    // dialog is gone.
    if (!removedTreeItems.isEmpty())
        QTimer::singleShot(kRemovedItemsDelayMs, this, [this] { deleteRemovedTreeItems(); });
    // Reconnected only after syncNetTree, so its selection changes never reach
    // handleTreeSelectionChanged.
    connect(netTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KvEditorDialog::handleTreeSelectionChanged);
    connect(netTree, &QTreeWidget::itemChanged, this, &KvEditorDialog::treeWidgetItemChanged);

    if (currentName.isEmpty())
        return;
    // The first item in tree order whose name matches, net or member, becomes current again.
    for (QTreeWidgetItemIterator it(netTree); *it; ++it) {
        if (netItemName(*it) == currentName) {
            netTree->setCurrentItem(*it, currentColumn);
            break;
        }
    }
}

void KvEditorDialog::deleteRemovedTreeItems()
{
    // The list is emptied before deletion, so a rebuild during it appends to a fresh list.
    const QList<QTreeWidgetItem *> items = std::exchange(removedTreeItems, {});
    qDeleteAll(items);
}

void KvEditorDialog::applyNetFilter()
{
    const QString filter = filterBox->lineEdit()->text();
    // While editing only the current nets are filtered; the others keep their last flags.
    const QList<KvEditorNetPtr> nets = mode == EditingRoute ? netMap->currentNets() : netMap->values();
    for (const KvEditorNetPtr &net : nets) {
        bool anyMember = false;
        for (auto &entry : net->members) {
            KvEditorNetMember &member = *entry.second;
            // Wires of unreserved nets are always hidden; wires of reserved nets follow the
            // filter.
            if (!net->reserved && member.kind == int(KvEditorElementKind::Wire)) {
                member.hidden = true;
            } else {
                const bool matches = matchesNetFilter(member.displayName, filter);
                member.hidden = !matches;
                anyMember |= matches;
            }
        }
        // A net with a matching member is shown and expanded. Otherwise it shows, collapsed, only
        // if its own name matches; with filter "n" and no member match, net "N" shows collapsed
        // with every member hidden.
        if (anyMember) {
            net->hidden = false;
            net->expanded = true;
        } else {
            net->hidden = !matchesNetFilter(net->displayName, filter);
            net->expanded = false;
        }
    }
}

void KvEditorDialog::NetTreeIndex::clear()
{
    // Called before a rebuild adds items, so group numbers start again from 0.
    memberGroups.clear();
    netGroups.clear();
    groupCount = 0;
    items.clear();
}

void KvEditorDialog::NetTreeIndex::addMember(const QString &text, QTreeWidgetItem *item)
{
    // Equal text with letter case aside means the same group, so member rows "SW1" and "sw1"
    // always show the same state.
    const QString key = text.toCaseFolded();
    auto group = memberGroups.find(key);
    if (group == memberGroups.end())
        group = memberGroups.insert(key, groupCount++);
    items.emplace_back(group.value(), item);
}

void KvEditorDialog::NetTreeIndex::addNet(const QString &name, QTreeWidgetItem *item)
{
    // Net groups are keyed by the net name, not the shown text.
    const QString key = name.toCaseFolded();
    auto group = netGroups.find(key);
    if (group == netGroups.end())
        group = netGroups.insert(key, groupCount++);
    items.emplace_back(group.value(), item);
}

void KvEditorDialog::syncNetTree(bool freshItems)
{
    // The filter runs first, so the hidden and expanded flags read below are current.
    applyNetFilter();
    // Keeps handleDiagramSelectionChanged and handleTreeSelectionChanged out while items are
    // selected here.
    selectionSyncGuard = true;
    // What each group of items shows: the last net in key order that names it wins.
    struct Shown
    {
        bool named = false;
        bool hidden = false;
        bool selected = false;
        bool expanded = false;
    };
    // One slot per group; a group no net names stays unnamed and its items are left untouched.
    std::vector<Shown> shown(std::size_t(netTreeIndex.groupCount));
    // Gives -1 for text with no item in the tree.
    const auto groupOf = [](const QHash<QString, int> &groups, const QString &text) {
        return groups.value(text.toCaseFolded(), -1);
    };
    // Nets go in key order, so the last net naming a group sets it. Member groups take their
    // selected flag but are never expanded.
    for (auto it = netMap->cbegin(); it != netMap->cend(); ++it) {
        const KvEditorNet &net = *it.value();
        for (const auto &entry : net.members) {
            const KvEditorNetMember &member = *entry.second;
            if (const int group = groupOf(netTreeIndex.memberGroups, member.displayName); group >= 0)
                shown[std::size_t(group)] = {true, member.hidden, member.selected, false};
        }
        if (const int group = groupOf(netTreeIndex.netGroups, it.key()); group >= 0)
            shown[std::size_t(group)] = {true, net.hidden, net.current, net.expanded};
    }
    // Items just put into the tree are shown, unselected and collapsed already.
    for (const auto &[group, item] : netTreeIndex.items) {
        const Shown &s = shown[std::size_t(group)];
        if (!s.named)
            continue;
        // Only top-level items expand. For fresh items, which start collapsed, only the ones to
        // expand are touched.
        if (!item->parent() && (!freshItems || s.expanded))
            item->setExpanded(s.expanded);
        if (!freshItems || s.hidden)
            item->setHidden(s.hidden);
        if (!freshItems || s.selected)
            item->setSelected(s.selected);
    }
    selectionSyncGuard = false;
}

void KvEditorDialog::setNetExpanded(QTreeWidgetItem *item, bool expanded)
{
    // Member rows carry no expanded state.
    if (!isTopLevelItem(item))
        return;
    // Records what the user did, so the next syncNetTree keeps the net open or closed.
    if (const KvEditorNetPtr net = netMap->value(netItemName(item)))
        net->expanded = expanded;
}

void KvEditorDialog::itemExpanded(QTreeWidgetItem *item)
{
    setNetExpanded(item, true);
}

void KvEditorDialog::itemCollapsed(QTreeWidgetItem *item)
{
    setNetExpanded(item, false);
}

// --- selection -----------------------------------------------------------------

void KvEditorDialog::handleDiagramSelectionChanged()
{
    // Selection changes while the application is closing are ignored.
    const QVariant closing = qApp ? qApp->property("isClosing") : QVariant();
    if ((closing.isValid() && closing.toBool()) || selectionSyncGuard)
        return;
    // The handlers below can send a route update whose receivers may delete the dialog; if it is
    // gone, no member is touched again.
    const QPointer<KvEditorDialog> self(this);
    selectionSyncGuard = true;
    const QList<QGraphicsItem *> selected = editorView->editorScene()->selectedItems();
    // Edit mode 1 turns a click into a lock toggle; any other mode picks nets.
    if (editorView->editorScene()->editMode == 1)
        toggleEditedSwitch(selected);
    else
        selectNetsAtDiagramItem(selected);
    if (!self)
        return;
    refreshDiagramState();
    selectionSyncGuard = false;
}

void KvEditorDialog::selectNetsAtDiagramItem(const QList<QGraphicsItem *> &selected)
{
    // All selection and net flags are cleared before the nets at the item are picked.
    editorDiagram->clearSelection();
    netTree->clearSelection();
    netMap->clearNetFlags();
    currentNetName.clear();
    netMap->setCurrentNetFlag(QString());
    if (selected.isEmpty()) {
        changeEditActions(0);
    } else {
        // Only the first selected diagram item counts.
        const QList<KvEditorNetPtr> nets = netMap->netsWithMember(diagramItemName(selected.first()));
        for (const KvEditorNetPtr &net : nets) {
            net->current = true;
            net->expanded = true;
            for (const auto &entry : net->members)
                switchMap->element(entry.first)->inSelectedNet = true;
        }
        // Several nets are all highlighted and marked current but none becomes currentNetName;
        // Edit Route then has to choose among them.
        if (nets.size() == 1) {
            currentNetName = nets.first()->name;
            netMap->setCurrentNetFlag(currentNetName);
        }
        changeEditActions(nets.isEmpty() ? 0 : 1);
    }
    syncNetTree();
}

void KvEditorDialog::handleTreeSelectionChanged()
{
    // Ignored during a sync, without a view, and in any edit mode.
    if (selectionSyncGuard || !editorView || editorView->editorScene()->editMode != 0)
        return;
    selectionSyncGuard = true;
    const QList<QTreeWidgetItem *> items = netTree->selectedItems();
    editorDiagram->clearSelection();
    netMap->clearNetFlags();
    currentNetName.clear();
    if (items.isEmpty()) {
        changeEditActions(0);
    } else {
        // Only the first selected row counts.
        const QTreeWidgetItem *item = items.first();
        const QString name = netItemName(item);
        KvEditorNetPtr net;
        // A net row makes that net current and highlights all its members.
        if (isTopLevelItem(item)) {
            currentNetName = name;
            netMap->setCurrentNetFlag(name);
            const QList<KvEditorNetPtr> current = netMap->currentNets();
            if (!current.isEmpty()) {
                net = current.first();
                for (const auto &entry : net->members)
                    switchMap->element(entry.first)->inSelectedNet = true;
            }
        } else {
            // A member row clears the current net, selects the member in its parent's net and
            // highlights only that element.
            netMap->setCurrentNetFlag(QString());
            net = netMap->value(netItemName(item->parent()));
            if (KvEditorNetMember *member = KvEditorNetMap::lookupNetMember(net.data(), name))
                member->selected = true;
            switchMap->setInSelectedNet(name, true);
        }
        // Edit Route is offered only when a net was found and it is not reserved.
        changeEditActions(net && !net->reserved ? 1 : 0);
    }
    refreshDiagramState();
    selectionSyncGuard = false;
}

// --- editing -------------------------------------------------------------------

void KvEditorDialog::toggleEditedSwitch(const QList<QGraphicsItem *> &selected)
{
    // Only the first selected item counts; anything but a switch is ignored.
    if (selected.isEmpty())
        return;
    const QString name = diagramItemName(selected.first());
    const KvEditorElementPtr element = switchMap->element(name);
    if (element->kind != KvEditorElementKind::Switch)
        return;
    // A switch outside the current net joins it locked; one inside leaves it unlocked.
    const bool state = !element->inSelectedNet;
    switchMap->setInSelectedNet(name, state);
    switchMap->setLocked(name, state);
    const KvEditorNetPtr net = netMap->value(currentNetName);
    if (!net)
        return;
    // A missing member record is added. A leaving switch keeps its record, but with its lock
    // cleared commitRoute no longer sends it.
    if (!KvEditorNetMap::hasNetMember(net.data(), name))
        net->members[name] = std::make_unique<KvEditorNetMember>(name, name, int(element->kind));
    commitRoute(currentNetName);
}

void KvEditorDialog::treeWidgetItemChanged(QTreeWidgetItem *item, int column)
{
    // Only the lock column sends updates.
    if (column != kLockColumn || !item)
        return;
    if (mode != EditingRoute)
        editorDiagram->clearSelection();
    netMap->clearNetFlags();
    // Read as an int: only Qt::Checked (2) locks; unchecked and partially checked unlock.
    const int state = item->data(kLockColumn, Qt::CheckStateRole).toInt();
    const QString name = netItemName(item);
    QString netName;
    // A net row locks or unlocks every member of the net and makes it current.
    if (isTopLevelItem(item)) {
        netName = name;
        const KvEditorNetPtr net = netMap->value(netName);
        if (!net)
            return;
        net->lockState = state;
        currentNetName = netName;
        netMap->setCurrentNetFlag(netName);
        for (const auto &entry : net->members) {
            const KvEditorElementPtr element = switchMap->element(entry.first);
            element->locked = state == Qt::Checked;
            element->inSelectedNet = true;
        }
    } else {
        netName = netItemName(item->parent());
        const KvEditorNetPtr net = netMap->value(netName);
        if (!net)
            return;
        // A member row selects only that member within its net.
        for (auto &entry : net->members)
            entry.second->selected = entry.second->name == name;
        const KvEditorElementPtr element = switchMap->element(name);
        element->locked = state == Qt::Checked;
        element->inSelectedNet = true;
        // Outside editing, the member's net does not become current.
        if (mode == EditingRoute)
            currentNetName = netName;
        else
            currentNetName.clear();
    }
    // The reload takes the item out of the tree; it is not touched again.
    commitRoute(netName);
}

void KvEditorDialog::commitRoute(const QString &netName)
{
    const KvEditorNetPtr net = netMap->value(netName);
    if (!net)
        return;
    QStringList switches;
    // The lock is read from the element map, not from the member record; only switches are sent
    // and the wire list is empty.
    for (const auto &entry : net->members) {
        const KvEditorElementPtr element = switchMap->element(entry.first);
        if (element->locked && element->kind == KvEditorElementKind::Switch)
            switches.append(element->id);
    }
    // With the warning bar shown, the manager is not asked to report errors and a refused update
    // is not rolled back.
    const bool warningShown = !warningBar->isHidden();
    const KvRouteUpdate update(netName, KvRouteResources{switches, {}});
    // Each call below can reach outside code that may delete the dialog; self is checked after
    // each one.
    const QPointer<KvEditorDialog> self(this);
    const bool ok = sendRouteUpdate(update, !warningShown);
    if (!self)
        return;
    // A refused update keeps the held routes and styles on the next reload and
    // refreshDiagramState.
    lastRouteUpdateOk = ok;
    // Emitted even when the update was refused.
    emit analogDataChanged();
    if (!self)
        return;
    if (!ok && !warningShown) {
        restoreRouteLocks(update);
        if (!self)
            return;
    }
    // keepCurrent is true, so the edited net stays highlighted after the reload.
    reloadRoutes(true);
}

void KvEditorDialog::restoreRouteLocks(const KvRouteUpdate &update)
{
    const QString id = update.routeElementId();
    const std::string routeId = id.toStdString();
    QStringList switches;
    // Every held route with this id adds its locked switches.
    for (const KvRouteInfo &route : routes) {
        if (route.id == routeId)
            switches.append(route.locked.switches);
    }
    const QPointer<KvEditorDialog> self(this);
    // All locks are cleared first, then the held ones are sent again; the second update is sent
    // only if the dialog still exists. Neither result is checked.
    sendRouteUpdate(KvRouteUpdate(id, KvRouteResources()), true);
    if (self)
        sendRouteUpdate(KvRouteUpdate(id, KvRouteResources{switches, {}}), true);
}

bool KvEditorDialog::sendRouteUpdate(const KvRouteUpdate &update, bool reportErrors)
{
    // False is the fallback, so no manager or a failed call reads as a refused update. The
    // location passed is empty.
    return askManager(manager.data(), false, [&](IZelDesignFileManager &m) {
        return m.updateRoute(deviceId, std::unique_ptr<config_toolkit::KvLocation>(), update, reportErrors);
    });
}

} // namespace velden::base_configurator
