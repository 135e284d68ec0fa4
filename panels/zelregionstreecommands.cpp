// The editing commands of a regions tree: enabled states, add and edit, delete, move, the
// clipboard and the overlap correction. Each command changes the rows, then sends the regions
// it changed through the tree's signals.
#include "panels/zeleditmemoryregiondialog.h"
#include "panels/offsetinputdialog.h"
#include "panels/zelregionclipboard.h"
#include "panels/zelregionstree.h"
#include "toolkit/windows/kvfilemanager.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace velden::base_configurator {

using config_toolkit::ZelEditableFlag;
using config_toolkit::ZelMemoryRegion;
using config_toolkit::fitter::fitlib::KvFitChipLocation;
using config_toolkit::fitter::fitlib::KvFitChipLocationParseException;

namespace {

// Built once on first call and shared afterwards; a region whose guid equals this text counts as
// created by the user, which is what cut and delete-all test for.
const QString &userDefinedGuid()
{
    static const QString guid = QStringLiteral("USER_DEFINED");
    return guid;
}

/// The fields a paste may write into an existing region, each when its flag allows it.
constexpr int kPastableFields = int(ZelEditableFlag::Name) | int(ZelEditableFlag::Size)
    | int(ZelEditableFlag::Address) | int(ZelEditableFlag::Description) | int(ZelEditableFlag::Protection);

// Returns null when the application has no clipboard, so callers check the result before reading
// formats from it.
const QMimeData *clipboardData()
{
    QClipboard *clipboard = QApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

/// The same stored region as far as the editor can tell.
bool sameRegion(const ZelMemoryRegion &a, const ZelMemoryRegion &b)
{
    // Description, protection and editable fields are not compared, so a region whose description
    // or domain differs still matches its stored copy.
    return a.memoryId == b.memoryId && a.address == b.address && a.guid == b.guid && a.name == b.name
        && a.size == b.size && a.requiredCapabilities == b.requiredCapabilities;
}

} // namespace

// --- row helpers ---------------------------------------------------------------------------

ZelMemoryRegion ZelRegionsTree::regionFromItem(const QTreeWidgetItem *item) const
{
    // The memory id comes from the tree, not the row, so every region built here belongs to the
    // memory this tree shows.
    ZelMemoryRegion region;
    region.memoryId = m_memoryId;
    region.name = regionName(item);
    region.address = regionOffset(item);
    region.size = regionSize(item);
    region.guid = regionGuid(item);
    region.editableFields = regionEditableFields(item).toInt();
    region.requiredCapabilities = regionRequiredCapabilities(item).toInt();
    region.description = regionDescription(item);
    region.protection = regionDomainId(item);
    // An empty location text leaves the region without a location; later code treats such a region
    // as not stored.
    const QString location = regionLocation(item);
    if (!location.isEmpty()) {
        try {
            region.location = KvFitChipLocation::parseCached(location);
        } catch (const KvFitChipLocationParseException &) {
            // A text that is no location leaves the region without one.
        }
    }
    return region;
}

QList<ZelMemoryRegion> ZelRegionsTree::rowRegions() const
{
    // Rows that are not region rows are skipped, so the list can be shorter than the row count.
    QList<ZelMemoryRegion> regions;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = topLevelItem(i);
        if (isRegionRow(item))
            regions.append(regionFromItem(item));
    }
    return regions;
}

bool ZelRegionsTree::hasRegionRowBelow(int row) const
{
    // Starting at max(row + 1, 0) makes a row of -1, or any lower value, scan from the top.
    for (int i = std::max(row + 1, 0); i < topLevelItemCount(); ++i) {
        if (isRegionRow(topLevelItem(i)))
            return true;
    }
    return false;
}

