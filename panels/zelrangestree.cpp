/*
 * Shows one memory's reserved ranges in a read-only tree sorted by offset, and turns a click on a
 * row's link cell into a goto request. The constructor fixes the column layout. populate rebuilds
 * every row from the model's ranges for the stored memory id, and the row setters keep each value
 * under ValueRole or LocationRole beside its display text. checkGotoLinkSelected reads back the
 * location stored by setRangeLocation and emits submitGotoRequest with the model's device id.
 */
#include "panels/zelrangestree.h"

#include "panels/zelmemorytreelook.h"
#include "panels/zelregionstree.h"
#include "toolkit/core/kvlinkicon.h"
#include "toolkit/core/kvstringutils.h"

#include <QFontDatabase>
#include <QHeaderView>

#include <algorithm>

namespace velden::base_configurator {

using config_toolkit::formatByteSize;
using config_toolkit::formatNumberWithRadix;
using config_toolkit::ZelMemoryRegion;

ZelRangesTree::ZelRangesTree(const KvHwMemoryBase &memory, ZelMemoryEditorModel *model, QObject *designContext,
                             QWidget *parent)
    : QTreeWidget(parent)
    , m_memoryId(memory.memoryId)
    , m_memorySize(memory.size)
    , m_designContext(designContext)
    , m_memoryModel(model)
{
    applyMemoryTreeLook(this);
    QStringList labels;
    // Each column index is the label count before its label is appended, so the order of the
    // appends fixes the columns: 0 range id, 1 link, 2 offset, 3 size, 4 included regions, 5
    // description.
    m_rangeIdColumn = int(labels.size());
    labels << tr("Range Id");
    m_linkColumn = int(labels.size());
    labels << QString();
    m_offsetColumn = int(labels.size());
    labels << tr("Offset");
    m_sizeColumn = int(labels.size());
    labels << tr("Size");
    m_includedRegionsColumn = int(labels.size());
    labels << tr("Included Regions");
    m_descriptionColumn = int(labels.size());
    labels << tr("Description");
    setHeaderLabels(labels);

    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    // Every click arrives here, and checkGotoLinkSelected ignores all columns but the link column.
    connect(this, &QTreeWidget::itemClicked, this, &ZelRangesTree::checkGotoLinkSelected);
}

ZelRangesTree::~ZelRangesTree() = default;

void ZelRangesTree::populate(ZelMemoryEditorModel *model)
{
    // Updates stay off while rows are rebuilt and come back on only after the columns are resized.
    setUpdatesEnabled(false);
    clearTreeWidget(this);
    QList<ZelMemoryRange> ranges;
    if (model) {
        const ZelMemoryRanges &byMemory = model->memoryRanges();
        // A null model, or a memory with no entry in the model, leaves the list empty and gives an
        // empty tree.
        if (const auto it = byMemory.constFind(m_memoryId); it != byMemory.cend())
            ranges = *it;
    }
    // stable_sort keeps the model's order among ranges with equal offsets.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const ZelMemoryRange &a, const ZelMemoryRange &b) { return a.offset < b.offset; });

    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const ZelMemoryRange &range : std::as_const(ranges)) {
        auto *item = new QTreeWidgetItem(this);
        setRangeLocation(item, range.location.locationText());
        setRangeName(item, range.name);
        item->setIcon(m_linkColumn, config_toolkit::linkIcon());
        setRangeDescription(item, range.description);
        item->setFont(m_descriptionColumn, general);
        QStringList included;
        // model is non-null here, because ranges can only be non-empty when the model was found
        // above.
        for (const ZelMemoryRegion &region : model->overlappingRegions(range))
            included << region.name;
        setRangeIncludedRegions(item, included);
        item->setFont(m_includedRegionsColumn, general);
        // The size shows as 8-digit hex with a readable byte count, and setRangeSize keeps the raw
        // number under ValueRole.
        item->setText(m_sizeColumn,
                      QStringLiteral("%1 (%2)").arg(formatNumberWithRadix(range.size, 16, 8), formatByteSize(range.size)));
        setRangeSize(item, range.size);
        item->setText(m_offsetColumn, formatNumberWithRadix(range.offset, 16, 8));
        setRangeOffset(item, range.offset);
        for (int column = 0; column < columnCount(); ++column)
            setTreeCellDimmed(this, item, column, true);
    }
    for (int column = 0; column < columnCount(); ++column)
        resizeColumnToContents(column);
    updateGeometries();
    setUpdatesEnabled(true);
}

void ZelRangesTree::checkGotoLinkSelected(QTreeWidgetItem *item, int column)
{
    // Only clicks on an item's link cell count, and only while a model is set, since its device id
    // is part of the request.
    if (!item || column != m_linkColumn || !m_memoryModel)
        return;
    const QString location = rangeLocation(item);
    if (location.isEmpty())
        return;
    // The location text is the only field filled; the three other location fields stay empty.
    emit submitGotoRequest(
        config_toolkit::KvLocationInfoLocation(m_memoryModel->deviceId(), location, QString(), QString(), QString()));
}

void ZelRangesTree::setRangeName(QTreeWidgetItem *item, const QString &name)
{
    item->setText(m_rangeIdColumn, name);
    item->setData(m_rangeIdColumn, ValueRole, name);
}

void ZelRangesTree::setRangeOffset(QTreeWidgetItem *item, std::uint64_t offset)
{
    item->setData(m_offsetColumn, ValueRole, QVariant::fromValue<qulonglong>(offset));
}

void ZelRangesTree::setRangeSize(QTreeWidgetItem *item, std::uint64_t size)
{
    item->setData(m_sizeColumn, ValueRole, QVariant::fromValue<qulonglong>(size));
}

void ZelRangesTree::setRangeIncludedRegions(QTreeWidgetItem *item, const QStringList &names)
{
    item->setText(m_includedRegionsColumn, names.join(u','));
}

void ZelRangesTree::setRangeDescription(QTreeWidgetItem *item, const QString &description)
{
    item->setText(m_descriptionColumn, description);
}

void ZelRangesTree::setRangeLocation(QTreeWidgetItem *item, const QString &location)
{
    // The location is stored on column 0 whatever the link column is, and rangeLocation reads it
    // back from there.
    item->setData(0, LocationRole, location);
}

QString ZelRangesTree::rangeLocation(const QTreeWidgetItem *item) const
{
    return item->data(0, LocationRole).toString();
}

} // namespace velden::base_configurator
