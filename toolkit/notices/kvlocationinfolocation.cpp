/*
 * Holds a navigation target of four ids (device, location, sub-location, parameter) plus a display
 * text. It is registered with Qt's meta-type system so it can be carried by QVariant. The path is
 * always the four ids in order, and equality compares the display text and that path.
 */
#include "toolkit/notices/kvlocationinfolocation.h"

#include <utility>

namespace velden::config_toolkit {

namespace {

// Runs during static initialisation, so registration happens without any explicit call.
[[maybe_unused]] const int registeredLocationType = qRegisterMetaType<KvLocationInfoLocation>();

} // namespace

KvLocationInfoLocation::KvLocationInfoLocation(QString deviceId, QString locationId, QString subLocationId,
                                               QString paramId, QString displayName)
    : m_deviceId(std::move(deviceId))
    , m_locationId(std::move(locationId))
    , m_subLocationId(std::move(subLocationId))
    , m_paramId(std::move(paramId))
    , m_displayName(std::move(displayName))
{
}

KvLocationInfoLocation::KvLocationInfoLocation(const KvLocationInfoLocation &other)
    : KvLocation(other)
    , m_deviceId(other.m_deviceId)
    , m_locationId(other.m_locationId)
    , m_subLocationId(other.m_subLocationId)
    , m_paramId(other.m_paramId)
    , m_displayName(other.displayName())
{
}

KvLocationInfoLocation::~KvLocationInfoLocation() = default;

QString KvLocationInfoLocation::displayName() const
{
    return m_displayName;
}

QStringList KvLocationInfoLocation::path() const
{
    // Empty ids remain as empty elements, so index 3 is always the parameter id.
    return {m_deviceId, m_locationId, m_subLocationId, m_paramId};
}

std::unique_ptr<KvLocation> KvLocationInfoLocation::clone() const
{
    return std::make_unique<KvLocationInfoLocation>(m_deviceId, m_locationId, m_subLocationId, m_paramId,
                                                    m_displayName);
}

bool KvLocationInfoLocation::isEqual(const KvLocation &other) const
{
    // Another dynamic type gives false, so this holds even when called directly rather than
    // through operator==.
    const auto *that = dynamic_cast<const KvLocationInfoLocation *>(&other);
    if (!that)
        return false;
    return m_displayName == that->m_displayName && path() == that->path();
}

} // namespace velden::config_toolkit
