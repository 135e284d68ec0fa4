#include "toolkit/design/kvdeviceinfo.h"

#include "rpc/gen/configurator_types.h"

#include <utility>

namespace velden::config_toolkit {

KvDeviceInfo::KvDeviceInfo(QString mpn, QString id, QString displayName, QString category)
    : m_mpn(std::move(mpn))
    , m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_category(std::move(category))
{
}

velden::config_hw::rpcapi::LocationInfo KvDeviceInfo::makeRpcLocationInfo(const QString &locationId) const
{
    velden::config_hw::rpcapi::LocationInfo location;
    location.__set_deviceId(m_id.toStdString());
    location.__set_id(locationId.toStdString());
    return location;
}

bool KvDeviceInfo::operator==(const KvDeviceInfo &other) const
{
    return m_mpn == other.m_mpn && m_id == other.m_id && m_displayName == other.m_displayName
           && m_category == other.m_category;
}

} // namespace velden::config_toolkit
