#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvrouteupdate.h"
#include "toolkit/design/kvdynamicswitchgroup.h"

#include <string>
#include <vector>

namespace velden::config_hw::rpcapi {
class Route;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// One analog route of a device; its texts stay the back end's UTF-8.
struct KvRouteInfo
{
    std::string id;
    std::string displayName;
    /// Not filled from the back end; left to the routing views.
    std::string extraText;
    std::vector<std::string> terminals;
    KvRouteResources locked;
    KvRouteResources unlocked;
    std::vector<KvDynamicSwitchGroup> lockedDynamicSwitches;
    bool reserved = false;
    std::string reservedReason;
};

/// The routes of a device and how the back end answered.
struct KvRouteData
{
    std::vector<KvRouteInfo> routes;
    KvErrorInfo error = KvErrorInfo::success();
};

KvRouteInfo routeInfoFromRpc(const velden::config_hw::rpcapi::Route &route);

} // namespace velden::config_toolkit