// Works in two passes so the shift is all or nothing. The first pass computes each new offset
// without touching a row; if any shifted offset cannot be formed, it returns an empty list and no
// row changes. The second pass writes the offsets. Every scanned row is shifted, including rows
// that are not regions, but only region rows are returned for the caller to send on.
QList<QTreeWidgetItem *> ZelRegionsTree::shiftOffsets(int fromRow, const ZelOffsetShift &shift)
{
    QList<QTreeWidgetItem *> rows;
    QList<std::uint64_t> offsets;
    // The end row stays where it is.
    for (int k = std::max(fromRow, 0); k < topLevelItemCount() - 1; ++k) {
        QTreeWidgetItem *row = topLevelItem(k);
        // The first region row whose address is locked stops the scan, so it and every row after
        // it keep their offsets.
        if (isRegionRow(row) && !regionEditableFields(row).testFlag(ZelEditableFlag::Address))
            break;
        const std::optional<std::uint64_t> offset = shiftedOffset(regionOffset(row), shift);
        if (!offset)
            return {};
        rows.append(row);
        offsets.append(*offset);
    }
    QList<QTreeWidgetItem *> moved;
    for (int k = 0; k < rows.size(); ++k) {
        setRegionOffset(rows.at(k), offsets.at(k));
        if (isRegionRow(rows.at(k)))
            moved.append(rows.at(k));
    }
    return moved;
}

// The shift starts at index + 1 and runs before the row is removed, so the removed row itself is
// never shifted and the indices stay valid while shifting.
QList<QTreeWidgetItem *> ZelRegionsTree::removeItem(QTreeWidgetItem *item, bool closeGap)
{
    // A row that is not top level, or not in the tree, is left alone and nothing moves.
    const int index = indexOfTopLevelItem(item);
    if (index < 0)
        return {};
    QList<QTreeWidgetItem *> moved;
    if (closeGap)
        moved = shiftOffsets(index + 1, ZelOffsetShift{regionSize(item), true});
    model()->removeRow(index);
    return moved;
}

// Removing a region row leaves its space empty. Removing a non-region row with a region row below
// pulls the following rows up by that row's size. The location is read before removal because the
// item is gone afterwards.
void ZelRegionsTree::deleteItem(QTreeWidgetItem *item)
{
    const int index = indexOfTopLevelItem(item);
    if (index < 0)
        return;
    const bool region = isRegionRow(item);
    const QString location = regionLocation(item);
    const bool closeGap = !region && hasRegionRowBelow(index);
    QList<ZelMemoryRegion> movedRegions;
    for (const QTreeWidgetItem *moved : removeItem(item, closeGap))
        movedRegions.append(regionFromItem(moved));

    // The two changes of one deletion are one undo step; a failed change takes the step back.
    const QPointer<config_toolkit::KvFileManager> files =
        qobject_cast<config_toolkit::KvFileManager *>(m_designContext.data());
    // The macro is only opened when the context is a file manager with undo on; the QPointer is
    // checked again before closing because the emits may destroy the manager.
    const bool macro = files && files->undoEnabled();
    if (macro)
        files->beginUndoMacro(tr("Delete memory region"));
    // Moved regions go out before the removal, and an empty list is still sent when nothing moved.
    emit updateMemoryRegions(movedRegions);
    if (region)
        emit removeMemoryRegions({location});
    if (macro && files)
        files->endUndoMacro();
}

// --- enabled states ------------------------------------------------------------------------

