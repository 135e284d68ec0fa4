#include "panels/zeladdresssummarywidget.h"

#include "panels/zelmemorytextbox.h"

#include <algorithm>
#include <set>

namespace velden::base_configurator {

namespace {

constexpr double kBoxGap = 1.0;

} // namespace

void ZelAddressSummaryWidget::layoutColumns(ZelTextBoxColumns &columns)
{
    if (columns.isEmpty())
        return;
    for (ZelTextBoxColumn &column : columns) {
        std::sort(column.begin(), column.end(), [](const ZelMemoryTextBox *a, const ZelMemoryTextBox *b) {
            return a->startAddress() < b->startAddress();
        });
    }
    equalizeColumnWidths(columns);
    for (const ZelTextBoxColumn &column : std::as_const(columns)) {
        double y = 0.0;
        for (ZelMemoryTextBox *box : column) {
            box->setY(y);
            y += box->height() + kBoxGap;
        }
    }
    alignColumnsByAddress(columns);
}

void ZelAddressSummaryWidget::equalizeColumnWidths(ZelTextBoxColumns &columns)
{
    for (const ZelTextBoxColumn &column : std::as_const(columns)) {
        if (column.isEmpty())
            continue;
        double widest = 0.0;
        for (const ZelMemoryTextBox *box : column)
            widest = std::max(widest, box->boundingRect().width());
        for (ZelMemoryTextBox *box : column)
            box->setFixedWidth(widest);
    }
}

void ZelAddressSummaryWidget::alignColumnsByAddress(ZelTextBoxColumns &columns)
{
    // Address 0 begins every map and is never a boundary; no end + 1 is formed, so an end
    // address of 2^64 - 1 is a boundary like any other.
    std::set<quint64> boundaries;
    for (const ZelTextBoxColumn &column : std::as_const(columns)) {
        for (const ZelMemoryTextBox *box : column) {
            if (box->startAddress() != 0)
                boundaries.insert(box->startAddress());
            boundaries.insert(box->endAddress());
        }
    }
    // An address has two lines: above its byte, where boxes begin, and below it, where boxes
    // end. Lining both up with one target would push a beginning box down to the bottom of a
    // box that ends at the same address and tear the line above apart in the other columns,
    // so the line above is settled first, then the line below.
    for (const quint64 address : boundaries) {
        QList<ZelAddressBoxHit> hits;
        for (const ZelTextBoxColumn &column : std::as_const(columns)) {
            if (std::optional<ZelAddressBoxHit> hit = findBoxAtAddress(column, address))
                hits.append(std::move(*hit));
        }
        if (hits.isEmpty())
            continue;

        QList<ZelAddressBoxHit> beginning;
        for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
            if (hit.position == ZelAddressBoxPosition::BeginsAt)
                beginning.append(hit);
        }
        if (const std::optional<double> target = boundaryPosition(beginning)) {
            for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
                const double top = hit.box->y();
                if (hit.position == ZelAddressBoxPosition::BeginsAt) {
                    const qsizetype index = hit.column.indexOf(hit.box);
                    if (*target > top && index > 0)
                        stretchBox(hit.column, hit.column.at(index - 1), *target - top);
                } else if (const double bottom = top + hit.box->height(); *target > bottom) {
                    stretchBox(hit.column, hit.box, *target - bottom);
                }
            }
        }

        QList<ZelAddressBoxHit> ending;
        for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
            if (hit.box->endAddress() == address)
                ending.append(ZelAddressBoxHit{hit.column, ZelAddressBoxPosition::EndsAt, hit.box});
        }
        if (const std::optional<double> target = boundaryPosition(ending)) {
            for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
                if (const double bottom = hit.box->y() + hit.box->height(); *target > bottom)
                    stretchBox(hit.column, hit.box, *target - bottom);
            }
        }
    }
}

std::optional<ZelAddressBoxHit> ZelAddressSummaryWidget::findBoxAtAddress(const ZelTextBoxColumn &column,
                                                                          quint64 address)
{
    for (ZelMemoryTextBox *box : column) {
        const quint64 start = box->startAddress();
        const quint64 end = box->endAddress();
        if (start == address)
            return ZelAddressBoxHit{column, ZelAddressBoxPosition::BeginsAt, box};
        if (start < address && address < end)
            return ZelAddressBoxHit{column, ZelAddressBoxPosition::Inside, box};
        if (end == address)
            return ZelAddressBoxHit{column, ZelAddressBoxPosition::EndsAt, box};
    }
    return std::nullopt;
}

std::optional<double> ZelAddressSummaryWidget::boundaryPosition(const QList<ZelAddressBoxHit> &hits)
{
    std::optional<double> lowest;
    for (const ZelAddressBoxHit &hit : hits) {
        std::optional<double> offered;
        if (hit.position == ZelAddressBoxPosition::BeginsAt)
            offered = hit.box->y();
        else if (hit.position == ZelAddressBoxPosition::EndsAt)
            offered = hit.box->y() + hit.box->height();
        if (offered && (!lowest || *offered > *lowest))
            lowest = offered;
    }
    return lowest;
}

void ZelAddressSummaryWidget::stretchBox(const ZelTextBoxColumn &column, ZelMemoryTextBox *box, double amount)
{
    box->setFixedHeight(box->height() + amount);
    const qsizetype index = column.indexOf(box);
    if (index < 0)
        return;
    for (qsizetype i = index + 1; i < column.size(); ++i)
        column.at(i)->setY(column.at(i)->y() + amount);
}

} // namespace velden::base_configurator
