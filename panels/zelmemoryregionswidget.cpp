/*
 * Builds the "Memory Regions" page. refresh makes one top-level row per memory that has view
 * regions, with a child row whose page holds a ZelRegionsTree and, when the memory has ranges, a
 * ZelRangesTree. The trees' requests are forwarded as this widget's signals. updateLegend gives
 * the protection domains their colours, makes one legend action per domain and passes the colours
 * to the usage delegate and every regions tree. Open rows survive a rebuild through openMemories,
 * m_memoriesToOpen (restored before any rows existed) and m_memoryToExpand (set by a tree). The
 * toolbar commands work on all trees with this widget's signals blocked, then emit one combined
 * request and regionsChanged.
 */
#include "panels/zelmemoryregionswidget.h"

#include "panels/zelmemoryuseddelegate.h"
#include "panels/zelmemoryusedtree.h"
#include "panels/zelrangestree.h"
#include "panels/zelregionstree.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelregionrules.h"

#include <QColorDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace velden::base_configurator {

using config_toolkit::ZelEditableFlag;
using config_toolkit::ZelMemoryRegion;

namespace {

// Built once on the first call; the reference stays valid for the rest of the program.
const QIcon &collapseAllIcon()
{
    static const QIcon icon =
        config_toolkit::fixedThemeIcon(QStringLiteral("vrk-collapse-all"), QStringLiteral("collapseall"));
    return icon;
}

const QIcon &expandAllIcon()
{
    static const QIcon icon =
        config_toolkit::fixedThemeIcon(QStringLiteral("vrk-expand-all"), QStringLiteral("expandall"));
    return icon;
}

/// Whether some region starts, in the same memory as the region listed before it, below that
/// region's end and may move.
bool hasOverlapToCorrect(const QList<ZelMemoryRegion> &regions)
{
    // Only neighbours in list order are compared: previous moves on at every step, even when the
    // memory changes.
    ZelMemoryRegion previous;
    for (const ZelMemoryRegion &current : regions) {
        // A region listed below its predecessor counts as overlapping. Otherwise the gap decides:
        // previous at 0x100 with size 0x40 and current at 0x120 gives 0x20 < 0x40, an overlap;
        // current at 0x140 gives 0x40, no overlap.
        const bool overlaps = current.address < previous.address
            || current.address - previous.address < previous.size;
        // An overlap counts only in the same memory and only when the later region's address may
        // be edited.
        if (current.memoryId == previous.memoryId && (current.editableFields & int(ZelEditableFlag::Address))
            && overlaps)
            return true;
        previous = current;
    }
    return false;
}

} // namespace

ZelColorAction::ZelColorAction(QString text, QColor color, QObject *parent)
    : QWidgetAction(parent)
    , m_text(std::move(text))
    , m_color(std::move(color))
{
}

ZelColorAction::~ZelColorAction() = default;

// The toolbar calls this for the widget it shows. The 16×16 swatch filled with the domain colour
// is the icon, and a click triggers the action, so the legend's triggered connection runs.
QWidget *ZelColorAction::createWidget(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QPixmap swatch(16, 16);
    swatch.fill(m_color);
    button->setIcon(QIcon(swatch));
    button->setText(m_text);
    button->setStatusTip(tr("Change the color associated with the cores listed."));
    connect(button, &QToolButton::clicked, this, &QAction::trigger);
    return button;
}

