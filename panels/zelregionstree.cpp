/*
 * Presents one memory's regions as an editable tree: a row per region of the memory, generated
 * UNALLOCATED rows for the gaps between them, and a closing row with the memory size and usage.
 * populate rebuilds everything from the model. It records every region name, fills region rows
 * with fillRegionRow, adds the end row and the gap rows, then gives each row but the end row a
 * button whose menu holds the tree's actions. Each row keeps its values as item data on its
 * columns or on column 0, and the getters read them back. clearTreeWidget and widgetTreeHasFocus
 * tear rows down without leaving focus or item widgets behind.
 */
#include "panels/zelregionstree.h"

#include "panels/zellocationinfowidget.h"
#include "panels/zelmemoryregiondelegate.h"
#include "panels/zelmemorytreelook.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/devicedb/kvdcdevice.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <limits>

namespace velden::base_configurator {

using config_toolkit::formatByteSize;
using config_toolkit::formatNumberWithRadix;
using config_toolkit::KvDcCore;
using config_toolkit::ZelEditableFlag;
using config_toolkit::ZelMemoryRegion;
using config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapability;

namespace {

const char kUserDefined[] = "USER_DEFINED";
// Gaps that start at or past this offset are not listed.
constexpr std::uint64_t kGapLimit = 0xFFFFFFFFu;

/// a + b, or 2^64 - 1 when the sum passes it.
std::uint64_t saturatedEnd(std::uint64_t a, std::uint64_t b)
{
    // Saturating keeps a running end from wrapping to a small number when a region reaches past
    // 2^64.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

/// The hexadecimal text of offset + size, also when the sum reaches 2^64 or more.
QString endText(std::uint64_t offset, std::uint64_t size)
{
    // Below 2^64 the sum prints as usual. Above it, the wrapped sum is padded to 16 hex digits
    // behind 0x1: offset 0xFFFFFFFFFFFFFFF0 with size 0x20 wraps to 0x10 and prints
    // 0x10000000000000010.
    if (size <= std::numeric_limits<std::uint64_t>::max() - offset)
        return formatNumberWithRadix(offset + size, 16, 8);
    return QStringLiteral("0x1") + QStringLiteral("%1").arg(offset + size, 16, 16, QLatin1Char('0')).toUpper();
}

const QIcon &cutIcon()
{
    // Built once on first use and reused after that.
    static const QIcon icon = config_toolkit::fixedThemeIcon(QStringLiteral("vrk-cut"), QStringLiteral("cut"));
    return icon;
}

const QIcon &copyIcon()
{
    static const QIcon icon = config_toolkit::fixedThemeIcon(QStringLiteral("vrk-copy"), QStringLiteral("copy"));
    return icon;
}

QSet<KvDcCore> secureCores(const ZelMemoryEditorModel::CoreMap &cores)
{
    QSet<KvDcCore> secure;
    for (const KvDcCore &core : cores) {
        // Any nonzero secure value marks the core as secure.
        if (core.secure != 0)
            secure.insert(core);
    }
    return secure;
}

QStringList sortedCoreIds(const QSet<QString> &ids)
{
    // Sorting makes the same set of cores always give the same list.
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return list;
}

} // namespace

void clearTreeWidget(QTreeWidget *tree)
{
    // Focus is cleared first when the tree or one of its descendants holds it.
    if (widgetTreeHasFocus(tree)) {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    }
    if (tree->selectionModel())
        tree->selectionModel()->clear();
    // Item widgets are taken off their cells and handed to deleteLater, which defers their
    // deletion to the event loop.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        for (int column = 0; column < tree->columnCount(); ++column) {
            if (QWidget *widget = tree->itemWidget(*it, column)) {
                tree->setItemWidget(*it, column, nullptr);
                widget->setParent(nullptr);
                widget->deleteLater();
            }
        }
    }
    // clear() runs last, after the widgets have been detached from the items it deletes.
    tree->clear();
}

bool widgetTreeHasFocus(QWidget *widget)
{
    if (!widget)
        return false;
    if (widget->hasFocus())
        return true;
    // Checks every descendant widget, not only direct children; a null widget gives false.
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(), [](const QWidget *child) { return child->hasFocus(); });
}

// --- row button ----------------------------------------------------------------------------

ZelRegionsTreeButton::ZelRegionsTreeButton(QTreeWidget *tree) : QPushButton(tree), m_tree(tree) {}

