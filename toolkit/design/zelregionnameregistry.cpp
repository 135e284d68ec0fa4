/*
 * Keeps a sorted set of region names per key. It answers whether a name is taken under any of a
 * group of keys and what free name to use instead; isUsedOnCores uses core ids as the keys.
 */
#include "toolkit/design/zelregionnameregistry.h"

#include "toolkit/core/kvstringutils.h"

namespace velden::config_toolkit {

void ZelRegionNameRegistry::clear()
{
    m_names.clear();
}

bool ZelRegionNameRegistry::add(const QString &name, const QStringList &keys)
{
    // The name is still inserted under every key after one of them reports a duplicate, and an
    // empty key list gives true.
    bool newUnderAll = true;
    for (const QString &key : keys) {
        if (!m_names[key].insert(name).second)
            newUnderAll = false;
    }
    return newUnderAll;
}

const std::set<QString> &ZelRegionNameRegistry::names(const QString &key) const
{
    // A function-local static lets the const lookup return a reference without creating an entry.
    static const std::set<QString> empty;
    const auto it = m_names.find(key);
    return it == m_names.end() ? empty : it->second;
}

bool ZelRegionNameRegistry::isUsed(const QString &name, const QStringList &keys) const
{
    for (const QString &key : keys) {
        if (names(key).count(name) != 0)
            return true;
    }
    return false;
}

bool ZelRegionNameRegistry::isUsedOnCores(const QString &name, const KvDcCoreSet &cores) const
{
    QStringList keys;
    keys.reserve(qsizetype(cores.size()));
    for (const KvDcCore &core : cores)
        keys.append(core.name);
    return isUsed(name, keys);
}

QString ZelRegionNameRegistry::uniqueName(const QString &name, const QStringList &keys) const
{
    if (!isUsed(name, keys))
        return name;
    // Names under all keys are pooled, so the answer is free under each of them. The qualified
    // call reaches the free uniqueName, not this member.
    std::set<QString> used;
    for (const QString &key : keys) {
        const std::set<QString> &keyNames = names(key);
        used.insert(keyNames.cbegin(), keyNames.cend());
    }
    return velden::config_toolkit::uniqueName(used, name);
}

} // namespace velden::config_toolkit