// Only the actions, toolbars and the empty memory tree are made here. The per-memory trees come
// from refresh. The detailed view starts hidden because the action starts checked.
ZelMemoryRegionsWidget::ZelMemoryRegionsWidget(ZelMemoryEditorModel *model, QObject *designContext, QWidget *parent)
    : QWidget(parent)
    , m_designContext(designContext)
{
    auto *collapse = new QAction(collapseAllIcon(), tr("&Collapse All"), this);
    collapse->setStatusTip(tr("Collapse all nodes."));
    auto *expand = new QAction(expandAllIcon(), tr("&Expand All"), this);
    expand->setStatusTip(tr("Expand all nodes."));
    m_deleteAllAction = new QAction(config_toolkit::deleteIcon(), tr("&Delete All"), this);
    m_deleteAllAction->setStatusTip(tr("Delete all user-defined memory regions."));
    m_autoCorrectAllAction = new QAction(config_toolkit::chevronDownIcon(), tr("A&utocorrect All Overlaps"), this);
    m_autoCorrectAllAction->setStatusTip(
        tr("Increase the Offset of regions that are overlapping in all memories to avoid the overlaps."));
    m_hideDetailedViewAction = new QAction(tr("&Hide Detailed View"), this);
    m_hideDetailedViewAction->setCheckable(true);
    m_hideDetailedViewAction->setChecked(true);
    m_hideDetailedViewAction->setStatusTip(tr("Toggles between displaying all address aliases or hiding them."));

    // Both toolbars are made without a parent; the layout set on this widget takes them in.
    m_topToolBar = new QToolBar;
    m_topToolBar->setIconSize(QSize(16, 16));
    m_topToolBar->addAction(collapse);
    m_topToolBar->addAction(expand);
    m_topToolBar->addSeparator();
    m_topToolBar->addAction(m_hideDetailedViewAction);
    m_topToolBar->addSeparator();
    m_topToolBar->addAction(m_deleteAllAction);
    m_topToolBar->addAction(m_autoCorrectAllAction);

    m_memoryUsedTree = new ZelMemoryUsedTree(this);
    m_legendBar = new QToolBar;
    m_legendBar->setIconSize(QSize(16, 16));
    m_legendBar->addWidget(new QLabel(tr("Legend:"), m_legendBar));

    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_topToolBar);
    layout->addWidget(m_memoryUsedTree);
    layout->addWidget(m_legendBar);
    setLayout(layout);

    // With this as the context, both lambdas disconnect when the widget is destroyed.
    connect(collapse, &QAction::triggered, this, [this] { m_memoryUsedTree->collapseAll(); });
    connect(expand, &QAction::triggered, this, [this] { m_memoryUsedTree->expandAll(); });
    connect(m_deleteAllAction, &QAction::triggered, this, &ZelMemoryRegionsWidget::deleteAllMemoryRegions);
    connect(m_autoCorrectAllAction, &QAction::triggered, this, &ZelMemoryRegionsWidget::autoCorrectAllOverlaps);
    connect(m_hideDetailedViewAction, &QAction::triggered, this,
            &ZelMemoryRegionsWidget::updateDetailedViewVisibleState);
    // The colours exist before the first refresh, so the trees it builds can be handed
    // m_colorAssignments at once.
    updateLegend(model);
}

ZelMemoryRegionsWidget::~ZelMemoryRegionsWidget() = default;

void ZelMemoryRegionsWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt 6.4 has no colorSchemeChanged: a palette change is the scheme change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        m_deleteAllAction->setIcon(config_toolkit::deleteIcon());
}

