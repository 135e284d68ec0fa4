/*
 * Adds a diagram page to the location-info panel and keeps it in step with the tree. Selecting a
 * tree row selects its shapes in the diagram, and selecting a single shape navigates the tree to
 * its location. Double-clicking a shape toggles whether its location is enabled. When the diagram
 * map holds several entries, the diagram of the selected location is reloaded after the event loop
 * turns. The filter text greys or dims whole shapes before the tree is filtered. Two flags shared
 * by all handlers, m_syncingSelection and m_applyingUpdate, stop selection changes made by the
 * panel itself from echoing back.
 */
#include "panels/zellocationinfowidgetwithdiagram.h"

#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvjsondiagramwidget.h"
#include "panels/kvpanelmanagercall.h"
#include "panels/zelinitialzoomtofitfilter.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvzoomutils.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdiagramdata.h"
#include "toolkit/design/kvpersonality.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsColorizeEffect>
#include <QGraphicsItem>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <unordered_set>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;

namespace {

// Item-data role that carries location or shape ids, both on diagram graphics items and on the
// chooser's list rows; it has the same value as Qt::UserRole.
constexpr int kLocationsRole = 256;

/// The role-256 texts of the item's children in child order: the shape ids of a group.
QStringList childShapeIds(const QGraphicsItem *item)
{
    QStringList ids;
    if (!item)
        return ids;
    for (const QGraphicsItem *child : item->childItems())
        ids << child->data(kLocationsRole).toString();
    return ids;
}

// True only when the kind is present in the map and its list is non-empty, so an entry with an
// empty list counts as no lock.
bool hasLockReasonsOfKind(const std::map<int, QStringList> &reasons, int kind)
{
    const auto it = reasons.find(kind);
    return it != reasons.end() && !it->second.isEmpty();
}

} // namespace

// Only ids that are non-empty and whose record the model returns with the same id become rows. For
// example, ids {p1, "", p9} with p9 unknown leave one row, and p1 is returned without a dialog.
QString chooseBondedLocation(const QStringList &ids, KvLocationInfoModel *model, const QString &prompt)
{
    QList<std::pair<QString, QString>> rows; // display name, id
    if (model) {
        for (const QString &id : ids) {
            const KvLocationInfoModel::Location &record = model->location(id);
            if (!id.isEmpty() && record.id == id)
                rows.append({record.displayName, id});
        }
    }
    if (rows.isEmpty())
        return {};
    if (rows.size() == 1)
        return rows.front().second;

    // The dialog may outlive neither its parent nor a closed design: held by a guard.
    QPointer<QDialog> dialog = new QDialog(QApplication::activeWindow());
    dialog->setWindowTitle(QCoreApplication::translate("ZelLocationInfoWidgetWithDiagram", "Select Resource"));
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(prompt);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *list = new QListWidget;
    list->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    for (const auto &[name, id] : rows) {
        // A list row shows its text as plain text.
        auto *row = new QListWidgetItem(name, list);
        row->setData(kLocationsRole, id);
    }
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);

    const int answer = dialog->exec();
    // A dialog destroyed during exec() also took the list with it, so nothing may be read from it.
    if (!dialog)
        return {};
    QString chosen;
    // The list is read before the delete below, because the layout made it a child of the dialog.
    if (answer == QDialog::Accepted && list->currentItem())
        chosen = list->currentItem()->data(kLocationsRole).toString();
    delete dialog;
    return chosen;
}

