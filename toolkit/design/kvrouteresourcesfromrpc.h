#pragma once

#include "toolkit/core/kvrouteupdate.h"

namespace velden::config_toolkit {

/// The switches and wires of the back end's record, in order.
KvRouteResources routeResourcesFromRpc(const velden::config_hw::rpcapi::RouteResources &resources);

} // namespace velden::config_toolkit
