/*
 * Converts the back end's route record into a KvRouteInfo. Names and terminals are copied as UTF-8
 * strings, and the resource lists and locked dynamic-switch groups go through their own
 * converters. extraText is left empty.
 */
#include "toolkit/design/kvroutedata.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvrouteresourcesfromrpc.h"

namespace velden::config_toolkit {

KvRouteInfo routeInfoFromRpc(const velden::config_hw::rpcapi::Route &route)
{
    KvRouteInfo info;
    info.id = route.id;
    info.displayName = route.displayName;
    info.terminals = route.terminals;
    info.locked = routeResourcesFromRpc(route.locked);
    info.unlocked = routeResourcesFromRpc(route.unlocked);
    // Reserved up front so the loop below appends the groups in their original order without
    // reallocating.
    info.lockedDynamicSwitches.reserve(route.lockedDynamicSwitches.size());
    for (const auto &group : route.lockedDynamicSwitches)
        info.lockedDynamicSwitches.push_back(dynamicSwitchGroupFromRpc(group));
    info.reserved = route.reserved;
    info.reservedReason = route.reservedReason;
    return info;
}

} // namespace velden::config_toolkit