ZelLocationInfoWidgetWithDiagram::ZelLocationInfoWidgetWithDiagram(std::vector<KvHwResourceCategory> categories,
                                                                   const config_toolkit::KvDiagramResourceMap &diagrams,
                                                                   IZelDesignFileManager *manager,
                                                                   const QString &deviceId, bool readOnly,
                                                                   QWidget *parent)
    : ZelLocationInfoWidget(std::move(categories), manager, deviceId, readOnly, parent)
    , m_diagramMap(diagrams)
{
    // An empty resource id asks the map for its default diagram; an empty answer leaves
    // m_diagramName unset.
    const QString defaultDiagram = m_diagramMap.diagramForResource(QString());
    if (!defaultDiagram.isEmpty())
        m_diagramName = defaultDiagram;
    m_shownLocationId = currentLocationId();
    // Returning here leaves m_diagramWidget null, and every method that touches the view first
    // checks for that.
    if (!m_diagramName) {
        // Its creators test for the default diagram first; should one be missing, the tree
        // stays usable.
        setErrorMessage(tr("This category names no default diagram."));
        return;
    }

    m_diagramWidget = new KvJsonDiagramWidget(nullptr);
    // Sticky selection is switched on only when the map names more than one diagram.
    if (m_diagramMap.size() > 1)
        m_diagramWidget->setStickySelection(true);
    // Connects to the scene that exists now; each reload reconnects through this helper, because
    // the connection belongs to a scene rather than to the view.
    connectDiagramSelection(true);
    connect(m_diagramWidget, &KvGraphicsView::selectableItemDoubleClicked, this,
            [this](QGraphicsItem *item) { handleGraphicsItemDoubleClicked(item); });
    m_zoomToolBar = config_toolkit::zoomutils::createZoomToolBar(this, m_diagramWidget);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_zoomToolBar);
    layout->addWidget(m_diagramWidget);
    // The tab title uses the default diagram name, and it is not renamed when another diagram is
    // loaded later.
    addInfoTab(page, tr("%1 Diagram").arg(*m_diagramName));
}

ZelLocationInfoWidgetWithDiagram::~ZelLocationInfoWidgetWithDiagram()
{
    // The view goes with the base's children: nothing of it may reach this panel then.
    connectDiagramSelection(false);
    if (m_diagramWidget)
        m_diagramWidget->disconnect(this);
}

KvJsonDiagramWidget *ZelLocationInfoWidgetWithDiagram::diagramWidget() const
{
    return m_diagramWidget;
}

void ZelLocationInfoWidgetWithDiagram::connectDiagramSelection(bool connected)
{
    // Any previous connection is always dropped first, so the panel never holds two links to one
    // scene, or one to an old scene.
    if (m_selectionConnection) {
        disconnect(m_selectionConnection);
        m_selectionConnection = {};
    }
    if (connected && m_diagramWidget && m_diagramWidget->scene()) {
        m_selectionConnection = connect(m_diagramWidget->scene(), &QGraphicsScene::selectionChanged, this,
                                        &ZelLocationInfoWidgetWithDiagram::handleDiagramSelectionChanged);
    }
}

QString ZelLocationInfoWidgetWithDiagram::loadShownDiagram(const QString &locationId, const QString &type)
{
    // The returned text is passed on even when empty, so a successful load clears an earlier
    // error.
    const QString error = m_diagramWidget->loadDiagram(locationId, type, manager(), deviceId());
    setErrorMessage(error);
    // The view fits the new picture once it has painted it.
    m_diagramWidget->installEventFilter(new config_toolkit::zoomutils::ZelInitialZoomToFitFilter(m_diagramWidget));
    return error;
}

// --- diagram updates ---------------------------------------------------------------------------

void ZelLocationInfoWidgetWithDiagram::queueUpdateDiagram(bool force)
{
    // The zero-delay timer is bound to this panel, so it does not fire after the panel is gone.
    // Calls are not merged: each one runs, and a later one without force returns early once the
    // location and type already match.
    QTimer::singleShot(0, this, [this, force] { updateDiagram(force); });
}

void ZelLocationInfoWidgetWithDiagram::updateDiagram(bool force)
{
    // Returns when there is no diagram, no manager, or the panel is disabled.
    if (!isEnabled() || !m_diagramWidget || !m_diagramName || !manager())
        return;
    const QString shown = *m_diagramName;
    const QString id = currentLocationId();
    const bool eligible = !id.isEmpty() && locationEnabled(id);
    // A location that is empty or disabled keeps the old picture; with force, only its pending
    // update is applied.
    if (!eligible) {
        if (force)
            refreshIfStale(locationModel());
        return;
    }
    const QString type = m_diagramMap.diagramForResource(id);
    if (type.isEmpty()) {
        qCWarning(lcLocal).noquote()
            << QStringLiteral("invalid studio view - tried to transition from '%1' to no diagram").arg(shown);
        return;
    }
    // Nothing changes when both the location and the diagram type are already shown, so repeated
    // queued calls cost nothing.
    if (id == m_shownLocationId && type == shown)
        return;

    // The scene is replaced by the load, so the old link is dropped first and the new scene is
    // connected at the end. While no link exists, selectLocation below cannot navigate the tree
    // back.
    connectDiagramSelection(false);
    loadShownDiagram(id, type);
    // Marks the fresh scene pending so refreshIfStale applies the model to it. applyFilter then
    // sees the new scene index and takes its shapes again.
    m_diagramWidget->setUpdatePending(true);
    refreshIfStale(locationModel());
    applyFilter();
    m_diagramWidget->selectLocation(id);
    // The name and id are recorded only after everything above has run, so the comparison above
    // uses what is really shown.
    m_diagramName = type;
    m_shownLocationId = id;
    connectDiagramSelection(true);
}

