#pragma once

#include "toolkit/design/zelmemoryregion.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <set>
#include <unordered_map>

namespace velden::config_toolkit {

/// The region names in use per key (a core id), so that new names can be kept unique per core.
class ZelRegionNameRegistry
{
public:
    void clear();
    /// Adds the name under every key; true when it was new under all of them.
    bool add(const QString &name, const QStringList &keys);
    /// The names under the key; a shared empty set for an unknown key.
    const std::set<QString> &names(const QString &key) const;
    bool isUsed(const QString &name, const QStringList &keys) const;
    bool isUsedOnCores(const QString &name, const KvDcCoreSet &cores) const;
    /// The name itself when it is free under the keys, else the first free numbered variant.
    QString uniqueName(const QString &name, const QStringList &keys) const;

private:
    struct KeyHash
    {
        size_t operator()(const QString &key) const { return qHash(key); }
    };

    std::unordered_map<QString, std::set<QString>, KeyHash> m_names;
};

} // namespace velden::config_toolkit
