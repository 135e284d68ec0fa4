/*
 * Builds the configurator's switch group from the back end's record, converting the alias and each
 * switch while keeping their order.
 */
#include "toolkit/design/kvdynamicswitchgroup.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

KvDynamicSwitchGroup dynamicSwitchGroupFromRpc(const velden::config_hw::rpcapi::DynamicSwitchGroupInfo &info)
{
    KvDynamicSwitchGroup group;
    group.groupAlias = QString::fromStdString(info.groupAlias);
    // Reserving once keeps the list from growing again during the appends.
    group.switches.reserve(qsizetype(info.switches.size()));
    for (const auto &entry : info.switches)
        group.switches.append(toDynamicSwitch(entry));
    return group;
}

} // namespace velden::config_toolkit