ZelRegionsTreeButton::~ZelRegionsTreeButton() = default;

void ZelRegionsTreeButton::focusInEvent(QFocusEvent *event)
{
    QPushButton::focusInEvent(event);
    // Finds the row that holds this button and makes that row current at the next column, so
    // focusing a button moves the current cell to its row.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        for (int column = 0; column < m_tree->columnCount(); ++column) {
            if (m_tree->itemWidget(*it, column) == this) {
                m_tree->setCurrentItem(*it, column + 1);
                return;
            }
        }
    }
}

// --- construction --------------------------------------------------------------------------

ZelRegionsTree::ZelRegionsTree(const KvHwMemoryBase &memory, ZelMemoryEditorModel *model, QObject *designContext,
                               QWidget *parent)
    : QTreeWidget(parent)
    , m_memoryId(memory.memoryId)
    , m_memorySize(memory.size)
    , m_regionDelegate(new ZelMemoryRegionDelegate(this))
    , m_deviceCores(model ? model->cores() : ZelMemoryEditorModel::CoreMap())
    , m_designContext(designContext)
    , m_memoryModel(model)
{
    // The region value types are registered before any flag value is stored in item data.
    registerRegionValueTypes();
    applyMemoryTreeLook(this);
    setItemDelegate(m_regionDelegate);

    QStringList labels;
    // Each index is the label count before its label is appended, so the appends set the column
    // order: buttons, Region Id, Domain, Offset, Size, one column per view region, Description.
    m_buttonsColumn = int(labels.size());
    labels << QString();
    m_nameColumn = int(labels.size());
    labels << tr("Region Id");
    m_domainColumn = int(labels.size());
    labels << tr("Domain");
    m_offsetColumn = int(labels.size());
    labels << tr("Offset");
    m_sizeColumn = int(labels.size());
    labels << tr("Size");
    m_firstViewColumn = int(labels.size());
    // With no view regions, both view indices stay equal to the index the description column then
    // takes.
    m_lastViewColumn = m_firstViewColumn;
    if (model) {
        for (const ZelMemoryViewRegion &view : model->memoryViewRegions(m_memoryId)) {
            m_lastViewColumn = int(labels.size());
            // Each view column remembers its view region, which the region, gap and end rows use
            // to fill that column.
            m_viewRegionByColumn[m_lastViewColumn] = view;
            labels << view.name;
        }
    }
    m_descriptionColumn = int(labels.size());
    labels << tr("Description");
    setHeaderLabels(labels);

    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionResizeMode(m_buttonsColumn, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);

    const QIcon paste = ZelLocationInfoWidget::pasteIcon();
    m_editAction = makeAction(tr("&Edit region"), tr("Edit the current memory region."), config_toolkit::editIcon());
    // WidgetShortcut ties each key to this tree, so it fires only while the tree has focus.
    m_editAction->setShortcutContext(Qt::WidgetShortcut);
    m_editAction->setShortcut(QKeySequence(Qt::Key_F2));
    // Edit, add and a double-click all go through editCurrentItem with the stored model.
    connect(m_editAction, &QAction::triggered, this, [this] { editCurrentItem(m_memoryModel); });
    m_addAction = makeAction(tr("&Add region"), tr("Create a new memory region."), config_toolkit::addIcon());
    m_addAction->setShortcutContext(Qt::WidgetShortcut);
    m_addAction->setShortcut(m_editAction->shortcut());
    connect(m_addAction, &QAction::triggered, this, [this] { editCurrentItem(m_memoryModel); });
    m_deleteAction =
        makeAction(tr("&Delete region"), tr("Delete the current memory region."), config_toolkit::deleteIcon());
    m_deleteAction->setShortcutContext(Qt::WidgetShortcut);
    m_deleteAction->setShortcut(QKeySequence::Delete);
    connect(m_deleteAction, &QAction::triggered, this, &ZelRegionsTree::deleteCurrentItem);
    m_deleteAllAction = makeAction(tr("De&lete all regions"), tr("Delete all user-defined regions in this memory."),
                                   config_toolkit::deleteIcon());
    connect(m_deleteAllAction, &QAction::triggered, this, &ZelRegionsTree::deleteAllMemoryRegions);
    m_cutAction = makeAction(tr("&Cut region"),
                             tr("Copy the current memory region to the clipboard and delete it."), cutIcon());
    m_cutAction->setShortcutContext(Qt::WidgetShortcut);
    m_cutAction->setShortcut(QKeySequence::Cut);
    connect(m_cutAction, &QAction::triggered, this, &ZelRegionsTree::cutCurrentItem);
    m_copyAction =
        makeAction(tr("C&opy region"), tr("Copy the current memory region to the clipboard."), copyIcon());
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    m_copyAction->setShortcut(QKeySequence::Copy);
    connect(m_copyAction, &QAction::triggered, this, &ZelRegionsTree::copyCurrentItem);
    m_pasteAboveAction = makeAction(
        tr("Pa&ste above region"),
        tr("Paste the memory region from the clipboard above the current selection."), paste);
    m_pasteAboveAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_pasteAboveAction, &QAction::triggered, this, &ZelRegionsTree::pasteAboveCurrentItem);
    m_pasteOverAction = makeAction(
        tr("&Paste over region"),
        tr("Paste the memory region from the clipboard over the current selection."), paste);
    m_pasteOverAction->setShortcutContext(Qt::WidgetShortcut);
    m_pasteOverAction->setShortcut(QKeySequence::Paste);
    connect(m_pasteOverAction, &QAction::triggered, this, &ZelRegionsTree::pasteAtCurrentItem);
    m_pasteBelowAction = makeAction(
        tr("Paste &below region"),
        tr("Paste the memory region from the clipboard below the current selection."), paste);
    m_pasteBelowAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_pasteBelowAction, &QAction::triggered, this, &ZelRegionsTree::pasteBelowCurrentItem);
    m_autoCorrectAction = makeAction(
        tr("A&utocorrect overlaps"),
        tr("Increase the Offset of regions that are overlapping in this memory to avoid the overlaps."),
        config_toolkit::chevronDownIcon());
    m_autoCorrectAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_autoCorrectAction, &QAction::triggered, this, [this] { autoCorrectOverlaps(); });
    m_moveUpAction = makeAction(tr("&Move region up"),
                                tr("Move the memory region above the previous memory region."),
                                config_toolkit::arrowUpIcon());
    m_moveUpAction->setShortcutContext(Qt::WidgetShortcut);
    m_moveUpAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    connect(m_moveUpAction, &QAction::triggered, this, &ZelRegionsTree::moveUpCurrentItem);
    m_moveDownAction = makeAction(tr("Mo&ve region down"),
                                  tr("Move the memory region below the next memory region."),
                                  config_toolkit::arrowDownIcon());
    m_moveDownAction->setShortcutContext(Qt::WidgetShortcut);
    m_moveDownAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(m_moveDownAction, &QAction::triggered, this, &ZelRegionsTree::moveDownCurrentItem);
    m_moveToAction = makeAction(
        tr("Move region &to..."),
        tr("Move the allocation of the currently selected memory region to a different memory."), QIcon());

    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { editCurrentItem(m_memoryModel); });

    m_moveToMenu = new QMenu(this);
    m_moveToAction->setMenu(m_moveToMenu);

    // Each call makes a new separator action owned by the tree.
    auto separator = [this] {
        auto *action = new QAction(this);
        action->setSeparator(true);
        return action;
    };
    addActions({m_editAction, m_addAction, m_deleteAction, m_deleteAllAction, separator(), m_autoCorrectAction,
                m_moveUpAction, m_moveDownAction, m_moveToAction, separator(), m_cutAction, m_copyAction,
                m_pasteAboveAction, m_pasteOverAction, m_pasteBelowAction});
    // The context menu shows the tree's own actions in the order added above.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // One menu for all row buttons: a menu per row would tie every action to each row.
    m_rowMenu = new QMenu(this);
    // The row menu holds the same action objects, so an action's enabled state shows the same in
    // both menus.
    m_rowMenu->addActions(actions());

    // Enabled states are recomputed whenever the selection or the clipboard changes, and once here
    // for the start.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &ZelRegionsTree::updateActionEnabledStates);
    if (QClipboard *clipboard = QApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &ZelRegionsTree::updateActionEnabledStates);
    updateActionEnabledStates();
}

