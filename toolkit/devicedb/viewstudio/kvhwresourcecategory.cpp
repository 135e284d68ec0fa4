/*
 * Gives hardware resource categories an equality and a hash over the same eight fields, and maps
 * resource names to categories. A table tries its entries in the order they were added and caches
 * the index of the first entry whose pattern matches. A name that no entry matches gets the shared
 * "Other" category.
 */
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"

#include <QHashFunctions>

#include <boost/container_hash/hash.hpp>

#include <cstdint>

namespace velden::config_toolkit::devicedb::viewstudio {

bool operator==(const KvHwResourceCategory &a, const KvHwResourceCategory &b)
{
    return a.purpose == b.purpose && a.fileName == b.fileName && a.displayName == b.displayName
        && a.description == b.description && a.evalPriority == b.evalPriority
        && a.displayPriority == b.displayPriority && a.includes == b.includes && a.diagrams == b.diagrams;
}

std::size_t hashValue(const KvHwResourceCategory &category)
{
    // Integers enter sign-extended, the include flag zero-extended.
    const auto integer = [](int value) { return static_cast<std::size_t>(static_cast<std::int64_t>(value)); };
    std::size_t seed = 0;
    boost::hash_combine(seed, integer(category.purpose));
    boost::hash_combine(seed, static_cast<std::size_t>(qHash(category.fileName, 0)));
    boost::hash_combine(seed, static_cast<std::size_t>(qHash(category.displayName, 0)));
    boost::hash_combine(seed, static_cast<std::size_t>(qHash(category.description, 0)));
    boost::hash_combine(seed, integer(category.evalPriority));
    boost::hash_combine(seed, integer(category.displayPriority));
    // An absent include list adds nothing to the hash, while an empty one adds its count 0. The
    // two therefore hash differently, just as they compare unequal.
    if (category.includes) {
        boost::hash_combine(seed, static_cast<std::size_t>(category.includes->size()));
        for (const KvProfileInclude &include : *category.includes) {
            boost::hash_combine(seed, static_cast<std::size_t>(static_cast<std::uint8_t>(include.isPublic)));
            boost::hash_combine(seed, static_cast<std::size_t>(qHash(include.value, 0)));
        }
    }
    boost::hash_combine(seed, hashValue(category.diagrams));
    return seed;
}

void KvHwResourceCategoryTable::addCategory(KvHwResourceCategory category, QRegularExpression resources)
{
    entries.push_back(KvHwResourceCategoryEntry{std::move(category), std::move(resources)});
    cache.clear();
}

// A cached index is used without rechecking the pattern. Entries must therefore change only
// through addCategory, which empties the cache.
const KvHwResourceCategory &KvHwResourceCategoryTable::findCategory(const QString &resourceName)
{
    const auto cached = cache.constFind(resourceName);
    if (cached != cache.constEnd())
        return entries[static_cast<std::size_t>(*cached)].category;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An invalid pattern never matches.
        if (entries[i].resources.isValid() && entries[i].resources.match(resourceName).hasMatch()) {
            cache.insert(resourceName, static_cast<int>(i));
            return entries[i].category;
        }
    }
    // Unmatched names are not cached, so each lookup of such a name scans every entry again.
    return otherHwResourceCategory();
}

const KvHwResourceCategory &otherHwResourceCategory()
{
    // The category is built once, thread-safely, on the first call. Its tr texts use the
    // translator installed at that moment and do not follow a later language change.
    static const KvHwResourceCategory other = [] {
        KvHwResourceCategory category;
        category.purpose = NONE;
        category.fileName = QObject::tr("other");
        category.displayName = QObject::tr("Other");
        category.description = QObject::tr("Other Hardware Block configuration");
        category.evalPriority = 1;
        category.displayPriority = 1;
        return category;
    }();
    return other;
}

} // namespace velden::config_toolkit::devicedb::viewstudio
