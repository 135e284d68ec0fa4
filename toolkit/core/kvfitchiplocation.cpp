/*
 * Models a dotted location such as "a[1].b[2]" as its text plus parallel lists of segment names
 * and indices. parse turns text into a location or an error; the throwing constructor and
 * parseCached build on it. The child and parent operations add or drop the last segment while
 * keeping text and lists in step. operator< orders by segments, and expandLocationRanges turns
 * "name[lo:hi]" entries of a comma list into single indexed names.
 */
#include "toolkit/core/kvfitchiplocation.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <unordered_map>

namespace velden::config_toolkit::fitter::fitlib {

namespace {

// One text expands to at most this many names; a range that would go beyond
// it is kept as written, so a mistyped bound cannot exhaust memory.
constexpr qint64 kMaxExpandedNames = 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("KvFitChipLocation", text);
}

} // namespace

KvFitChipLocationParseException::KvFitChipLocationParseException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

KvFitChipLocation::KvFitChipLocation(const QString &text)
{
    // A parse failure becomes a KvFitChipLocationParseException with the parse message; on success
    // the parsed value is moved into this object.
    KvResultOrError<KvFitChipLocation> result = parse(text);
    if (!result.hasValue())
        throw KvFitChipLocationParseException(result.error().message());
    *this = std::move(result).value();
}

KvFitChipLocation::KvFitChipLocation(QString text, QList<QString> names, QList<int> indices)
    : m_locationText(std::move(text))
    , m_segmentNames(std::move(names))
    , m_segmentIndices(std::move(indices))
{
}

KvFitChipLocation::KvFitChipLocation(const QString &name, int index)
    : m_locationText(indexedName(name, index))
    , m_segmentNames{name}
    , m_segmentIndices{index}
{
}

KvFitChipLocation::KvFitChipLocation(const QString &name, int index, const KvFitChipLocation &parent)
    : m_segmentNames(parent.m_segmentNames)
    , m_segmentIndices(parent.m_segmentIndices)
{
    // A child of the empty location gets just "name[index]"; otherwise the parent text plus a dot,
    // e.g. "a[1]" with ("b", 2) gives "a[1].b[2]".
    if (parent.segmentCount() > 0)
        m_locationText = parent.m_locationText + QLatin1Char('.') + indexedName(name, index);
    else
        m_locationText = indexedName(name, index);
    m_segmentNames.append(name);
    m_segmentIndices.append(index);
}

KvResultOrError<KvFitChipLocation> KvFitChipLocation::parse(const QString &text)
{
    // Empty text is the empty location with no segments, not an error.
    if (text.isEmpty())
        return KvFitChipLocation();

    QList<QString> names;
    QList<int> indices;
    // Empty parts are kept, so "a[1]..b[2]" fails on the empty segment for lack of '['.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    names.reserve(parts.size());
    indices.reserve(parts.size());
    for (const QString &part : parts) {
        // The last '[' separates name and index, so "x[y[3]" gives the name "x[y" and the index 3.
        const qsizetype open = part.lastIndexOf(QLatin1Char('['));
        if (open < 0) {
            return makeErrorInfo(
                tr("Failed to parse location '%1'. symbol '[' is expected but was not found.").arg(text));
        }
        // The last character is taken to be the closing bracket, whatever it is.
        const qsizetype start = open + 1;
        const qsizetype length = part.size() - 1 - start;
        // Example: "b[]" gives open 1, start 2, length 3 - 1 - 2 = 0, so an empty index text,
        // which toInt rejects.
        const QString indexText = length > 0 ? part.mid(start, length) : QString();
        bool ok = false;
        const int index = indexText.toInt(&ok, 10);
        if (!ok)
            return makeErrorInfo(tr("Failed to parse location '%1'. Cannot parse '%2' as integer").arg(text, indexText));
        names.append(part.left(open));
        indices.append(index);
    }
    return KvFitChipLocation(text, std::move(names), std::move(indices));
}