ZelRegionsTree::~ZelRegionsTree() = default;

QAction *ZelRegionsTree::makeAction(const QString &text, const QString &statusTip, const QIcon &icon)
{
    auto *action = new QAction(icon, text, this);
    action->setStatusTip(statusTip);
    return action;
}

void ZelRegionsTree::changeEvent(QEvent *event)
{
    QTreeWidget::changeEvent(event);
    // Qt 6.4 has no colorSchemeChanged: a palette change is the scheme change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The delete icons are fetched again after a palette change so that they follow the new
        // palette.
        m_deleteAllAction->setIcon(config_toolkit::deleteIcon());
        m_deleteAction->setIcon(config_toolkit::deleteIcon());
    }
}

int ZelRegionsTree::lastColumn() const
{
    // This is the description column, since it is the last label added.
    return columnCount() - 1;
}

// --- rows ----------------------------------------------------------------------------------

void ZelRegionsTree::populate(ZelMemoryEditorModel *model)
{
    setUpdatesEnabled(false);
    // An open popup, such as a row menu, is closed before the rows and buttons are cleared.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    clearTreeWidget(this);
    // The name registry and the move-target cache hold data from the previous population and are
    // rebuilt here.
    m_nameRegistry.clear();
    m_moveTargetsCache.clear();
    m_protectionDomains = model ? model->protectionDomains() : ZelProtectionDomains();

    // The rows are made first and added at once: inserting rows one by one in a filled tree
    // moves the index of every row widget below.
    QList<QTreeWidgetItem *> rows;
    ZelAddressCoverage used;
    if (model) {
        const QList<ZelMemoryRegion> &regions = model->memoryRegions();
        // The loop walks every region of every memory, and i, the index into this full list, is
        // what each row stores as its region index.
        for (int i = 0; i < regions.size(); ++i) {
            const ZelMemoryRegion &region = regions.at(i);
            const ZelProtectionDomainParameterData domain = m_protectionDomains.value(region.protection);
            // Every region's name is registered, including those of other memories, so generated
            // gap names stay unique across all memories.
            m_nameRegistry.add(region.name, sortedCoreIds(domain.accessibleCores));
            // Only this memory's regions become rows and count as used bytes.
            if (region.memoryId != m_memoryId)
                continue;
            auto *item = new QTreeWidgetItem;
            fillRegionRow(item, model, region, i);
            rows.append(item);
            used.add(region.address, region.size);
        }
    }
    // The end row goes in before the gaps are inserted, so the gap up to the memory size is filled
    // too. The red overrun test uses the last region row added, which follows the model's order.
    rows.append(makeEndRow(used.size(), rows.isEmpty() ? nullptr : rows.last()));
    rows = withUnallocatedRows(model, rows, used);
    // The cache serves only while the rows are filled.
    m_moveTargetsCache.clear();
    addTopLevelItems(rows);
    for (QTreeWidgetItem *item : std::as_const(rows)) {
        // Region rows get an edit button, gap rows an add button, and the end row, always last,
        // gets none. Buttons are set after addTopLevelItems, since an item widget needs its item
        // in the tree.
        if (isRegionRow(item))
            setItemWidget(item, m_buttonsColumn, createRowButton(false));
        else if (item != rows.last())
            setItemWidget(item, m_buttonsColumn, createRowButton(true));
    }

    for (int column = 0; column < columnCount(); ++column)
        resizeColumnToContents(column);
    updateGeometries();
    setUpdatesEnabled(true);
    updateActionEnabledStates();
}