void ZelMemoryRegionsWidget::refresh(ZelMemoryEditorModel *model)
{
    // The rows open after the rebuild are the rows open now, plus the restored ids and the memory
    // a tree asked for. The last two are used up here.
    QSet<QString> open = openMemories();
    open.unite(std::exchange(m_memoriesToOpen, {}));
    if (!m_memoryToExpand.isEmpty()) {
        open.insert(m_memoryToExpand);
        m_memoryToExpand.clear();
    }

    setUpdatesEnabled(false);
    // The hashes drop their pointers before the memory tree's items are cleared.
    m_regionsTrees.clear();
    m_rangesTrees.clear();
    clearTreeWidget(m_memoryUsedTree);

    // The option comes from this widget's style and font to measure each memory row. With
    // indentation 20 and rows 120 and 160 wide, the header's minimum width becomes 180.
    QStyleOptionViewItem option;
    option.initFrom(this);
    int maxWidth = 0;
    // Without a model the page ends empty, and the legend is cleared below.
    const QList<const ZelRegionsTree::KvHwMemoryBase *> memories =
        model ? model->physicalMemories() : QList<const ZelRegionsTree::KvHwMemoryBase *>();
    for (const ZelRegionsTree::KvHwMemoryBase *memory : memories) {
        const QString id = memory->memoryId;
        // A memory without view regions gets no row.
        if (model->memoryViewRegions(id).isEmpty())
            continue;
        auto *item = new QTreeWidgetItem(m_memoryUsedTree);
        item->setExpanded(open.contains(id));
        item->setFirstColumnSpanned(true);
        item->setData(0, ZelMemoryUsedTree::MemoryIdRole, id);
        item->setData(0, ZelMemoryUsedTree::MemoryLabelRole, memory->name.isEmpty() ? id : memory->name);
        // The size goes in as qulonglong, so the variant carries the full unsigned value.
        item->setData(0, ZelMemoryUsedTree::MemorySizeRole, QVariant::fromValue<qulonglong>(memory->size));
        const QModelIndex index = m_memoryUsedTree->model()->index(m_memoryUsedTree->indexOfTopLevelItem(item), 0);
        maxWidth = std::max(maxWidth, m_memoryUsedTree->itemDelegate()->sizeHint(option, index).width());

        // The child row spans the first column and hosts the page through setItemWidget. The
        // page's parent is the memory tree.
        auto *child = new QTreeWidgetItem(item);
        child->setFirstColumnSpanned(true);
        auto *page = new QWidget(m_memoryUsedTree);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto *tree = new ZelRegionsTree(*memory, model, m_designContext, page);
        tree->setColorAssignments(m_colorAssignments);
        tree->populate(model);
        pageLayout->addWidget(tree);
        m_regionsTrees.insert(id, tree);
        connect(tree, &ZelRegionsTree::addMemoryRegion, this, &ZelMemoryRegionsWidget::addMemoryRegion);
        connect(tree, &ZelRegionsTree::updateMemoryRegions, this, &ZelMemoryRegionsWidget::updateMemoryRegions);
        connect(tree, &ZelRegionsTree::removeMemoryRegions, this, &ZelMemoryRegionsWidget::removeMemoryRegions);
        connect(tree, &ZelRegionsTree::regionsChanged, this, &ZelMemoryRegionsWidget::regionsChanged);
        // The request is only recorded; the memory's row opens at the next refresh.
        connect(tree, &ZelRegionsTree::expandMemory, this,
                [this](const QString &memoryId) { m_memoryToExpand = memoryId; });
        // A ranges tree is added only for a memory that has an entry in memoryRanges.
        if (model->memoryRanges().contains(id))
            addRangesTree(*memory, model, page);
        m_memoryUsedTree->setItemWidget(child, 0, page);
    }
    // The new trees take the current hide setting before updates are enabled again.
    updateDetailedViewVisibleState();
    setUpdatesEnabled(true);

    const QList<ZelMemoryRegion> regions = model ? model->memoryRegions() : QList<ZelMemoryRegion>();
    // The legend is rebuilt after the trees exist, so every new tree gets the colours, including
    // those of new domains.
    updateLegend(model);
    ZelMemoryUsedDelegate *usage = m_memoryUsedTree->usageDelegate();
    usage->setMemoryRegionList(regions);
    usage->setMemoryRangeMap(model ? model->memoryRanges() : ZelMemoryRanges());
    m_memoryUsedTree->header()->setMinimumWidth(m_memoryUsedTree->indentation() + maxWidth);
    // Delete All is enabled only while some region is user-defined, and Autocorrect only while
    // hasOverlapToCorrect finds an overlap.
    m_deleteAllAction->setEnabled(hasUserDefinedRegion(regions));
    m_autoCorrectAllAction->setEnabled(hasOverlapToCorrect(regions));
}

QSet<QString> ZelMemoryRegionsWidget::openMemories() const
{
    QSet<QString> open;
    for (int i = 0; i < m_memoryUsedTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_memoryUsedTree->topLevelItem(i);
        if (item->isExpanded())
            open.insert(item->data(0, ZelMemoryUsedTree::MemoryIdRole).toString());
    }
    return open;
}

void ZelMemoryRegionsWidget::saveViewState(QSettings &settings) const
{
    // A page not filled yet keeps what it was given.
    const QSet<QString> open = m_memoryUsedTree->topLevelItemCount() > 0 ? openMemories() : m_memoriesToOpen;
    // The ids are sorted so the stored list does not depend on QSet's order.
    QStringList ids(open.cbegin(), open.cend());
    ids.sort();
    settings.setValue(QStringLiteral("openMemories"), ids);
    settings.setValue(QStringLiteral("hideDetailedView"), m_hideDetailedViewAction->isChecked());
}