void ZelRegionsTree::updateActionEnabledStates()
{
    QTreeWidgetItem *current = currentItem();
    const int n = topLevelItemCount();
    const int i = current ? indexOfTopLevelItem(current) : -1;
    const bool regionRow = isRegionRow(current);
    const ZelEditableFlags editable = current ? regionEditableFields(current) : ZelEditableFlags();
    const QMimeData *clip = clipboardData();
    // Pasting is offered only when the clipboard holds the region format written by mimeData, not
    // plain text.
    const bool canPaste = clip && clip->hasFormat(regionMimeType());

    m_editAction->setVisible(regionRow);
    // Adding is offered on non-region rows other than the last one, which is the end row.
    m_addAction->setVisible(!regionRow && i < n - 1);
    // A region row can always be deleted; another row can be deleted only when a region row lies
    // below it for the gap to close onto.
    m_deleteAction->setEnabled(regionRow || hasRegionRowBelow(i));
    m_cutAction->setEnabled(regionRow);
    m_copyAction->setEnabled(regionRow);
    // Cut is narrowed to regions the user created and hidden for the rest, while copy stays
    // enabled for every region row.
    if (regionRow) {
        const bool userDefined = regionGuid(current) == userDefinedGuid();
        m_cutAction->setEnabled(userDefined);
        m_cutAction->setVisible(userDefined);
    }

    bool userDefined = false;
    bool overlap = false;
    ZelMemoryRegion previous;
    // Walks the region rows in order, comparing each with the one before. previous starts
    // default-built, so the first row is tested against that default value. Only rows whose
    // address may change count, because only those can be corrected. delete-all depends on whether
    // any user-created region exists.
    for (int row = 0; row < n; ++row) {
        const QTreeWidgetItem *item = topLevelItem(row);
        if (!isRegionRow(item))
            continue;
        userDefined = userDefined || regionGuid(item) == userDefinedGuid();
        const std::uint64_t offset = regionOffset(item);
        if (!overlap && regionEditableFields(item).testFlag(ZelEditableFlag::Address)
            && endPasses(previous.address, previous.size, offset))
            overlap = true;
        previous.address = offset;
        previous.size = regionSize(item);
    }
    m_deleteAllAction->setEnabled(userDefined);
    // Pasting above needs only a current row; pasting over or below is barred on the end row.
    m_pasteAboveAction->setEnabled(current && canPaste);
    m_pasteOverAction->setEnabled(i < n - 1 && canPaste);
    m_pasteBelowAction->setEnabled(i < n - 1 && canPaste);
    m_autoCorrectAction->setEnabled(overlap);

    // Both rows change their offset: both must allow it.
    const bool addressEditable = editable.testFlag(ZelEditableFlag::Address);
    auto mayMove = [this](int row) {
        return regionEditableFields(topLevelItem(row)).testFlag(ZelEditableFlag::Address);
    };
    m_moveUpAction->setEnabled(addressEditable && i > 0 && mayMove(i - 1));
    // With n rows, i < n - 2 keeps the row from moving down into the end row at n - 1.
    m_moveDownAction->setEnabled(addressEditable && i >= 0 && i < n - 2 && mayMove(i + 1));

    // The menu is rebuilt on each update, so the connections made below belong to actions that are
    // cleared next time.
    m_moveToMenu->clear();
    const QList<ZelMoveTarget> targets = current ? regionMoveTargets(current) : QList<ZelMoveTarget>();
    for (int position = 0; position < targets.size(); ++position) {
        const QString memoryId = targets.at(position).first;
        const QString display = targets.at(position).second;
        // The leading & gives each target a number key: the first target reads "&1 name".
        const QString text = tr("&%1 %2").arg(position + 1).arg(display);
        // A movable region gets a choice of placing it after the target's regions or at an offset
        // typed by the user; a locked region gets one entry that keeps its address.
        if (addressEditable) {
            QMenu *sub = m_moveToMenu->addMenu(text);
            connect(sub->addAction(tr("After existing regions")), &QAction::triggered, this,
                    [this, memoryId] { handleSourceMoveCurrentItemToMemory(memoryId); });
            connect(sub->addAction(tr("Specify offset")), &QAction::triggered, this,
                    [this, display, memoryId] { handleSourceMoveCurrentItemToMemoryAndOffset(display, memoryId); });
        } else {
            connect(m_moveToMenu->addAction(text), &QAction::triggered, this,
                    [this, memoryId] { handleSourceMoveCurrentItemToMemory(memoryId); });
        }
    }
    m_moveToAction->setEnabled(!m_moveToMenu->actions().isEmpty());
}

// --- add and edit --------------------------------------------------------------------------

void ZelRegionsTree::editCurrentItem(ZelMemoryEditorModel *memoryModel)
{
    QTreeWidgetItem *current = currentItem();
    if (!isEnabled() || !current)
        return;
    const int index = indexOfTopLevelItem(current);
    // The last row is the end row and is never edited.
    if (index < 0 || index >= topLevelItemCount() - 1)
        return;
    editMemoryRegion(index, regionFromItem(current), memoryModel);
}

