#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <unordered_map>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb {

/// qHash of a lookup string. Not noexcept, so that the maps keep each key's hash in its
/// node: a long key is hashed once, not again on every bucket walk and every rehash.
struct KvLookupHash
{
    size_t operator()(const QString &text) const { return size_t(qHash(text, QHashSeed::globalSeed())); }
};

/// Attribute lookup string ("/Core[@key=\"c0\"]/@type") to the attribute's value. Hashed:
/// lookup strings share long prefixes, which an ordered map compares on every step.
using KvCustomDataEntries = std::unordered_map<QString, QString, KvLookupHash>;
/// Element path ("/Core") to the keys of the elements read there, in reading order.
using KvCustomDataIndex = std::unordered_map<QString, QStringList, KvLookupHash>;

/// The keyed custom data of one or more files.
struct KvCustomDataStore
{
    KvCustomDataEntries entries;
    KvCustomDataIndex index;

    /// Adds the other's entries that this store lacks and appends its keys.
    void merge(const KvCustomDataStore &other);
    /// The same, taking the other's entries over without copying them.
    void merge(KvCustomDataStore &&other);
    /// Logs every lookup string that both stores hold, in ascending order.
    void logIncompatibleEntries(const KvCustomDataStore &other) const;
};

/// Elements nested deeper than this below a file's root are left out (logged).
constexpr int maxCustomDataDepth = 64;

/// The custom data of one file, plain or packed; what was read before a defect stays
/// and the defect is logged once as a warning with file, line and column.
KvCustomDataStore loadCustomDataFile(const QString &path);

/// Everything below the element at which the reader stands, under the prefix; the
/// reader is left past the element's end. depth counts the levels above the children.
KvCustomDataStore readCustomDataElements(const QString &prefix, QXmlStreamReader &reader, int depth = 1);

} // namespace velden::config_toolkit::devicedb