void ZelRegionsTree::fillRegionRow(QTreeWidgetItem *item, ZelMemoryEditorModel *model, const ZelMemoryRegion &region,
                                   int index)
{
    const ZelEditableFlags editable(region.editableFields);
    setRegionIndex(item, index);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    setRegionGuid(item, region.guid);
    setRegionEditableFields(item, editable);
    setRegionRequiredCapabilities(item, KvHwMemoryCapabilities(region.requiredCapabilities));
    // Move targets are worked out only when the region may change memory; otherwise the row
    // carries an empty list.
    if (model && (region.editableFields & int(ZelEditableFlag::MemoryId))) {
        // Regions of equal needs share their targets, computed once per population.
        const QPair<int, QString> key(region.requiredCapabilities, region.protection);
        auto it = m_moveTargetsCache.find(key);
        if (it == m_moveTargetsCache.end())
            it = m_moveTargetsCache.insert(key, moveTargets(model, region));
        setRegionMoveTargets(item, *it);
    } else {
        setRegionMoveTargets(item, {});
    }
    // A region without a location stores an empty text.
    setRegionLocation(item, region.location ? region.location->locationText() : QString());

    // The domain cell shows the domain's assigned color, or black when none is assigned.
    item->setData(m_domainColumn, Qt::DecorationRole, m_colorAssignments.value(region.protection, QColor(Qt::black)));

    item->setText(m_nameColumn, region.name);
    setCellDimmed(item, m_nameColumn, !editable.testFlag(ZelEditableFlag::Name));
    setRegionName(item, region.name);

    setCellDimmed(item, m_descriptionColumn, !editable.testFlag(ZelEditableFlag::Description));
    setRegionDescription(item, region.description);
    item->setFont(m_descriptionColumn, QFontDatabase::systemFont(QFontDatabase::GeneralFont));

    setCellDimmed(item, m_domainColumn, !editable.testFlag(ZelEditableFlag::Protection));
    QString domainText;
    // A domain id with no entry shows as UNKNOWN DOMAIN with its id; a found domain shows its
    // display name, or its id when the name is empty.
    if (region.protection.isEmpty()) {
        domainText = tr("<NONE>");
    } else if (const auto it = m_protectionDomains.constFind(region.protection); it != m_protectionDomains.cend()) {
        domainText = it->displayName.isEmpty() ? it->domainId : it->displayName;
    } else {
        domainText = tr("UNKNOWN DOMAIN (%1)").arg(region.protection);
    }
    // setRegionDomain also marks the item as a region row, and gap and end rows never pass through
    // it.
    setRegionDomain(item, domainText, region.protection);

    item->setText(m_sizeColumn,
                  QStringLiteral("%1 (%2)").arg(formatNumberWithRadix(region.size, 16, 8), formatByteSize(region.size)));
    setCellDimmed(item, m_sizeColumn, !editable.testFlag(ZelEditableFlag::Size));
    setRegionSize(item, region.size);

    item->setText(m_offsetColumn, formatNumberWithRadix(region.address, 16, 8));
    setCellDimmed(item, m_offsetColumn, !editable.testFlag(ZelEditableFlag::Address));
    setRegionOffset(item, region.address);

    config_toolkit::KvDcCoreSet domainCores;
    // Without a device, domainCores stays empty and every view cell is struck through.
    if (model && model->device())
        domainCores = m_protectionDomains.value(region.protection).coresOfDevice(*model->device());
    QFont struck = font();
    struck.setStrikeOut(true);
    // Each view cell is always dimmed. It is struck through when none of the view's cores is among
    // the region domain's cores on this device, and its address is blank when the model gives
    // none.
    for (const auto &[column, view] : m_viewRegionByColumn) {
        const std::optional<std::uint64_t> address =
            model ? model->viewAddressOfRegion(view, region.address) : std::nullopt;
        item->setText(column, address ? formatNumberWithRadix(*address, 16, 8) : QString());
        setCellDimmed(item, column, true);
        const bool seen = std::any_of(view.cores.cbegin(), view.cores.cend(),
                                      [&](const KvDcCore &core) { return domainCores.count(core) != 0; });
        if (!seen)
            item->setFont(column, struck);
    }
}

