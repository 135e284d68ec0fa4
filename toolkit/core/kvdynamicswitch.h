#pragma once

#include <QString>

namespace velden::config_hw::rpcapi {
class DynamicSwitchInfo;
}

namespace velden::config_toolkit {

/// One switch of a dynamic switch group: its alias and its id.
struct KvDynamicSwitch
{
    QString switchAlias;
    QString id;
};

/// The back end's switch record with both texts converted from UTF-8.
KvDynamicSwitch toDynamicSwitch(const velden::config_hw::rpcapi::DynamicSwitchInfo &info);

} // namespace velden::config_toolkit
