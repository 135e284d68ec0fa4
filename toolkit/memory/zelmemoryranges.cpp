/*
 * Reads the memory ranges of a personality out of its flat parameter table and files them by
 * memory. readMemoryRanges makes two passes over the sorted keys. The first pass picks the range
 * count. The second routes each indexed parameter, by its prefix, into one of that many slots. It
 * then drops and logs each slot that has an unreadable number or ends past 2^64 - 1.
 * addMemoryRanges inserts ranges into per-memory lists kept in offset order.
 */
#include "toolkit/memory/zelmemoryranges.h"

#include "toolkit/core/logcategories.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace velden::base_configurator {

using config_toolkit::fitter::fitlib::KvFitChipLocation;

namespace {

// The key prefixes that tell which field of a range a parameter fills; the index digits come after
// them.
struct Prefixes
{
    QString count = QStringLiteral("memoryRangeCount");
    QString name = QStringLiteral("memoryRangeName");
    QString description = QStringLiteral("memoryRangeDescription");
    QString memoryId = QStringLiteral("memoryRangeMemoryId");
    QString offset = QStringLiteral("memoryRangeOffset");
    QString size = QStringLiteral("memoryRangeSize");
};

const Prefixes &prefixes()
{
    static const Prefixes value;
    return value;
}

// The first run of digits in a key is taken as the range index, e.g. "memoryRangeSize12" gives 12.
const QRegularExpression &indexExpression()
{
    static const QRegularExpression expression(QStringLiteral("([0-9]+)"));
    return expression;
}

/// A C number (0x hexadecimal, leading 0 octal, else decimal) of 64 bits; none for any other text.
std::optional<std::uint64_t> readCNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A leading sign makes the text no number. Base 0 lets Qt read the prefix, so "0x10" gives 16,
    // "010" gives 8 and "10" gives 10.
    if (trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QLatin1Char('+')))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = trimmed.toULongLong(&ok, 0);
    if (!ok)
        return std::nullopt;
    return std::uint64_t(value);
}

// One slot per index. badField and badText keep the last offset or size parameter that did not
// read, and a non-empty badField drops the range.
struct RangeInput
{
    ZelMemoryRange range;
    QString badField;
    QString badText;
};

} // namespace

const QString &memoryRangesBehavior()
{
    static const QString behavior = QStringLiteral("memory_ranges_v1");
    return behavior;
}

QList<ZelMemoryRange> readMemoryRanges(const KvFitChipLocation &location,
                                       const QHash<QString, QString> &parameterValues)
{
    const Prefixes &p = prefixes();
    // Key order, so that repeated count parameters decide the same way in every run.
    QStringList ids = parameterValues.keys();
    ids.sort();

    int count = 0;
    // Every key starting with the count prefix overwrites count, so the last one in sorted order
    // wins; one that does not parse resets it to 0.
    for (const QString &id : std::as_const(ids)) {
        if (!id.startsWith(p.count))
            continue;
        bool ok = false;
        const int value = parameterValues.value(id).toInt(&ok, 10);
        count = ok ? value : 0;
    }
    // For example, a count of 5000 gives no ranges at all. A negative count gives zero slots
    // through the max below.
    if (count > kMaxMemoryRangeCount) {
        qCWarning(lcLocal).noquote() << QStringLiteral("Memory ranges of %1: the count %2 is above %3; none are shown.")
                                            .arg(location.locationText())
                                            .arg(count)
                                            .arg(kMaxMemoryRangeCount);
        return {};
    }
    std::vector<RangeInput> inputs(std::size_t(std::max(count, 0)));

    // Keys without digits are skipped. So are indices at or above count, and digit runs too long
    // for an int (toInt fails).
    for (const QString &id : std::as_const(ids)) {
        const QRegularExpressionMatch match = indexExpression().match(id);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int index = match.captured(1).toInt(&ok, 10);
        if (!ok || index >= count)
            continue;
        RangeInput &input = inputs[std::size_t(index)];
        const QString text = parameterValues.value(id);
        // Only a name parameter sets the location, so a slot with no name keeps a default
        // location.
        if (id.startsWith(p.name)) {
            input.range.name = text;
            input.range.location = location;
        } else if (id.startsWith(p.description)) {
            input.range.description = text;
        } else if (id.startsWith(p.memoryId)) {
            input.range.memoryId = text;
        } else if (id.startsWith(p.offset) || id.startsWith(p.size)) {
            const bool isOffset = id.startsWith(p.offset);
            if (const std::optional<std::uint64_t> value = readCNumber(text)) {
                (isOffset ? input.range.offset : input.range.size) = *value;
            } else {
                input.badField = id;
                input.badText = text;
            }
        }
    }

    QList<ZelMemoryRange> ranges;
    ranges.reserve(qsizetype(inputs.size()));
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const RangeInput &input = inputs[index];
        const ZelMemoryRange &range = input.range;
        QString problem;
        if (!input.badField.isEmpty())
            problem = QStringLiteral("%1 \"%2\" is no number").arg(input.badField, input.badText);
        else if (range.size > 0 && range.offset > UINT64_MAX - (range.size - 1))
            problem = QStringLiteral("offset %1 and size %2 pass the end of the address space")
                          .arg(range.offset)
                          .arg(range.size);
        if (!problem.isEmpty()) {
            qCWarning(lcLocal).noquote() << QStringLiteral("Memory range %1 of %2 is left out: %3.")
                                                .arg(index)
                                                .arg(location.locationText(), problem);
            continue;
        }
        ranges.append(range);
    }
    return ranges;
}

// operator[] creates an empty list for a memory id seen the first time.
void addMemoryRanges(ZelMemoryRanges &ranges, const QList<ZelMemoryRange> &add)
{
    for (const ZelMemoryRange &range : add) {
        QList<ZelMemoryRange> &list = ranges[range.memoryId];
        // upper_bound places the range after every range with an equal offset, so equal offsets
        // keep their arrival order. This relies on each list already being in offset order.
        const auto after = std::upper_bound(list.begin(), list.end(), range.offset,
                                            [](std::uint64_t offset, const ZelMemoryRange &r) { return offset < r.offset; });
        list.insert(after, range);
    }
}

} // namespace velden::base_configurator
