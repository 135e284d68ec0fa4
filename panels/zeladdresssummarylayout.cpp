#include "panels/zeladdresssummarywidget.h"

#include "panels/zelmemorytextbox.h"

#include <algorithm>
#include <set>
#include <vector>

namespace velden::base_configurator {

namespace {

constexpr double kBoxGap = 1.0;

/// Whether the box begins at, contains or ends at the address (an empty box, whose end is
/// the address before its start, begins at its start and ends at its end).
bool boxMeets(const ZelMemoryTextBox *box, quint64 address)
{
    const quint64 start = box->startAddress();
    const quint64 end = box->endAddress();
    return start == address || (start < address && address < end) || end == address;
}

/// Walks one sorted column along ascending addresses. A box whose start and end both lie
/// below an address meets no higher address, so the search resumes behind such boxes; the
/// boxes below a stretched one move down when they are next looked at, not at once.
class ColumnCursor
{
public:
    explicit ColumnCursor(const ZelTextBoxColumn &boxes) : column(boxes) {}

    /// The index of the first box that begins at, contains or ends at the address, the box
    /// findBoxAtAddress finds; -1 when none does. Addresses must come in ascending order.
    qsizetype firstBoxAt(quint64 address)
    {
        while (m_next < column.size()
               && std::max(column.at(m_next)->startAddress(), column.at(m_next)->endAddress()) < address)
            ++m_next;
        // A box ends no lower than the address before its start: past the boxes that begin
        // at the next address, none can meet this one.
        for (qsizetype i = m_next; i < column.size(); ++i) {
            const ZelMemoryTextBox *box = column.at(i);
            if (box->startAddress() > address && box->startAddress() - address > 1)
                break;
            if (boxMeets(box, address)) {
                settle(i);
                return i;
            }
        }
        return -1;
    }

    /// Makes the box taller by the amount; the boxes after it move down by as much.
    void stretch(qsizetype index, double amount)
    {
        settle(index);
        ZelMemoryTextBox *box = column.at(index);
        box->setFixedHeight(box->height() + amount);
        for (qsizetype i = index + 1; i < m_settled; ++i)
            column.at(i)->setY(column.at(i)->y() + amount);
        m_pendingShift += amount;
    }

    /// Moves the boxes up to the index by the shift they still owe.
    void settle(qsizetype index)
    {
        for (; m_settled <= index; ++m_settled) {
            if (m_pendingShift != 0.0)
                column.at(m_settled)->setY(column.at(m_settled)->y() + m_pendingShift);
        }
    }

    ZelTextBoxColumn column;

private:
    qsizetype m_next = 0;
    qsizetype m_settled = 0;
    double m_pendingShift = 0.0;
};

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
    std::vector<ColumnCursor> cursors;
    cursors.reserve(std::size_t(columns.size()));
    for (const ZelTextBoxColumn &column : std::as_const(columns))
        cursors.emplace_back(column);

    // An address has two lines: above its byte, where boxes begin, and below it, where boxes
    // end. Lining both up with one target would push a beginning box down to the bottom of a
    // box that ends at the same address and tear the line above apart in the other columns,
    // so the line above is settled first, then the line below.
    struct Hit
    {
        ColumnCursor *cursor;
        ZelAddressBoxPosition position;
        qsizetype index;
        ZelMemoryTextBox *box;
    };
    QList<Hit> hits;
    QList<ZelAddressBoxHit> targets;
    for (const quint64 address : boundaries) {
        hits.clear();
        for (ColumnCursor &cursor : cursors) {
            const qsizetype index = cursor.firstBoxAt(address);
            if (index < 0)
                continue;
            ZelMemoryTextBox *box = cursor.column.at(index);
            const ZelAddressBoxPosition position = box->startAddress() == address ? ZelAddressBoxPosition::BeginsAt
                                                   : address < box->endAddress()  ? ZelAddressBoxPosition::Inside
                                                                                  : ZelAddressBoxPosition::EndsAt;
            hits.append(Hit{&cursor, position, index, box});
        }
        if (hits.isEmpty())
            continue;

        targets.clear();
        for (const Hit &hit : std::as_const(hits)) {
            if (hit.position == ZelAddressBoxPosition::BeginsAt)
                targets.append(ZelAddressBoxHit{{}, hit.position, hit.box});
        }
        if (const std::optional<double> target = boundaryPosition(targets)) {
            for (const Hit &hit : std::as_const(hits)) {
                const double top = hit.box->y();
                if (hit.position == ZelAddressBoxPosition::BeginsAt) {
                    if (*target > top && hit.index > 0)
                        hit.cursor->stretch(hit.index - 1, *target - top);
                } else if (const double bottom = top + hit.box->height(); *target > bottom) {
                    hit.cursor->stretch(hit.index, *target - bottom);
                }
            }
        }

        targets.clear();
        for (const Hit &hit : std::as_const(hits)) {
            if (hit.box->endAddress() == address)
                targets.append(ZelAddressBoxHit{{}, ZelAddressBoxPosition::EndsAt, hit.box});
        }
        if (const std::optional<double> target = boundaryPosition(targets)) {
            for (const Hit &hit : std::as_const(hits)) {
                if (const double bottom = hit.box->y() + hit.box->height(); *target > bottom)
                    hit.cursor->stretch(hit.index, *target - bottom);
            }
        }
    }
    for (ColumnCursor &cursor : cursors)
        cursor.settle(cursor.column.size() - 1);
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
