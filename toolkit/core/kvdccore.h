#pragma once

#include <QString>

#include <utility>

namespace velden::config_toolkit {

/// One core instance of a device's core list.
struct KvDcCoreDefinition
{
    KvDcCoreDefinition() = default;
    KvDcCoreDefinition(QString coreType, QString coreDisplayName, QString coreDefine, bool defaultCore)
        : type(std::move(coreType))
        , displayName(std::move(coreDisplayName))
        , define(std::move(coreDefine))
        , isDefault(defaultCore)
    {
    }

    /// The number at the end of a "CORE_NAME_..._<n>" define; -1 when there is none,
    /// 0 when the digits do not fit an int.
    int coreIndex() const;
    /// (base, name) of a "CORE_NAME_<base>_<n>" define, name being "<base>_<n>"; both
    /// empty for any other define.
    std::pair<QString, QString> nameParts() const;

    QString type;
    QString displayName;
    QString define;
    bool isDefault = false;
};

/// One core of a device as the rest of the configurator sees it.
struct KvDcCore
{
    QString define;
    QString name;
    QString displayName;
    QString type;
    int index = -1;
    int secure = 0;
};

/// Cores are the same member of a core set when their names compare equal in natural order
/// (compareNamesNaturally); the other fields take no part.
bool operator==(const KvDcCore &a, const KvDcCore &b);
inline bool operator!=(const KvDcCore &a, const KvDcCore &b) { return !(a == b); }
/// The hash of the name, in the form natural order compares it (letter case and leading
/// zeros of numbers aside), so that equal cores hash alike.
size_t qHash(const KvDcCore &core, size_t seed = 0);

} // namespace velden::config_toolkit