void ZelMemoryRegionsWidget::restoreViewState(QSettings &settings)
{
    const QString hiddenKey = QStringLiteral("hideDetailedView");
    // Each key is taken on its own; a missing key leaves that part of the state unchanged.
    if (settings.contains(hiddenKey)) {
        m_hideDetailedViewAction->setChecked(settings.value(hiddenKey).toBool());
        updateDetailedViewVisibleState();
    }
    const QString openKey = QStringLiteral("openMemories");
    if (!settings.contains(openKey))
        return;
    const QStringList ids = settings.value(openKey).toStringList();
    const QSet<QString> open(ids.cbegin(), ids.cend());
    // With no rows yet, the ids wait in m_memoriesToOpen for the next refresh. Otherwise every row
    // opens or closes now, so rows left out of the list close.
    if (m_memoryUsedTree->topLevelItemCount() == 0) {
        m_memoriesToOpen = open;
        return;
    }
    for (int i = 0; i < m_memoryUsedTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_memoryUsedTree->topLevelItem(i);
        item->setExpanded(open.contains(item->data(0, ZelMemoryUsedTree::MemoryIdRole).toString()));
    }
}

void ZelMemoryRegionsWidget::gotoRegion(int index)
{
    // Each tree is asked to select the region. Every tree that reports a selection gets its memory
    // row opened, and the search goes on through the remaining trees.
    for (auto it = m_regionsTrees.cbegin(); it != m_regionsTrees.cend(); ++it) {
        if (!it.value()->selectRegion(index))
            continue;
        for (int i = 0; i < m_memoryUsedTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = m_memoryUsedTree->topLevelItem(i);
            if (item->data(0, ZelMemoryUsedTree::MemoryIdRole).toString() == it.key()) {
                item->setExpanded(true);
                break;
            }
        }
    }
}

void ZelMemoryRegionsWidget::updateLegend(ZelMemoryEditorModel *model)
{
    for (QAction *action : std::as_const(m_colorActions)) {
        m_legendBar->removeAction(action);
        // deleteLater, because changeColor runs from one of these actions' triggered signal and
        // calls this method; deleting at once would destroy the action while its signal is still
        // running.
        action->deleteLater();
    }
    m_colorActions.clear();
    const QList<ZelProtectionDomainParameterData> domains =
        model ? sortProtectionDomains(model->protectionDomains().values()) : QList<ZelProtectionDomainParameterData>();
    // assignDomainColors fills m_colorAssignments for the sorted domains before the actions read
    // their colours from it.
    assignDomainColors(domains, m_colorAssignments);
    // Through the QPointer, a click after the model is gone reaches changeColor with a null model,
    // and changeColor returns.
    const QPointer<ZelMemoryEditorModel> guarded(model);
    for (const ZelProtectionDomainParameterData &domain : domains) {
        auto *action = new ZelColorAction(domainLabel(domain), m_colorAssignments.value(domain.domainId), this);
        const QString domainId = domain.domainId;
        connect(action, &QAction::triggered, this, [this, guarded, domainId] { changeColor(guarded, domainId); });
        m_legendBar->addAction(action);
        m_colorActions.append(action);
    }
    m_memoryUsedTree->usageDelegate()->setDomainColors(m_colorAssignments);
    for (ZelRegionsTree *tree : std::as_const(m_regionsTrees))
        tree->setColorAssignments(m_colorAssignments);
    m_memoryUsedTree->viewport()->update();
    // Emitted only with a model. The colour map goes out by non-const reference.
    if (model)
        emit regionColorAssignmentsChanged(m_colorAssignments, *model);
}

void ZelMemoryRegionsWidget::changeColor(QPointer<ZelMemoryEditorModel> memoryModel, const QString &domainId)
{
    if (!memoryModel)
        return;
    // getColor runs its own event loop, during which this widget may be destroyed, so self is
    // checked after it returns. An invalid colour means the dialog was cancelled.
    const QPointer<ZelMemoryRegionsWidget> self(this);
    const QColor color = QColorDialog::getColor(m_colorAssignments.value(domainId), this);
    if (!self || !color.isValid())
        return;
    m_colorAssignments.insert(domainId, color);
    // The model may also go while the dialog is open. The new colour is then kept in the map but
    // not shown yet.
    if (!memoryModel)
        return; // kept; shown from the next refresh on
    // Any exception from the rebuild is logged here and does not leave the slot into Qt's event
    // handling.
    try {
        updateLegend(memoryModel.data());
    } catch (const std::exception &error) {
        qCWarning(lcLocal).noquote() << "The legend could not be rebuilt:" << error.what();
    } catch (...) {
        qCWarning(lcLocal) << "The legend could not be rebuilt";
    }
}

