#include "toolkit/design/kvdesignfiledevicemodifier.h"

#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdevicechanges.h"

#include <utility>

namespace velden::config_toolkit {

KvDesignFileDeviceModifier::KvDesignFileDeviceModifier(KvDesignFileManager *manager, const KvDeviceInfo &device,
                                                       QObject *parent)
    : IZelDesignFileDeviceModifier(parent)
    , m_manager(manager)
    , m_device(device)
{
}

KvDesignFileDeviceModifier::~KvDesignFileDeviceModifier() = default;

IKvDcCatalog *KvDesignFileDeviceModifier::deviceCatalog() const
{
    return m_manager->deviceCatalog();
}

KvDesignFileUserPrompts *KvDesignFileDeviceModifier::userPrompts() const
{
    return m_manager->userPrompts();
}

void KvDesignFileDeviceModifier::handleChangedLocations(const KvLocationIdSet &ids)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    m_availableLocations.clear();
    m_locationIndex.clear();
    for (const QString &id : ids)
        m_locationCache.erase(id);
    for (auto &[id, entry] : m_locationCache)
        entry.flags &= ~KvLocationCacheEntry::PersonalityWithParams;
    emit locationChanged(ids);
}

void KvDesignFileDeviceModifier::applyServerChanges(const KvDeviceChanges &changes)
{
    // A listener may make the manager replace this modifier; the scope keeps it alive.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!changes.changedLocations.empty())
        handleChangedLocations(changes.changedLocations);
    if (!changes.changedParameters.empty())
        emit paramValueChanged(changes.changedParameters);
}

void KvDesignFileDeviceModifier::clearCaches()
{
    m_availableLocations.clear();
    m_locationIndex.clear();
    m_locationCache.clear();
}

const KvLocationCacheEntry *KvDesignFileDeviceModifier::cachedEntry(const QString &locationId) const
{
    const auto it = m_locationCache.find(locationId);
    return it == m_locationCache.end() ? nullptr : &it->second;
}

KvLocationCacheEntry &KvDesignFileDeviceModifier::cacheEntry(const QString &locationId)
{
    return m_locationCache[locationId];
}

void KvDesignFileDeviceModifier::storeAvailableLocations(std::vector<KvLocationInfo> locations)
{
    m_availableLocations = std::move(locations);
    m_locationIndex.clear();
    for (std::size_t i = 0; i < m_availableLocations.size(); ++i)
        m_locationIndex.insert(m_availableLocations[i].id(), i);
}

} // namespace velden::config_toolkit
