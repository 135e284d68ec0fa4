#pragma once

#include "toolkit/design/izeldesignfiledevicemodifier.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvlocationcacheentry.h"
#include "toolkit/design/kvlocationinfo.h"

#include <QHash>
#include <QString>

#include <unordered_map>
#include <vector>

namespace velden::config_toolkit {

class KvDesignFileManager;
struct KvDeviceChanges;

/// The queries and edits of one device of the open design. It reaches the back end,
/// the prompts, the catalog and the undo stack through the manager that made it, and
/// caches what it reads per location until the back end reports the location as changed.
class KvDesignFileDeviceModifier : public IZelDesignFileDeviceModifier
{
    Q_OBJECT
public:
    KvDesignFileDeviceModifier(KvDesignFileManager *manager, const KvDeviceInfo &device, QObject *parent = nullptr);
    ~KvDesignFileDeviceModifier() override;

    const KvDeviceInfo &device() const override { return m_device; }
    IKvDcCatalog *deviceCatalog() const override;
    KvDesignFileUserPrompts *userPrompts() const override;

    /// Drops what is cached about the locations (and the personalities fetched with
    /// parameters of every other location), then emits locationChanged(ids).
    void handleChangedLocations(const KvLocationIdSet &ids) override;

    /// A change record of this device: its locations go to handleChangedLocations, its
    /// parameters to paramValueChanged.
    void applyServerChanges(const KvDeviceChanges &changes);

    /// Empties every cache at once.
    void clearCaches();

    /// The cache entry of a location; null when nothing is cached for it.
    const KvLocationCacheEntry *cachedEntry(const QString &locationId) const;
    /// The available locations as last read; empty when not loaded.
    const std::vector<KvLocationInfo> &cachedLocations() const { return m_availableLocations; }

signals:
    void paramValueChanged(velden::config_toolkit::KvParamIdSet paramIds);
    /// Asks the manager to poll the back end after a change.
    void pollServerNotifications();

protected:
    KvDesignFileManager *manager() const { return m_manager; }
    /// The cache entry of a location, made empty on first use.
    KvLocationCacheEntry &cacheEntry(const QString &locationId);
    /// Replaces the available locations and their index.
    void storeAvailableLocations(std::vector<KvLocationInfo> locations);

private:
    KvDesignFileManager *m_manager;
    KvDeviceInfo m_device;
    std::vector<KvLocationInfo> m_availableLocations;
    QHash<QString, std::size_t> m_locationIndex;
    std::unordered_map<QString, KvLocationCacheEntry> m_locationCache;
};

} // namespace velden::config_toolkit