void ZelRegionsTree::editMemoryRegion(int row, const ZelMemoryRegion &region, ZelMemoryEditorModel *memoryModel)
{
    QStringList allCores;
    if (memoryModel)
        allCores = memoryModel->cores().keys();
    config_toolkit::ZelRegionNameRegistry names;
    // Collects the names of all other regions in the model, each with the sorted cores of its
    // protection domain, so the dialog can check the new name against them. A domain that is
    // unknown or has no cores falls back to all cores of the model.
    if (memoryModel) {
        for (const ZelMemoryRegion &other : memoryModel->memoryRegions()) {
            // The region being edited is skipped, so keeping its own name is not reported as a
            // clash.
            if (sameRegion(other, region))
                continue;
            QStringList cores;
            if (const auto domain = m_protectionDomains.constFind(other.protection);
                domain != m_protectionDomains.cend()) {
                cores = QStringList(domain->accessibleCores.cbegin(), domain->accessibleCores.cend());
                cores.sort();
            }
            names.add(other.name, cores.isEmpty() ? allCores : cores);
        }
    }
    QList<ZelMemoryViewRegion> viewRegions;
    for (const auto &entry : m_viewRegionByColumn)
        viewRegions.append(entry.second);

    // The tree may go while the dialog runs (a refresh): it is watched, the dialog is not its child.
    const QPointer<ZelRegionsTree> self(this);
    const auto dialog = std::make_unique<ZelEditMemoryRegionDialog>(m_protectionDomains, region.editableFields, &names,
                                                                     viewRegions, memoryModel);
    dialog->setRegionId(region.name);
    dialog->setDomain(region.protection);
    dialog->setOffset(region.address);
    dialog->setSize(region.size);
    dialog->setDescription(region.description);
    const int result = dialog->exec();
    // A rejected dialog or a tree destroyed during exec ends here without touching any row.
    if (!self || result != QDialog::Accepted)
        return;
    const config_toolkit::KvResultOrError<std::uint64_t> offset = dialog->offset();
    const config_toolkit::KvResultOrError<std::uint64_t> size = dialog->size();
    // If the offset or size text cannot be read, the row is left as it was.
    if (!offset || !size)
        return;
    const QString id = dialog->regionId();
    const QString description = dialog->description();
    const QString domainId = dialog->domainId();
    const bool changed = id != region.name || offset.value() != region.address || size.value() != region.size
        || description != region.description || domainId != region.protection;
    // The row is looked up again by index because the item pointer may not have survived the
    // dialog; nothing is sent when no value changed.
    QTreeWidgetItem *item = topLevelItem(row);
    if (!changed || !item)
        return;
    setRegionName(item, id);
    setRegionOffset(item, offset.value());
    setRegionSize(item, size.value());
    setRegionDomain(item, dialog->domainText(), domainId);
    setRegionDescription(item, description);
    emit updateMemoryRegions({regionFromItem(item)});
    emit regionsChanged();
}

// --- delete --------------------------------------------------------------------------------

void ZelRegionsTree::deleteCurrentItem()
{
    QTreeWidgetItem *current = currentItem();
    if (!isEnabled() || !current)
        return;
    deleteItem(current);
    emit regionsChanged();
}

void ZelRegionsTree::deleteAllMemoryRegions()
{
    setUpdatesEnabled(false);
    QStringList locations;
    // Runs from the bottom up, so removing row k never shifts the rows still to be visited.
    for (int k = topLevelItemCount() - 1; k >= 0; --k) {
        const QTreeWidgetItem *item = topLevelItem(k);
        if (regionGuid(item) != userDefinedGuid())
            continue;
        const QString location = regionLocation(item);
        // Rows without a location are removed from the tree but not named in the signal.
        if (!location.isEmpty())
            locations.append(location);
        model()->removeRow(k);
    }
    setUpdatesEnabled(true);
    emit removeMemoryRegions(locations);
    emit regionsChanged();
}

// --- move ----------------------------------------------------------------------------------

void ZelRegionsTree::moveUpCurrentItem()
{
    QTreeWidgetItem *current = currentItem();
    if (!isEnabled() || !current)
        return;
    const int i = indexOfTopLevelItem(current);
    // The current row takes the offset of the row above, and the row above moves to just after it.
    if (i > 0)
        tradePlaces(current, topLevelItem(i - 1));
}

void ZelRegionsTree::moveDownCurrentItem()
{
    QTreeWidgetItem *current = currentItem();
    if (!isEnabled() || !current)
        return;
    const int i = indexOfTopLevelItem(current);
    // The end row never trades places.
    if (i >= 0 && i < topLevelItemCount() - 2)
        tradePlaces(topLevelItem(i + 1), current);
}