void ZelLocationInfoWidgetWithDiagram::dataModelChanged(QModelIndex topLeft)
{
    // A model change forces an update even when no reload is needed, so the pending update reaches
    // the shown diagram.
    queueUpdateDiagram(true);
    ZelLocationInfoWidget::dataModelChanged(topLeft);
}

void ZelLocationInfoWidgetWithDiagram::raiseSelectionChanged()
{
    // Selection changes lead to a reload only when several diagrams exist. With one diagram, the
    // picture stays loaded for its first location.
    if (m_diagramMap.size() > 1)
        queueUpdateDiagram(false);
    ZelLocationInfoWidget::raiseSelectionChanged();
}

// --- selection in both directions --------------------------------------------------------------

void ZelLocationInfoWidgetWithDiagram::handleTreeSelectionChanged()
{
    if (!isEnabled())
        return;
    // The flag keeps the diagram's own selectionChanged from navigating the tree back to where it
    // already is.
    if (!m_syncingSelection && m_diagramWidget) {
        m_syncingSelection = true;
        m_diagramWidget->selectLocation(currentLocationId());
        m_syncingSelection = false;
    }
    ZelLocationInfoWidget::handleTreeSelectionChanged();
}

bool ZelLocationInfoWidgetWithDiagram::gotoLocation(const QString &locationId, const QString &paramId)
{
    const bool found = ZelLocationInfoWidget::gotoLocation(locationId, paramId);
    // The diagram follows only when the base found the location.
    if (found && m_diagramWidget)
        m_diagramWidget->selectLocation(locationId);
    return found;
}

void ZelLocationInfoWidgetWithDiagram::handleDiagramSelectionChanged()
{
    // Ignores changes the panel caused itself: changes while syncing from the tree, and changes
    // while a pending update is being applied.
    if (!isEnabled() || m_syncingSelection || m_applyingUpdate || !m_diagramWidget || !m_diagramWidget->scene()
        || !manager())
        return;
    // navigateToItem may run a modal chooser and emit navigation signals that destroy this panel,
    // so the flag is reset only when the panel still exists.
    QPointer<ZelLocationInfoWidgetWithDiagram> self(this);
    m_syncingSelection = true;
    const QList<QGraphicsItem *> selected = m_diagramWidget->scene()->selectedItems();
    // Exactly one selected shape navigates. Several shapes do nothing. An empty selection clears
    // the tree only with a single diagram; with several diagrams the tree keeps its row.
    if (selected.size() == 1)
        navigateToItem(selected.front());
    else if (selected.isEmpty() && m_diagramMap.size() == 1)
        clearTreeSelection();
    if (self)
        m_syncingSelection = false;
}

void ZelLocationInfoWidgetWithDiagram::navigateToItem(QGraphicsItem *item)
{
    // Everything the item tells is read before the chooser runs its event loop, during
    // which the scene may be rebuilt.
    const QStringList ids = m_diagramWidget->itemLocations(item);
    const QStringList shapeIds = childShapeIds(item);
    QPointer<ZelLocationInfoWidgetWithDiagram> self(this);
    QString chosen = chooseBondedLocation(
        ids, locationModel(), tr("Multiple pads are bonded out to this pin. Select the resource to navigate to."));
    if (!self || !manager())
        return;
    // A closed chooser or an item without known locations falls back to the current location, so a
    // navigation request is still emitted.
    if (chosen.isEmpty())
        chosen = currentLocationId();

    // Looks up a parameter from the item's child shape ids, read above before the chooser ran.
    const std::optional<QString> parameter = parameterForItem(shapeIds);
    if (parameter) {
        // Without a manager, askManager returns the error value given here, so the request below
        // goes out without a parameter.
        const config_toolkit::KvResultOrError<config_toolkit::KvPersonality> personality = askManager(
            manager(),
            config_toolkit::KvResultOrError<config_toolkit::KvPersonality>(
                config_toolkit::makeErrorInfo(QStringLiteral("no design-file manager"))),
            [&](IZelDesignFileManager &m) { return m.getInstantiatedPersonality(deviceId(), chosen); });
        // The request names a personality and parameter only when both were found; otherwise it
        // names the location alone.
        if (personality && !personality.value().id().isEmpty()) {
            emit gotoLocationRequested(
                config_toolkit::KvLocationInfoLocation(deviceId(), chosen, personality.value().id(), *parameter, {}));
            return;
        }
    }
    emit gotoLocationRequested(config_toolkit::KvLocationInfoLocation(deviceId(), chosen, {}, {}, {}));
}