QTreeWidgetItem *ZelRegionsTree::makeEndRow(std::uint64_t used, const QTreeWidgetItem *last)
{
    auto *end = new QTreeWidgetItem;
    // The offset cell normally shows the memory size. When the last region row ends past that
    // size, the cell shows both the maximum and the actual end, in red.
    end->setText(m_offsetColumn, formatNumberWithRadix(m_memorySize, 16, 8));
    bool pastEnd = false;
    if (last) {
        const std::uint64_t offset = regionOffset(last);
        const std::uint64_t size = regionSize(last);
        if (endPasses(offset, size, m_memorySize)) {
            pastEnd = true;
            end->setText(m_offsetColumn, tr("MAX: %1\nACT: %2")
                                             .arg(formatNumberWithRadix(m_memorySize, 16, 8), endText(offset, size)));
        }
    }
    // The offset and size values both hold the memory size, so withUnallocatedRows treats this row
    // as starting at the memory's end.
    setRegionOffset(end, m_memorySize);
    setRegionSize(end, m_memorySize);
    end->setTextAlignment(m_sizeColumn, Qt::AlignLeft | Qt::AlignTop);
    // For example, memory 0x1000 with 0x1200 bytes used reads FREE: (- followed by the byte count
    // of 0x200, in red.
    const bool overFull = used > m_memorySize;
    end->setText(m_sizeColumn,
                 tr("USED: (%1)\nFREE: (%2%3)")
                     .arg(formatByteSize(used), overFull ? QStringLiteral("-") : QString(),
                          formatByteSize(overFull ? used - m_memorySize : m_memorySize - used)));
    for (const auto &[column, view] : m_viewRegionByColumn) {
        // View cells show where each view region ends.
        end->setText(column, endText(view.address, view.size));
        end->setData(column, ValueRole, QVariant::fromValue<qulonglong>(view.size));
    }
    for (int column = 0; column < columnCount(); ++column)
        setCellDimmed(end, column, true);
    if (pastEnd)
        end->setForeground(m_offsetColumn, QBrush(Qt::red, Qt::SolidPattern));
    if (overFull)
        end->setForeground(m_sizeColumn, QBrush(Qt::red, Qt::SolidPattern));
    return end;
}