// first takes second's offset and second is placed right after first. Example: above at 0x100 size
// 0x20 and current at 0x120 size 0x40; moving current up sets current to 0x100 and the row above
// to 0x140. If the new end cannot be formed, neither row changes.
void ZelRegionsTree::tradePlaces(QTreeWidgetItem *first, QTreeWidgetItem *second)
{
    // Both rows change their offset: both must allow it.
    if (!regionEditableFields(first).testFlag(ZelEditableFlag::Address)
        || !regionEditableFields(second).testFlag(ZelEditableFlag::Address))
        return;
    const std::uint64_t offset = regionOffset(second);
    const std::optional<std::uint64_t> next = regionEnd(offset, regionSize(first));
    if (!next)
        return;
    setRegionOffset(first, offset);
    setRegionOffset(second, *next);
    QList<ZelMemoryRegion> regions;
    // Only rows with a location are sent, since only those are stored.
    for (const QTreeWidgetItem *item : {first, second}) {
        if (!regionLocation(item).isEmpty())
            regions.append(regionFromItem(item));
    }
    emit updateMemoryRegions(regions);
    emit regionsChanged();
}

void ZelRegionsTree::handleSourceMoveCurrentItemToMemory(const QString &targetMemoryId)
{
    QTreeWidgetItem *current = currentItem();
    if (!isEnabled() || !isRegionRow(current))
        return;
    const ZelMemoryRegion region = regionFromItem(current);
    std::uint64_t offset = region.address;
    // A movable region goes after the highest end of the target memory's regions, or to 0 when it
    // has none. Example: regions at 0 size 0x100 and at 0x200 size 0x80 give 0x280. A locked
    // region keeps its address.
    if (region.editableFields & int(ZelEditableFlag::Address)) {
        offset = 0;
        if (m_memoryModel) {
            for (const ZelMemoryRegion &other : m_memoryModel->memoryRegions()) {
                if (other.memoryId != targetMemoryId)
                    continue;
                const std::optional<std::uint64_t> end = regionEnd(other.address, other.size);
                // Nothing fits after a region that reaches 2^64.
                if (!end)
                    return;
                offset = std::max(offset, *end);
            }
        }
    }
    moveItemToMemoryAndOffset(current, region, targetMemoryId, offset);
}

void ZelRegionsTree::handleSourceMoveCurrentItemToMemoryAndOffset(const QString &targetMemoryDisplay,
                                                                  const QString &targetMemoryId)
{
    const QTreeWidgetItem *source = currentItem();
    if (!isEnabled() || !isRegionRow(source) || !regionEditableFields(source).testFlag(ZelEditableFlag::Address))
        return;
    const QPointer<ZelRegionsTree> self(this);
    // The current item is read again after the dialog, since the tree and its selection may have
    // changed while it ran.
    const std::optional<std::uint64_t> offset = askRegionMoveOffset(targetMemoryDisplay, this);
    if (!self || !offset)
        return;
    QTreeWidgetItem *current = currentItem();
    if (isRegionRow(current))
        moveItemToMemoryAndOffset(current, regionFromItem(current), targetMemoryId, *offset);
}

void ZelRegionsTree::moveItemToMemoryAndOffset(QTreeWidgetItem *item, const ZelMemoryRegion &fromRegion,
                                               const QString &targetMemoryId, std::uint64_t targetOffset)
{
    // The gap is not closed here; the region is removed from this tree and announced with its new
    // memory and offset.
    removeItem(item, false);
    ZelMemoryRegion moved = fromRegion;
    moved.memoryId = targetMemoryId;
    moved.address = targetOffset;
    emit expandMemory(targetMemoryId);
    emit updateMemoryRegions({moved});
    emit regionsChanged();
}

// --- clipboard -----------------------------------------------------------------------------

QMimeData *ZelRegionsTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Only the first item is used, and only if it is a region row; otherwise no data is made.
    if (items.isEmpty() || !isRegionRow(items.first()))
        return nullptr;
    const QTreeWidgetItem *item = items.first();
    const ZelClipboardRegion region{regionName(item),
                                    regionSize(item),
                                    regionGuid(item),
                                    regionEditableFields(item),
                                    regionRequiredCapabilities(item),
                                    regionDomainId(item),
                                    regionDescription(item)};
    auto *data = new QMimeData;
    data->setData(regionMimeType(), writeRegionClipboard(region));
    // Alongside the region format, plain text of "Header:value" pairs joined by commas is stored,
    // skipping columns without a header.
    QStringList entries;
    for (int column = 0; column < columnCount(); ++column) {
        const QString header = headerItem()->text(column);
        if (!header.isEmpty())
            entries << tr("%1:%2").arg(header, item->text(column));
    }
    data->setText(entries.join(QStringLiteral(", ")));
    return data;
}

