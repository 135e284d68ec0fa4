#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb {

/// qHash of a lookup string. Not noexcept, so that the maps keep each key's hash in its
/// node: a long key is hashed once, not again on every bucket walk and every rehash.
struct KvLookupHash
{
    size_t operator()(QStringView text) const { return size_t(qHash(text, QHashSeed::globalSeed())); }
};

/// Attribute lookup string ("/Core[@key=\"c0\"]/@type") to the attribute's value, in
/// reading order. Hashed with open addressing: lookup strings share long prefixes, which
/// an ordered map compares on every step, and a table of small slots finds a string
/// without walking nodes spread over memory. The strings live in one arena per store, so
/// that a file of many attributes costs a few allocations, not three per attribute; they
/// are handed out as views, valid while the store (or the device holding it) lives and is
/// neither assigned to nor merged into.
class KvCustomDataEntries
{
public:
    using value_type = std::pair<QStringView, QStringView>;
    using size_type = std::size_t;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    KvCustomDataEntries();
    KvCustomDataEntries(std::initializer_list<std::pair<QStringView, QStringView>> entries);
    KvCustomDataEntries(const KvCustomDataEntries &other);
    KvCustomDataEntries(KvCustomDataEntries &&other) noexcept;
    KvCustomDataEntries &operator=(const KvCustomDataEntries &other);
    KvCustomDataEntries &operator=(KvCustomDataEntries &&other) noexcept;
    ~KvCustomDataEntries();

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator find(QStringView lookup) const;
    size_type count(QStringView lookup) const { return find(lookup) == end() ? 0 : 1; }
    /// The value of the lookup string; throws std::out_of_range when absent.
    QStringView at(QStringView lookup) const;
    size_type size() const;
    bool empty() const { return size() == 0; }

    /// Copies both strings in unless the lookup string is there already (the held value stays).
    std::pair<const_iterator, bool> emplace(QStringView lookup, QStringView value);
    /// Room for this many entries without a rehash.
    void reserve(size_type entries);
    /// Adds the other's entries that this lacks; takes the other over when this is empty.
    void merge(KvCustomDataEntries &&other);

    friend bool operator==(const KvCustomDataEntries &a, const KvCustomDataEntries &b);
    friend bool operator!=(const KvCustomDataEntries &a, const KvCustomDataEntries &b) { return !(a == b); }

private:
    friend class KvCustomDataAppender;
    struct Arena;
    Arena &arena();
    std::pair<const_iterator, bool> insert(QStringView lookup, QStringView value, bool replace);

    std::unique_ptr<Arena> m_arena;
};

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