QList<QTreeWidgetItem *> ZelRegionsTree::withUnallocatedRows(ZelMemoryEditorModel *model,
                                                             const QList<QTreeWidgetItem *> &rows,
                                                             const ZelAddressCoverage &used)
{
    QList<QTreeWidgetItem *> result;
    result.reserve(rows.size() * 2);
    QStringList allCores;
    // Generated gap names are checked against every core of the device.
    for (auto it = m_deviceCores.cbegin(); it != m_deviceCores.cend(); ++it)
        allCores << it.key();
    // Rows may overlap or come in any order: a gap starts at the highest end reached so far,
    // and bytes that a later row holds are left out of it.
    std::uint64_t reached = 0;
    for (QTreeWidgetItem *row : rows) {
        const std::uint64_t offset = regionOffset(row);
        const std::uint64_t size = regionSize(row);
        const QList<std::pair<std::uint64_t, std::uint64_t>> gaps =
            reached < offset ? used.gapsIn(reached, offset) : QList<std::pair<std::uint64_t, std::uint64_t>>();
        for (const auto &[start, length] : gaps) {
            // A gap at or past kGapLimit ends this row's gaps, but the row itself is still added.
            if (start >= kGapLimit)
                break;
            auto *item = new QTreeWidgetItem;
            result.append(item);
            // Gap rows carry the USER_DEFINED guid, every defined editable flag and no required
            // capabilities.
            setRegionGuid(item, QString::fromLatin1(kUserDefined));
            setRegionEditableFields(item, ZelEditableFlags(ZelMemoryRegion::kDefinedFlagBits));
            setRegionRequiredCapabilities(item, KvHwMemoryCapabilities());
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(m_domainColumn, Qt::DecorationRole, QColor(0xF1F1F1));
            // The stored name is a unique name built from the memory id, while the cell shows
            // UNALLOCATED.
            setRegionName(item, m_nameRegistry.uniqueName(QStringLiteral("%1_REGION").arg(m_memoryId), allCores));
            item->setText(m_nameColumn, tr("UNALLOCATED"));
            item->setText(m_domainColumn, tr("<NONE>"));
            setRegionOffset(item, start);
            item->setText(m_offsetColumn, formatNumberWithRadix(start, 16, 8));
            for (const auto &[column, view] : m_viewRegionByColumn) {
                const std::optional<std::uint64_t> address =
                    model ? model->viewAddressOfRegion(view, start) : std::nullopt;
                item->setText(column, address ? formatNumberWithRadix(*address, 16, 8) : QString());
                item->setData(column, ValueRole, QVariant::fromValue<qulonglong>(start));
            }
            item->setText(m_sizeColumn,
                          QStringLiteral("%1 (%2)").arg(formatNumberWithRadix(length, 16, 8), formatByteSize(length)));
            setRegionSize(item, length);
            const int last = lastColumn();
            for (int column = 0; column <= last; ++column) {
                if (column >= 1)
                    setCellDimmed(item, column, true);
                // The first column, the last column and the columns between get different border
                // types, and column 0 is left undimmed.
                int borders = 5;
                if (column == 0)
                    borders = 13;
                else if (column == last)
                    borders = 7;
                item->setData(column, kBorderTypeRole, QVariant::fromValue(ZelBorderTypes(borders)));
            }
        }
        result.append(row);
        // The running end only grows, so an overlapped or out-of-order row never makes an earlier
        // stretch count as a gap.
        reached = std::max(reached, saturatedEnd(offset, size));
    }
    return result;
}

