#pragma once

#include <QHashFunctions>
#include <QString>

namespace velden::config_toolkit {

struct KvDcCore;
struct KvDcCoreDefinition;

/// The key under which a core's memory view is looked up: the upper-cased core
/// type and the core index.
class KvHwCoreKey
{
public:
    KvHwCoreKey() = default;
    KvHwCoreKey(const QString &type, int index);

    const QString &type() const { return m_type; }
    int index() const { return m_index; }

    friend bool operator==(const KvHwCoreKey &a, const KvHwCoreKey &b)
    {
        return a.m_index == b.m_index && a.m_type == b.m_type;
    }
    friend bool operator!=(const KvHwCoreKey &a, const KvHwCoreKey &b) { return !(a == b); }
    friend size_t qHash(const KvHwCoreKey &key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.m_type, key.m_index);
    }

private:
    QString m_type;
    int m_index = 0;
};

/// The key of a core-list entry: its type, and the number that ends its
/// "CORE_NAME_..._<n>" define (-1 when the define has none).
KvHwCoreKey coreIdFromDefinition(const KvDcCoreDefinition &definition);
/// The key of a core: its type and its index.
KvHwCoreKey coreIdOfCore(const KvDcCore &core);

} // namespace velden::config_toolkit