KvFitChipLocation KvFitChipLocation::parseCached(const QString &text)
{
    // The map starts with 8 buckets and a load factor of 1; entries are only ever added.
    static std::unordered_map<QString, KvFitChipLocation> cache = [] {
        std::unordered_map<QString, KvFitChipLocation> map(8);
        map.max_load_factor(1.0f);
        return map;
    }();
    const auto it = cache.find(text);
    if (it != cache.end())
        return it->second;
    // Construction throws on bad text, so a failing text is never cached and throws again on every
    // call.
    KvFitChipLocation location(text);
    cache.emplace(text, location);
    return location;
}

const QString &KvFitChipLocation::segmentName(int position) const
{
    static const QString empty;
    // Out-of-range positions give a shared empty name; segmentIndex returns 0 in the same case.
    if (position < 0 || position >= m_segmentNames.size())
        return empty;
    return m_segmentNames.at(position);
}

int KvFitChipLocation::segmentIndex(int position) const
{
    if (position < 0 || position >= m_segmentIndices.size())
        return 0;
    return m_segmentIndices.at(position);
}

KvFitChipLocation KvFitChipLocation::parent() const
{
    const qsizetype dot = m_locationText.lastIndexOf(QLatin1Char('.'));
    // Example: "a[1].b[2]" gives "a[1]"; a single segment gives empty text, and the parent of the
    // empty location stays empty.
    QString text = dot > 0 ? m_locationText.left(dot) : QString();
    QList<QString> names = m_segmentNames;
    QList<int> indices = m_segmentIndices;
    if (!names.isEmpty())
        names.removeLast();
    if (!indices.isEmpty())
        indices.removeLast();
    return KvFitChipLocation(std::move(text), std::move(names), std::move(indices));
}

bool operator<(const KvFitChipLocation &a, const KvFitChipLocation &b)
{
    // Compares segment by segment, name first, then index numerically, so "a[2]" < "a[10]". On a
    // shared prefix the shorter wins, so "a[1]" < "a[1].b[0]".
    const qsizetype common = std::min({a.m_segmentNames.size(), a.m_segmentIndices.size(),
                                       b.m_segmentNames.size(), b.m_segmentIndices.size()});
    for (qsizetype i = 0; i < common; ++i) {
        const QString &na = a.m_segmentNames.at(i);
        const QString &nb = b.m_segmentNames.at(i);
        if (na != nb)
            return na < nb;
        const int ia = a.m_segmentIndices.at(i);
        const int ib = b.m_segmentIndices.at(i);
        if (ia != ib)
            return ia < ib;
    }
    return a.m_segmentNames.size() < b.m_segmentNames.size();
}

QString indexedName(const QString &name, int index)
{
    // One parse segment in reverse: ("b", 2) gives "b[2]".
    return name + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

std::vector<QString> expandLocationRanges(const QString &text)
{
    // Only a whole trimmed entry of letters, digits or underscores followed by [digits:digits]
    // counts as a range.
    static const QRegularExpression range(QStringLiteral("^([_a-zA-Z0-9]+)\\[(\\d+):(\\d+)\\]$"));
    std::vector<QString> result;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        const QRegularExpressionMatch match = range.match(trimmed);
        bool okFirst = false;
        bool okSecond = false;
        // toInt fails for bounds too large for an int, which leaves the entry as written.
        const int first = match.hasMatch() ? match.captured(2).toInt(&okFirst, 10) : 0;
        const int second = match.hasMatch() ? match.captured(3).toInt(&okSecond, 10) : 0;
        // Bounds may come in either order: "r[3:1]" expands to r[1], r[2], r[3].
        const int low = std::min(first, second);
        const int high = std::max(first, second);
        const qint64 count = qint64(high) - qint64(low) + 1;
        // A non-range, an overflowing bound, or a range that would pass the cap is kept verbatim.
        // Example: with 1000 names already, "r[0:99]" (100 names) stays as "r[0:99]".
        if (!okFirst || !okSecond || qint64(result.size()) + count > kMaxExpandedNames) {
            result.push_back(trimmed);
            continue;
        }
        const QString name = match.captured(1);
        // Stopping after high has been pushed, rather than testing i <= high, keeps i from
        // overflowing when high is the largest int.
        for (int i = low;; ++i) {
            result.push_back(indexedName(name, i));
            if (i == high)
                break;
        }
    }
    return result;
}

} // namespace velden::config_toolkit::fitter::fitlib