QList<ZelMoveTarget> ZelRegionsTree::moveTargets(ZelMemoryEditorModel *model, const ZelMemoryRegion &region)
{
    QList<ZelMoveTarget> targets;
    if (!model || !(region.editableFields & int(ZelEditableFlag::MemoryId)))
        return targets;
    const int caps = region.requiredCapabilities;
    // The target memory must offer every required capability other than Secure; Secure is checked
    // separately through the cores.
    const int rest = caps & ~int(KvHwMemoryCapability::Secure);
    const QSet<QString> domainCores = m_protectionDomains.value(region.protection).accessibleCores;
    for (const KvHwMemoryBase *memory : model->physicalMemories()) {
        const QString id = memory->memoryId;
        if (id == m_memoryId)
            continue;
        if (rest != 0 && (memory->capabilities.toInt() & rest) != rest)
            continue;
        const ZelMemoryEditorModel::CoreMap seen = model->coresSeeingMemory(id);
        // Every core of the region's domain must see the target, and a domain with no cores
        // passes.
        const bool allSeen = std::all_of(domainCores.cbegin(), domainCores.cend(),
                                         [&seen](const QString &core) { return seen.contains(core); });
        if (!allSeen)
            continue;
        if (caps & int(KvHwMemoryCapability::Secure)) {
            const QSet<KvDcCore> secure = secureCores(seen);
            // A secure region needs at least one secure core that sees the target, and
            // allCoresSeeMemory must accept those cores with the required capabilities.
            if (secure.isEmpty() || !allCoresSeeMemory(*model, id, secure, caps))
                continue;
        }
        // The entry's label is the memory's name, or its id when the name is empty.
        targets.append({id, memory->name.isEmpty() ? id : memory->name});
    }
    return targets;
}

const ZelMemoryViewRegion &ZelRegionsTree::viewRegionOfColumn(int column) const
{
    // A column without a view region gets a shared default-constructed region.
    static const ZelMemoryViewRegion none;
    const auto it = m_viewRegionByColumn.find(column);
    return it != m_viewRegionByColumn.end() ? it->second : none;
}

ZelRegionsTreeButton *ZelRegionsTree::createRowButton(bool unallocated)
{
    auto *button = new ZelRegionsTreeButton(this);
    // StrongFocus lets the button take focus by tab or by click, which moves the current row
    // through focusInEvent.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(16, 16));
    button->setIcon(unallocated ? config_toolkit::addIcon() : config_toolkit::editIcon());
    // Every button opens the same shared m_rowMenu.
    button->setMenu(m_rowMenu);
    return button;
}

bool ZelRegionsTree::selectRegion(int index)
{
    // index is a position in the model's full region list, so a region of another memory finds no
    // row and gives false.
    clearSelection();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        // Gap and end rows have no index (-1): a negative index finds no row.
        if (!isRegionRow(item) || regionIndex(item) != index)
            continue;
        setCurrentItem(item);
        // Scrolling and focus wait for the next event loop pass, and then act on whatever item is
        // current.
        QTimer::singleShot(0, this, [this] {
            if (QTreeWidgetItem *current = currentItem()) {
                scrollToItem(current, QAbstractItemView::EnsureVisible);
                setFocus(Qt::OtherFocusReason);
            }
        });
        return true;
    }
    return false;
}

void ZelRegionsTree::setViewColumnsHidden(bool hidden)
{
    for (const auto &entry : m_viewRegionByColumn) {
        if (entry.first < columnCount())
            header()->setSectionHidden(entry.first, hidden);
    }
}

void ZelRegionsTree::setColorAssignments(const QHash<QString, QColor> &colors)
{
    m_colorAssignments = colors;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        // Only region rows are recolored; gap rows keep their fixed light fill.
        if (isRegionRow(item))
            item->setData(m_domainColumn, Qt::DecorationRole,
                          m_colorAssignments.value(regionDomainId(item), QColor(Qt::black)));
    }
}

// --- row data ------------------------------------------------------------------------------

void ZelRegionsTree::setRegionName(QTreeWidgetItem *item, const QString &name)
{
    item->setData(m_nameColumn, ValueRole, name);
}

QString ZelRegionsTree::regionName(const QTreeWidgetItem *item) const
{
    return item->data(m_nameColumn, ValueRole).toString();
}