std::optional<QString> ZelLocationInfoWidgetWithDiagram::parameterForItem(const QStringList &childShapeIds)
{
    if (!m_diagramName)
        return std::nullopt;
    // Shape data is asked for the current location under the diagram name shown now. A null answer
    // means no parameter.
    const auto data = askManager(manager(), std::shared_ptr<config_toolkit::KvDiagramShapeData>(),
                                 [&](IZelDesignFileManager &m) {
                                     return m.getDiagramShapeData(deviceId(), currentLocationId(), *m_diagramName,
                                                                  false);
                                 });
    if (!data)
        return std::nullopt;
    // Child order decides: the first child whose id maps to a non-empty parameter wins.
    for (const QString &shapeId : childShapeIds) {
        const auto it = data->parameterMap.find(shapeId);
        if (it != data->parameterMap.end() && !it->second.isEmpty())
            return it->second;
    }
    return std::nullopt;
}

void ZelLocationInfoWidgetWithDiagram::handleGraphicsItemDoubleClicked(QGraphicsItem *item)
{
    if (!isEnabled() || !m_diagramWidget || !item || !manager())
        return;
    QStringList ids = m_diagramWidget->itemLocations(item);
    // Walks backwards so removeAt never shifts an index not yet visited. For example, ids {a, b,
    // c} with b locked: i=2 keeps c, i=1 removes b, i=0 keeps a, which leaves {a, c}.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        if (isLocationLocked(ids.at(i)))
            ids.removeAt(i);
    }
    if (ids.isEmpty()) {
        qCWarning(lcLocal).noquote()
            << QStringLiteral("navigation: handleGraphicsItemDoubleClicked() found no associated location");
        return;
    }
    QPointer<ZelLocationInfoWidgetWithDiagram> self(this);
    const QString chosen = chooseBondedLocation(
        ids, locationModel(),
        tr("Multiple pads are bonded out to this pin. Select the resource to toggle the enabled state of."));
    if (!self || chosen.isEmpty() || !manager())
        return;
    // The display name comes from the location's tree row, column 0; a location with no row is not
    // toggled.
    QTreeWidgetItem *row = itemForLocation(chosen);
    if (!row)
        return;
    const QString name = row->text(0);
    setLocationEnabled(chosen, name, !locationEnabled(chosen));
    // setLocationEnabled may destroy the panel, so the forced refresh is queued only when it
    // survives.
    if (self)
        queueUpdateDiagram(true);
}

// --- filter ------------------------------------------------------------------------------------

std::vector<ZelLocationInfoWidgetWithDiagram::FilterShape> &ZelLocationInfoWidgetWithDiagram::filterShapes()
{
    QGraphicsScene *scene = m_diagramWidget->scene();
    KvDiagramShapeIndex *index = KvDiagramShapeIndex::of(scene);
    // The cache holds while the scene's index is the one the shapes were taken from. A rebuilt
    // scene has a new index, and a deleted index nulls the QPointer, so either one forces a new
    // walk.
    if (index && index == m_filterShapesIndex)
        return m_filterShapes;
    // A scene without an index (a failed build) is walked again on every keystroke.
    const std::vector<KvDiagramShapeIndex::Entry> walked = index ? std::vector<KvDiagramShapeIndex::Entry>()
                                                                 : KvDiagramShapeIndex::collect(scene);
    const std::vector<KvDiagramShapeIndex::Entry> &entries = index ? index->entries() : walked;
    m_filterShapes.clear();
    std::unordered_set<QGraphicsItem *> seen;
    // Entries are merged by their top item: a group, or else the shape itself. For example, three
    // entries inside group g plus a loose shape s give two filter shapes.
    for (const KvDiagramShapeIndex::Entry &entry : entries) {
        QGraphicsItem *top = entry.group ? entry.group : entry.item;
        if (seen.insert(top).second)
            m_filterShapes.push_back({top, m_diagramWidget->itemTexts(top), m_diagramWidget->itemLocations(top),
                                      FilterEffect::Unknown, nullptr});
    }
    m_filterShapesIndex = index;
    return m_filterShapes;
}

