/*
 * Converts the back end's dynamic switch record into the toolkit's pair of Qt strings, alias
 * first, then id.
 */
#include "toolkit/core/kvdynamicswitch.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

KvDynamicSwitch toDynamicSwitch(const velden::config_hw::rpcapi::DynamicSwitchInfo &info)
{
    return KvDynamicSwitch{QString::fromStdString(info.switchAlias), QString::fromStdString(info.id)};
}

} // namespace velden::config_toolkit