void ZelRegionsTree::setRegionDomain(QTreeWidgetItem *item, const QString &text, const QString &domainId)
{
    item->setText(m_domainColumn, text);
    item->setData(m_domainColumn, ValueRole, domainId);
    // Marks the row as a region row for isRegionRow.
    item->setData(0, RegionRowRole, true);
}

QString ZelRegionsTree::regionDomainId(const QTreeWidgetItem *item) const
{
    return item->data(m_domainColumn, ValueRole).toString();
}

void ZelRegionsTree::setRegionOffset(QTreeWidgetItem *item, std::uint64_t offset)
{
    item->setData(m_offsetColumn, ValueRole, QVariant::fromValue<qulonglong>(offset));
}

std::uint64_t ZelRegionsTree::regionOffset(const QTreeWidgetItem *item) const
{
    return item->data(m_offsetColumn, ValueRole).toULongLong();
}

void ZelRegionsTree::setRegionSize(QTreeWidgetItem *item, std::uint64_t size)
{
    item->setData(m_sizeColumn, ValueRole, QVariant::fromValue<qulonglong>(size));
}

std::uint64_t ZelRegionsTree::regionSize(const QTreeWidgetItem *item) const
{
    return item->data(m_sizeColumn, ValueRole).toULongLong();
}

void ZelRegionsTree::setRegionDescription(QTreeWidgetItem *item, const QString &description)
{
    item->setText(m_descriptionColumn, description);
}

QString ZelRegionsTree::regionDescription(const QTreeWidgetItem *item) const
{
    // The description is read back from the cell text, since it has no separate value.
    return item->text(m_descriptionColumn);
}

void ZelRegionsTree::setRegionGuid(QTreeWidgetItem *item, const QString &guid)
{
    item->setData(0, GuidRole, guid);
}

QString ZelRegionsTree::regionGuid(const QTreeWidgetItem *item) const
{
    return item->data(0, GuidRole).toString();
}

void ZelRegionsTree::setRegionEditableFields(QTreeWidgetItem *item, ZelEditableFlags fields)
{
    item->setData(0, EditableRole, QVariant::fromValue(fields));
}

ZelRegionsTree::ZelEditableFlags ZelRegionsTree::regionEditableFields(const QTreeWidgetItem *item) const
{
    return item->data(0, EditableRole).value<ZelEditableFlags>();
}

void ZelRegionsTree::setRegionRequiredCapabilities(QTreeWidgetItem *item, KvHwMemoryCapabilities capabilities)
{
    item->setData(0, CapabilitiesRole, QVariant::fromValue(capabilities));
}

ZelRegionsTree::KvHwMemoryCapabilities ZelRegionsTree::regionRequiredCapabilities(const QTreeWidgetItem *item) const
{
    return item->data(0, CapabilitiesRole).value<KvHwMemoryCapabilities>();
}

void ZelRegionsTree::setRegionMoveTargets(QTreeWidgetItem *item, const QList<ZelMoveTarget> &targets)
{
    item->setData(0, MoveTargetsRole, QVariant::fromValue(targets));
}

QList<ZelMoveTarget> ZelRegionsTree::regionMoveTargets(const QTreeWidgetItem *item) const
{
    return item->data(0, MoveTargetsRole).value<QList<ZelMoveTarget>>();
}

void ZelRegionsTree::setRegionIndex(QTreeWidgetItem *item, int index)
{
    item->setData(0, IndexRole, index);
}

int ZelRegionsTree::regionIndex(const QTreeWidgetItem *item) const
{
    const QVariant value = item->data(0, IndexRole);
    // Rows without an index, which are the gap and end rows, give -1.
    return value.isValid() ? value.toInt() : -1;
}

bool ZelRegionsTree::isRegionRow(const QTreeWidgetItem *item) const
{
    // A null item is not a region row.
    return item && item->data(0, RegionRowRole).toBool();
}

void ZelRegionsTree::setRegionLocation(QTreeWidgetItem *item, const QString &location)
{
    item->setData(0, LocationRole, location);
}

QString ZelRegionsTree::regionLocation(const QTreeWidgetItem *item) const
{
    return item->data(0, LocationRole).toString();
}

void ZelRegionsTree::setCellDimmed(QTreeWidgetItem *item, int column, bool dimmed)
{
    setTreeCellDimmed(this, item, column, dimmed);
}

} // namespace velden::base_configurator
