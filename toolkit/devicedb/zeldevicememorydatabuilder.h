#pragma once

#include "toolkit/devicedb/zeldevicememorydata.h"

namespace velden::config_toolkit::devicedb {
class KvDcDevice;
}

namespace velden::config_toolkit::devicedb::viewlodra::memory {

class KvHwMemories;

/// The memory data of the memories with the device's memory woundings applied: a
/// wounded memory takes its size from a device parameter, in KiB. Never fails: woundings
/// that cannot be read, or a parameter that gives no size, leave the memory as it is (logged).
ZelDeviceMemoryData buildDeviceMemoryData(const KvHwMemories &memories, const KvDcDevice &device);

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
