/*
 * Builds the columns of the address summary. assembleColumns drops empty columns and pads each
 * remaining one with hidden boxes, so that it covers the addresses from 0 up to the highest end in
 * any column. It then prepends an address column with one box per distinct start address. Merging
 * joins runs of boxes with equal colours and text lines into one box that spans the run, and
 * deletes the originals. Boxes are created with new and returned in the column lists.
 */
#include "panels/zeladdresssummarywidget.h"

#include "panels/zelmemorytextbox.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/memory/zeladdressspan.h"

#include <algorithm>
#include <limits>
#include <set>

namespace velden::base_configurator {

namespace {

ZelMemoryTextBox *newHiddenBox(quint64 start, quint64 end)
{
    auto *box = new ZelMemoryTextBox(QColor(Qt::black), QColor(Qt::black), start, end);
    box->setVisible(false);
    return box;
}

} // namespace

quint64 ZelAddressSummaryWidget::boxEndAddress(quint64 start, quint64 size)
{
    // When lastAddressOf gives no address, the box becomes empty and ends at the address before
    // its start. For example, start 0x1000 gives end 0xFFF; start 0 gives end 0.
    if (const std::optional<std::uint64_t> last = lastAddressOf(start, size))
        return *last;
    return start == 0 ? 0 : start - 1;
}

void ZelAddressSummaryWidget::fillColumnGaps(ZelTextBoxColumns &columns)
{
    // Takes the highest end over all columns, so every column is padded out to the same last
    // address.
    quint64 maxEnd = 0;
    for (const ZelTextBoxColumn &column : std::as_const(columns)) {
        for (const ZelMemoryTextBox *box : column)
            maxEnd = std::max(maxEnd, box->endAddress());
    }
    for (ZelTextBoxColumn &column : columns) {
        if (column.isEmpty())
            continue;
        // Columns are taken in their given order. For example, boxes 0x10–0x1F and 0x40–0x4F with
        // maxEnd 0x7F gain the fillers 0x0–0xF, 0x20–0x3F and 0x50–0x7F.
        ZelTextBoxColumn filled;
        filled.reserve(column.size() * 2 + 2);
        if (const quint64 first = column.first()->startAddress(); first != 0)
            filled.append(newHiddenBox(0, first - 1));
        for (qsizetype i = 0; i < column.size(); ++i) {
            ZelMemoryTextBox *box = column.at(i);
            filled.append(box);
            if (i + 1 == column.size())
                break;
            // Nothing follows a box that ends at the top of the address space.
            const quint64 end = box->endAddress();
            const quint64 next = column.at(i + 1)->startAddress();
            // Touching or overlapping neighbours, where end + 1 is at least next, get no filler.
            if (end != std::numeric_limits<quint64>::max() && end + 1 < next)
                filled.append(newHiddenBox(end + 1, next - 1));
        }
        if (const quint64 last = column.last()->endAddress(); last < maxEnd)
            filled.append(newHiddenBox(last + 1, maxEnd));
        column = std::move(filled);
    }
}

void ZelAddressSummaryWidget::assembleColumns(const QList<std::pair<ZelTextBoxColumn, QString>> &titledColumns,
                                              ZelTextBoxColumns &columns, QStringList &titles)
{
    ZelTextBoxColumns result;
    QStringList names;
    for (const auto &[column, title] : titledColumns) {
        if (column.isEmpty())
            continue;
        result.append(column);
        names.append(title);
    }
    fillColumnGaps(result);
    // The address column is built after padding, so it spans the same range. "Address" is
    // prepended only when that column has boxes. With no nonempty input, columns ends up holding
    // one empty column and titles stays empty.
    result.prepend(buildAddressColumn(result));
    if (!result.first().isEmpty())
        names.prepend(tr("Address"));
    columns.clear();
    columns = std::move(result);
    titles.clear();
    titles = std::move(names);
}

ZelTextBoxColumn ZelAddressSummaryWidget::buildAddressColumn(const ZelTextBoxColumns &columns)
{
    // The set sorts the starts and removes duplicates. Each address box reaches the address before
    // the next start, and the last one reaches the highest end. For example, starts 0, 0x100 and
    // 0x180 with highest end 0x1FF give 0–0xFF, 0x100–0x17F and 0x180–0x1FF.
    std::set<quint64> starts;
    quint64 maxEnd = 0;
    for (const ZelTextBoxColumn &column : columns) {
        for (const ZelMemoryTextBox *box : column) {
            starts.insert(box->startAddress());
            maxEnd = std::max(maxEnd, box->endAddress());
        }
    }
    ZelTextBoxColumn result;
    result.reserve(qsizetype(starts.size()));
    for (auto it = starts.begin(); it != starts.end(); ++it) {
        const auto next = std::next(it);
        const quint64 end = next == starts.end() ? maxEnd : *next - 1;
        auto *box = new ZelMemoryTextBox(QColor(Qt::white), QColor(Qt::black), *it, end);
        box->setTopText(config_toolkit::formatNumberWithRadix(*it, 16, 8));
        box->setBottomText(QStringLiteral(" "));
        result.append(box);
    }
    return result;
}

bool ZelAddressSummaryWidget::boxesAlike(const ZelMemoryTextBox *first, const ZelMemoryTextBox *second,
                                         bool requireTouching)
{
    if (first->fillColor() != second->fillColor() || first->textColor() != second->textColor())
        return false;
    if (requireTouching) {
        // The two boxes must be adjacent in either order, with one starting at the address after
        // the other's end. The max check keeps end + 1 from wrapping to 0.
        const auto follows = [](const ZelMemoryTextBox *before, const ZelMemoryTextBox *after) {
            return before->endAddress() != std::numeric_limits<quint64>::max()
                   && after->startAddress() == before->endAddress() + 1;
        };
        if (!follows(first, second) && !follows(second, first))
            return false;
    }
    // Top and bottom texts are not compared, so a merged box carries those of its first box.
    return first->titleLines() == second->titleLines() && first->subtitleLines() == second->subtitleLines()
           && first->detailLines() == second->detailLines() && first->noteLines() == second->noteLines();
}

ZelMemoryTextBox *ZelAddressSummaryWidget::mergeBoxRun(const ZelTextBoxColumn &run)
{
    const ZelMemoryTextBox *first = run.first();
    // The merged box runs from the first box's start to the last box's end, which covers the run
    // only when the run is in ascending address order. Its texts and lines are copied from the
    // first box alone.
    auto *merged =
        new ZelMemoryTextBox(first->fillColor(), first->textColor(), first->startAddress(), run.last()->endAddress());
    merged->setTopText(first->topText());
    merged->setBottomText(first->bottomText());
    for (const QString &line : first->titleLines())
        merged->addTitleLine(line);
    for (const QString &line : first->subtitleLines())
        merged->addSubtitleLine(line);
    for (const QString &line : first->detailLines())
        merged->addDetailLine(line);
    for (const QString &line : first->noteLines())
        merged->addNoteLine(line);
    return merged;
}

ZelTextBoxColumn ZelAddressSummaryWidget::mergeAdjacentBoxes(const ZelTextBoxColumn &boxes, bool requireTouching)
{
    ZelTextBoxColumn result;
    ZelTextBoxColumn run;
    // Each run is replaced by one merged box and its boxes are deleted, so the input column must
    // not be used for them afterwards.
    const auto closeRun = [&] {
        result.append(mergeBoxRun(run));
        qDeleteAll(run);
        run.clear();
    };
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        ZelMemoryTextBox *box = boxes.at(i);
        // Only the next box is compared, so a run grows while consecutive neighbours stay alike.
        // For example, A, A, A, B gives one merged box and then B. The last box of a run is
        // already in run, so it is closed here and not appended a second time.
        if (i + 1 < boxes.size() && boxesAlike(box, boxes.at(i + 1), requireTouching)) {
            if (run.isEmpty())
                run.append(box);
            run.append(boxes.at(i + 1));
            continue;
        }
        if (!run.isEmpty())
            closeRun();
        else
            result.append(box);
    }
    return result;
}

} // namespace velden::base_configurator
