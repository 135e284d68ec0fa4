#pragma once

#include "toolkit/core/kvdynamicswitch.h"

#include <QList>
#include <QString>

namespace velden::config_hw::rpcapi {
class DynamicSwitchGroupInfo;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// A group of dynamic switches locked for a route: the group's alias and its switches in order.
struct KvDynamicSwitchGroup
{
    QString groupAlias;
    QList<KvDynamicSwitch> switches;
};

/// The back end's group with every text converted from UTF-8, order kept.
KvDynamicSwitchGroup dynamicSwitchGroupFromRpc(const velden::config_hw::rpcapi::DynamicSwitchGroupInfo &info);

} // namespace velden::config_toolkit