void ZelRegionsTree::copyCurrentItem()
{
    if (!isEnabled())
        return;
    // The clipboard takes ownership of the data when it is set.
    if (QMimeData *data = mimeData({currentItem()}))
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void ZelRegionsTree::cutCurrentItem()
{
    QTreeWidgetItem *current = currentItem();
    // Only regions the user created may go this way.
    if (!isEnabled() || !isRegionRow(current) || regionGuid(current) != userDefinedGuid())
        return;
    QMimeData *data = mimeData({current});
    if (!data)
        return;
    // The clipboard is filled before deleting, so the region can still be pasted after its row is
    // gone.
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    const QPointer<ZelRegionsTree> self(this);
    deleteItem(current);
    // deleteItem emits signals whose receivers may destroy the tree, so it is checked before the
    // last emit.
    if (self)
        emit regionsChanged();
}

void ZelRegionsTree::pasteAboveCurrentItem()
{
    QTreeWidgetItem *current = currentItem();
    if (!isEnabled() || !current)
        return;
    const QMimeData *data = clipboardData();
    // The clipboard is checked before inserting, so no blank row is ever left behind when it holds
    // no region.
    if (!regionFromMimeData(data))
        return;
    const int index = indexOfTopLevelItem(current);
    model()->insertRow(index);
    // The new blank row sits at the current index, pushing the current row down; if the paste
    // fails, the row is removed again.
    if (!pasteIntoItem(topLevelItem(index), data, true)) {
        model()->removeRow(index);
        return;
    }
    emit regionsChanged();
}

void ZelRegionsTree::pasteAtCurrentItem()
{
    QTreeWidgetItem *current = currentItem();
    // The end row takes no region.
    if (!isEnabled() || !current || indexOfTopLevelItem(current) >= topLevelItemCount() - 1)
        return;
    if (pasteIntoItem(current, clipboardData(), true))
        emit regionsChanged();
}

void ZelRegionsTree::pasteBelowCurrentItem()
{
    if (!isEnabled())
        return;
    QTreeWidgetItem *current = currentItem();
    // With no current row the region goes to the top; an index past n - 1 would put it below the
    // end row.
    const int index = current ? indexOfTopLevelItem(current) + 1 : 0;
    if (index > topLevelItemCount() - 1)
        return;
    const QMimeData *data = clipboardData();
    if (!regionFromMimeData(data))
        return;
    model()->insertRow(index);
    if (!pasteIntoItem(topLevelItem(index), data, true)) {
        model()->removeRow(index);
        return;
    }
    emit regionsChanged();
}

bool ZelRegionsTree::pasteIntoItem(QTreeWidgetItem *item, const QMimeData *data, bool uniqueName)
{
    const std::optional<ZelClipboardRegion> pasted = regionFromMimeData(data);
    const int row = item ? indexOfTopLevelItem(item) : -1;
    if (!pasted || row < 0)
        return false;
    // Over an existing region only the fields it lets change are written; its guid and
    // editable fields stay, so the clipboard never unlocks it.
    const bool over = isRegionRow(item);
    // An inserted blank row allows all defined fields; an existing region allows only its own
    // editable fields, and nothing is pasted when none of them is pastable.
    const int allowed = over ? regionEditableFields(item).toInt() : ZelMemoryRegion::kDefinedFlagBits;
    if ((allowed & kPastableFields) == 0)
        return false;
    auto allows = [allowed](ZelEditableFlag flag) { return (allowed & int(flag)) != 0; };

    std::uint64_t offset = regionOffset(item);
    // A movable row is packed right after the row above it, or placed at 0 on the first row.
    // Example: the row above at 0x100 size 0x40 gives 0x140. A locked row keeps its offset.
    if (allows(ZelEditableFlag::Address)) {
        offset = 0;
        if (row > 0) {
            const QTreeWidgetItem *above = topLevelItem(row - 1);
            const std::optional<std::uint64_t> end = regionEnd(regionOffset(above), regionSize(above));
            if (!end)
                return false;
            offset = *end;
        }
    }
    const std::uint64_t size = allows(ZelEditableFlag::Size) ? pasted->size : regionSize(item);
    // A size that does not fit from the chosen offset fails the paste before any field is written.
    if (!fitsBelowTop(offset, size))
        return false;

    QStringList deviceCores;
    for (auto it = m_deviceCores.cbegin(); it != m_deviceCores.cend(); ++it)
        deviceCores << it.key();
    // The name is made unique across the cores of the whole device, so a pasted copy does not
    // clash with the region it was copied from.
    const QString name = uniqueName ? m_nameRegistry.uniqueName(pasted->name, deviceCores) : pasted->name;
    QString domain = regionDomainId(item);
    QString display = item->text(m_domainColumn);
    if (allows(ZelEditableFlag::Protection)) {
        domain = pasted->domain;
        const auto it = m_protectionDomains.constFind(domain);
        // An unknown domain shows as <NONE>; a known one shows its display name, or its id when
        // that is empty.
        display = it == m_protectionDomains.cend() ? tr("<NONE>")
                                                   : (it->displayName.isEmpty() ? it->domainId : it->displayName);
    }

    if (!over) {
        setRegionGuid(item, pasted->guid);
        setRegionEditableFields(item, pasted->editableFields);
    }
    // Required capabilities are written only into a new row or into a region that allows every
    // defined field.
    if (!over || allowed == ZelMemoryRegion::kDefinedFlagBits)
        setRegionRequiredCapabilities(item, pasted->requiredCapabilities);
    if (allows(ZelEditableFlag::Name))
        setRegionName(item, name);
    setRegionSize(item, size);
    setRegionDomain(item, display, domain);
    setRegionOffset(item, offset);
    if (allows(ZelEditableFlag::Description))
        setRegionDescription(item, pasted->description);

    QList<ZelMemoryRegion> regions{regionFromItem(item)};
    if (row + 1 < topLevelItemCount()) {
        // The rows below are packed against the pasted region; past 2^64 none can move.
        const std::optional<std::uint64_t> end = regionEnd(offset, size);
        const QTreeWidgetItem *next = topLevelItem(row + 1);
        // The rows below are shifted by shiftBetween from the next row's offset to the pasted
        // region's end; a failed shift moves none of them.
        const QList<QTreeWidgetItem *> moved = end ? shiftOffsets(row + 1, shiftBetween(regionOffset(next), *end))
                                                   : QList<QTreeWidgetItem *>();
        for (const QTreeWidgetItem *movedItem : moved)
            regions.append(regionFromItem(movedItem));
    }
    emit updateMemoryRegions(regions);
    return true;
}

// --- overlaps ------------------------------------------------------------------------------

QList<ZelMemoryRegion> ZelRegionsTree::autoCorrectOverlaps()
{
    if (!isEnabled())
        return {};
    // Repaints are held while offsets change row by row.
    setUpdatesEnabled(false);
    ZelMemoryRegion previous;
    QList<ZelMemoryRegion> corrected;
    for (int k = 0; k < model()->rowCount(); ++k) {
        QTreeWidgetItem *item = topLevelItem(k);
        if (!item)
            continue;
        const ZelMemoryRegion current = regionFromItem(item);
        // Only stored regions take part.
        if (!current.location)
            continue;
        // The first stored region never moves, since previous has no location until one is seen. A
        // corrected region becomes previous, so each later region is measured against the new
        // position and corrections chain down the tree.
        if (previous.location && (current.editableFields & int(ZelEditableFlag::Address))) {
            if (const std::optional<std::uint64_t> offset =
                    offsetBehind(previous.address, previous.size, current.address, current.size)) {
                setRegionOffset(item, *offset);
                previous = regionFromItem(item);
                corrected.append(previous);
                continue;
            }
        }
        previous = current;
    }
    setUpdatesEnabled(true);
    emit updateMemoryRegions(corrected);
    emit regionsChanged();
    return corrected;
}

} // namespace velden::base_configurator
