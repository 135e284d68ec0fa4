#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace tessaly::zel::zelqueryapi {

/// The key of a manifest item: its asset id and version name (the commit text). Also a
/// recorded dependency and the key of the excluded-items map.
struct ItemKey
{
    ItemKey() = default;
    ItemKey(QString itemId, QString itemVersion) : id(std::move(itemId)), version(std::move(itemVersion)) {}

    QString id;
    QString version;

    /// The id texts, then the version texts, each compared case-sensitively by UTF-16 code units.
    static int compare(const ItemKey &a, const ItemKey &b)
    {
        const int byId = QString::compare(a.id, b.id, Qt::CaseSensitive);
        return byId != 0 ? byId : QString::compare(a.version, b.version, Qt::CaseSensitive);
    }

    friend bool operator<(const ItemKey &a, const ItemKey &b) { return compare(a, b) < 0; }
    friend bool operator==(const ItemKey &a, const ItemKey &b) { return compare(a, b) == 0; }
    friend bool operator!=(const ItemKey &a, const ItemKey &b) { return compare(a, b) != 0; }
};

/// Equal keys hash alike.
inline size_t qHash(const ItemKey &key, size_t seed = 0)
{
    return qHash(key.id, seed) ^ qHash(key.version);
}

/// Availability states of manifest groups and items: 1 the providing pack is not installed,
/// 2 it is installed but not enabled (content of an early access pack).
enum AvailabilityState : int {
    Available = 0,
    Unavailable = 1,
    EarlyAccessContent = 2,
};

/// Library types of library items and groups ("type" of a middleware group).
enum LibraryType : int {
    NoLibraryType = 0,
    DeviceDbLibrary = 1,
    DeviceSupportLibrary = 2,
};

// The manifest model itself (items, groups, version keys and capabilities) lives in
// query/core/manifestdb; the interfaces of this library only pass it on.
class ManifestItem;
class LibItem;
class ManifestGroup;

} // namespace tessaly::zel::zelqueryapi
