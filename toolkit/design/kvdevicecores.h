#pragma once

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kverrorinfo.h"

#include <functional>
#include <vector>

namespace velden::config_toolkit {

namespace devicedb {
class KvDcDevice;
} // namespace devicedb
using devicedb::KvDcDevice;

using KvDeviceCoresFunction = std::function<KvResultOrError<std::vector<KvDcCore>>(KvDcDevice &)>;

/// Registers how the cores of a catalog device are read (the device database registers its
/// own; an empty function removes it). GUI thread only.
void setDeviceCoresFunction(KvDeviceCoresFunction function);

/// The cores of the device, or the error of its core list. Without a registered function the
/// list is empty, and region cores then keep only their ids.
KvResultOrError<std::vector<KvDcCore>> deviceCores(KvDcDevice &device);

} // namespace velden::config_toolkit
