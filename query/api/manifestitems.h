#pragma once

#include "query/api/version.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace tessaly::zel::zelqueryapi {

/// An SDK definition of the manifest database: its id and version.
class SdkItem
{
public:
    SdkItem(QString id, const Version &version) : m_id(std::move(id)), m_version(version) {}

    const QString &id() const { return m_id; }
    const Version &version() const { return m_version; }

private:
    QString m_id;
    Version m_version;
};

/// The key of a manifest item (its id and version name); also a recorded dependency.
struct ItemKey
{
    QString id;
    QString version;

    bool operator==(const ItemKey &other) const { return id == other.id && version == other.version; }
};

/// Availability states of manifest groups and items.
enum AvailabilityState : int {
    Available = 0,
    Unavailable = 1,
    EarlyAccessContent = 2,
};

/// Library types of library items and groups.
enum LibraryType : int {
    DeviceDbLibrary = 1,
    DeviceSupportLibrary = 2,
};

/// One version of a manifest group.
class ManifestItem
{
public:
    virtual ~ManifestItem() = default;

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QUrl url() const = 0;
    virtual void setUrl(const QUrl &url) = 0;
    /// The text of the item's version key.
    virtual QString versionName() const = 0;
    virtual int state() const = 0;
    virtual void setState(int state) = 0;
    /// Records the pack that holds the item.
    virtual void setPack(const QString &pack) = 0;
    virtual bool isLibItem() const { return false; }
    /// The largest flow version the item's manifest entry supports; at least 1.
    virtual int highestFlowVersion() const = 0;
    /// VersionKey::compare of this item's key with the other's: <0, 0 or >0.
    virtual int compareVersion(const ManifestItem &other) const = 0;
};

/// A device database or device-support library item.
class LibItem : public ManifestItem
{
public:
    bool isLibItem() const override { return true; }
    /// 1 device database, 2 device-support library.
    virtual int libraryType() const = 0;
};

/// The item as a library item; empty when it is none.
inline std::shared_ptr<LibItem> dynamicCastLibItem(const std::shared_ptr<ManifestItem> &item)
{
    return item && item->isLibItem() ? std::dynamic_pointer_cast<LibItem>(item) : std::shared_ptr<LibItem>();
}

/// True when a precedes b in the newest-first order: higher flow version first, then the
/// greater version key.
inline bool newestFirst(const std::shared_ptr<ManifestItem> &a, const std::shared_ptr<ManifestItem> &b)
{
    if (a->highestFlowVersion() != b->highestFlowVersion())
        return a->highestFlowVersion() > b->highestFlowVersion();
    return a->compareVersion(*b) > 0;
}

/// A group of the manifest database: one asset with its versions.
class ManifestGroup
{
public:
    virtual ~ManifestGroup() = default;

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QUrl url() const = 0;
    virtual void setUrl(const QUrl &url) = 0;
    virtual int state() const = 0;
    virtual void setState(int state) = 0;
    /// Records the pack that holds the group.
    virtual void setPack(const QString &pack) = 0;
    virtual QList<std::shared_ptr<ManifestItem>> items() const = 0;
    /// Removes the item with the same identity.
    virtual void removeItem(const std::shared_ptr<ManifestItem> &item) = 0;
    /// The item of the version name; empty when none.
    virtual std::shared_ptr<ManifestItem> findItem(const QString &versionName) const = 0;
    /// Flags 3: the first early access item in newest-first order, else the newest; empty when
    /// there is none or it is not a library item.
    virtual std::shared_ptr<LibItem> preferredLibItem(int flags) const = 0;
};

} // namespace tessaly::zel::zelqueryapi