void ZelLocationInfoWidgetWithDiagram::applyFilter()
{
    if (m_diagramWidget && m_diagramWidget->scene()) {
        const QString filter = filterBox()->lineEdit()->text();
        for (FilterShape &shape : filterShapes()) {
            QGraphicsItem *top = shape.item;
            // An empty filter matches everything; otherwise a case-insensitive substring of any
            // search text is enough.
            const bool matches = filter.isEmpty()
                                 || std::any_of(shape.texts.begin(), shape.texts.end(), [&](const QString &text) {
                                        return text.contains(filter, Qt::CaseInsensitive);
                                    });
            FilterEffect wanted = FilterEffect::Grey;
            if (matches) {
                // Dimmed needs every location to carry DISABLED or ENABLED lock reasons. A shape
                // with no locations starts as not all locked and shows plainly.
                bool allLocked = !shape.locations.isEmpty();
                for (const QString &id : shape.locations) {
                    const std::map<int, QStringList> &reasons = lockReasons(id);
                    if (!hasLockReasonsOfKind(reasons, DISABLED) && !hasLockReasonsOfKind(reasons, ENABLED)) {
                        allLocked = false;
                        break;
                    }
                }
                wanted = allLocked ? FilterEffect::Dimmed : FilterEffect::None;
            }
            // The effect this filter gave the item last is known by its address.
            QGraphicsEffect *current = top->graphicsEffect();
            // The address check catches an effect that something else installed or removed since
            // the last pass; only then is the effect set again.
            if (wanted == shape.effect && current == shape.installed)
                continue;
            if (wanted == FilterEffect::Grey) {
                // An item greyed before stays as it is.
                auto *grey = qobject_cast<QGraphicsColorizeEffect *>(current);
                if (!grey || grey->color() != QColor(Qt::lightGray)) {
                    grey = new QGraphicsColorizeEffect;
                    grey->setColor(Qt::lightGray);
                    // QGraphicsItem deletes the effect it held before, so the address recorded in
                    // installed must be refreshed below.
                    top->setGraphicsEffect(grey);
                }
            } else if (wanted == FilterEffect::Dimmed) {
                auto *dimmed = qobject_cast<QGraphicsOpacityEffect *>(current);
                if (!dimmed || dimmed->opacity() != 0.5) {
                    dimmed = new QGraphicsOpacityEffect;
                    dimmed->setOpacity(0.5);
                    top->setGraphicsEffect(dimmed);
                }
            } else if (current) {
                top->setGraphicsEffect(nullptr);
            }
            shape.effect = wanted;
            // Records what the item really carries now, which may be an existing effect reused
            // above.
            shape.installed = top->graphicsEffect();
        }
    }
    // The tree is filtered after the shapes, by the base.
    ZelLocationInfoWidget::applyFilter();
}

// --- model, refresh and staleness --------------------------------------------------------------

void ZelLocationInfoWidgetWithDiagram::setModel(KvLocationInfoModel *model)
{
    // The id is taken before the base swaps the model, and the same id drives both the reload and
    // the hidden shapes.
    const QString id = currentLocationId();
    if (m_diagramWidget && m_diagramName)
        loadShownDiagram(id, *m_diagramName);
    ZelLocationInfoWidget::setModel(model);
    // Hidden shapes are updated against the new model, after the base has taken it.
    if (m_diagramWidget)
        m_diagramWidget->updateHiddenShapes(model, id);
}

void ZelLocationInfoWidgetWithDiagram::refreshIfStale(KvLocationInfoModel *model)
{
    if (m_diagramWidget) {
        // While the view applies the update, selection changes it makes are not taken as user
        // choices.
        m_applyingUpdate = true;
        const QString error = m_diagramWidget->applyPendingUpdate(model, currentLocationId());
        m_applyingUpdate = false;
        // An empty answer leaves the bar alone: it may show why the diagram did not load.
        if (!error.isEmpty())
            setErrorMessage(error);
    }
    ZelLocationInfoWidget::refreshIfStale(model);
}

void ZelLocationInfoWidgetWithDiagram::markStale()
{
    // Only flags the view; the update is applied by a later refreshIfStale.
    if (m_diagramWidget)
        m_diagramWidget->setUpdatePending(true);
    ZelLocationInfoWidget::markStale();
}

} // namespace velden::base_configurator