void ZelMemoryRegionsWidget::saveColors(QSettings &settings)
{
    settings.beginGroup(QStringLiteral("domain_color"));
    // One key per domain id, holding the QColor in a variant.
    for (auto it = m_colorAssignments.cbegin(); it != m_colorAssignments.cend(); ++it)
        settings.setValue(it.key(), QVariant::fromValue(it.value()));
    settings.endGroup();
}

void ZelMemoryRegionsWidget::restoreColors(QSettings &settings)
{
    settings.beginGroup(QStringLiteral("domain_color"));
    // Only domains already in the map are updated; ids in the settings without a domain here are
    // ignored.
    for (auto it = m_colorAssignments.begin(); it != m_colorAssignments.end(); ++it) {
        if (settings.contains(it.key()))
            it.value() = settings.value(it.key()).value<QColor>();
    }
    settings.endGroup();
}

void ZelMemoryRegionsWidget::addRangesTree(const ZelRangesTree::KvHwMemoryBase &memory, ZelMemoryEditorModel *model,
                                           QWidget *page)
{
    // The label and the ranges tree go below the regions tree on the same page. The pair is kept
    // under the memory's id.
    auto *label = new QLabel(QStringLiteral("Memory Ranges"), page);
    auto *tree = new ZelRangesTree(memory, model, m_designContext, page);
    tree->populate(model);
    page->layout()->addWidget(label);
    page->layout()->addWidget(tree);
    m_rangesTrees.insert(memory.memoryId, qMakePair(label, tree));
    connect(tree, &ZelRangesTree::submitGotoRequest, this, &ZelMemoryRegionsWidget::submitGotoRequest);
}

void ZelMemoryRegionsWidget::updateDetailedViewVisibleState()
{
    const bool hidden = m_hideDetailedViewAction->isChecked();
    for (ZelRegionsTree *tree : std::as_const(m_regionsTrees))
        tree->setViewColumnsHidden(hidden);
}

// The order follows QHash iteration over the trees, not the order of the memory rows.
QList<ZelMemoryRegion> ZelMemoryRegionsWidget::allRegions() const
{
    QList<ZelMemoryRegion> regions;
    for (const ZelRegionsTree *tree : std::as_const(m_regionsTrees))
        regions << tree->rowRegions();
    return regions;
}

void ZelMemoryRegionsWidget::deleteAllMemoryRegions()
{
    // The locations are collected first, while the rows still exist. Only user-defined regions
    // that have a location give one.
    QStringList locations;
    for (const ZelMemoryRegion &region : allRegions()) {
        if (region.location && region.guid == QLatin1String("USER_DEFINED"))
            locations << region.location->locationText();
    }
    {
        // With this widget's signals blocked, what the trees forward while deleting is swallowed.
        // After the block ends, a single removal and regionsChanged go out.
        const QSignalBlocker blocker(this);
        setUpdatesEnabled(false);
        for (ZelRegionsTree *tree : std::as_const(m_regionsTrees))
            tree->deleteAllMemoryRegions();
    }
    setUpdatesEnabled(true);
    emit removeMemoryRegions(locations);
    emit regionsChanged();
}

void ZelMemoryRegionsWidget::autoCorrectAllOverlaps()
{
    QList<ZelMemoryRegion> changed;
    {
        // The same blocking as Delete All. The regions each tree moved are gathered into a single
        // update request.
        const QSignalBlocker blocker(this);
        setUpdatesEnabled(false);
        for (ZelRegionsTree *tree : std::as_const(m_regionsTrees))
            changed << tree->autoCorrectOverlaps();
    }
    setUpdatesEnabled(true);
    emit updateMemoryRegions(changed);
    emit regionsChanged();
}

} // namespace velden::base_configurator
