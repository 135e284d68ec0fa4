/*
 * A tree whose top-level rows are memory bars painted by its own delegate, which the tree creates
 * and parents. Tooltip requests are handled in event. toolTipAt then reads the delegate's boxes
 * for the row under the pointer, as they were last painted, and names the region and the ranges
 * that hold the point.
 */
#include "panels/zelmemoryusedtree.h"

#include "panels/zelmemoryuseddelegate.h"
#include "toolkit/core/kvrichtext.h"
#include "toolkit/core/kvstringutils.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace velden::base_configurator {

using config_toolkit::formatByteSize;
using config_toolkit::formatNumberWithRadix;
using config_toolkit::ZelMemoryRegion;

namespace {

QString paragraphBreak(const QString &text)
{
    // Gives the %5 prefix: nothing for the first entry and a blank line before each later one.
    return text.isEmpty() ? QString() : QStringLiteral("\n\n");
}

} // namespace

ZelMemoryUsedTree::ZelMemoryUsedTree(QWidget *parent) : QTreeWidget(parent)
{
    // Rows are not selectable, and the single column sizes to its contents under a hidden header.
    setSelectionMode(QAbstractItemView::NoSelection);
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_usageDelegate = new ZelMemoryUsedDelegate(this);
    setItemDelegate(m_usageDelegate);
}

ZelMemoryUsedTree::~ZelMemoryUsedTree() = default;

QString ZelMemoryUsedTree::toolTipAt(const QPoint &viewportPos) const
{
    // Only the boxes of the row under the point count: rows scrolled or folded away since
    // their last paint keep boxes at places they no longer occupy.
    const QTreeWidgetItem *item = itemAt(viewportPos);
    // Only top-level rows have bars; child rows and empty space give no tooltip.
    if (!item || item->parent())
        return QString();
    const QString memoryId = item->data(0, MemoryIdRole).toString();

    QString text;
    // An id with no boxes yet, never painted, binds to an empty static list instead of a
    // temporary.
    static const ZelMemoryUsedDelegate::RegionBoxes noRegions;
    const auto regionsIt = m_usageDelegate->regionBoxes().constFind(memoryId);
    const ZelMemoryUsedDelegate::RegionBoxes &regions =
        regionsIt == m_usageDelegate->regionBoxes().cend() ? noRegions : *regionsIt;
    // Only the first region box in drawing order that holds the point is named.
    for (const auto &[box, region] : regions) {
        if (!box.contains(viewportPos))
            continue;
        // The five arguments fill %1 to %5, and %5 places the separator first; offset and size are
        // given in radix 16 and in byte units.
        text += QCoreApplication::translate("ZelMemoryUsedTree", "%5Id: %1\nOffset: %2\nSize: %3 (%4)")
                    .arg(region.name, formatNumberWithRadix(region.address, 16, 8),
                         formatNumberWithRadix(region.size, 16, 8), formatByteSize(region.size), paragraphBreak(text));
        break;
    }
    static const ZelMemoryUsedDelegate::RangeBoxes noRanges;
    const auto rangesIt = m_usageDelegate->rangeBoxes().constFind(memoryId);
    const ZelMemoryUsedDelegate::RangeBoxes &ranges = rangesIt == m_usageDelegate->rangeBoxes().cend() ? noRanges : *rangesIt;
    // Unlike regions, every range box holding the point is added.
    for (const auto &[box, range] : ranges) {
        if (!box.contains(viewportPos))
            continue;
        text += QCoreApplication::translate("ZelMemoryUsedTree", "%5Range: %1\nOffset: %2\nSize: %3 (%4)")
                    .arg(range.name, formatNumberWithRadix(range.offset, 16, 8),
                         formatNumberWithRadix(range.size, 16, 8), formatByteSize(range.size), paragraphBreak(text));
        QStringList names;
        // Lists the regions the range overlaps, joined by commas.
        for (const ZelMemoryRegion &region : m_usageDelegate->regionsInRange(range))
            names << region.name;
        if (!names.isEmpty())
            text += QCoreApplication::translate("ZelMemoryUsedTree", "\nIncludes regions:\n") + names.join(u',');
    }
    return text;
}

bool ZelMemoryUsedTree::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::event(event);
    // A ToolTip event that is not a QHelpEvent goes to the tree's normal handling.
    auto *help = dynamic_cast<QHelpEvent *>(event);
    if (!help)
        return QTreeWidget::event(event);
    // The request comes in the tree's coordinates; the boxes were painted in the viewport's.
    const QString text = toolTipAt(viewport()->mapFrom(this, help->pos()));
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Names come from the design: text that would read as markup is shown as plain text.
        QToolTip::showText(help->globalPos(), config_toolkit::plainToolTip(text));
    }
    // Returns true in both cases, so the tree's own item tooltip is never shown over these rows.
    return true;
}

} // namespace velden::base_configurator
