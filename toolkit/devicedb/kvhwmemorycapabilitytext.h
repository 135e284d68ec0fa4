#pragma once

#include "toolkit/core/kvhwmemorycapability.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

/// The single flags of a value, in key order; bits of no key are ignored.
QList<KvHwMemoryCapability> memoryCapabilityFlags(KvHwMemoryCapabilities value);
/// One key, several keys joined by '|', or "None" for 0.
QString memoryCapabilityToString(KvHwMemoryCapabilities value);
/// The keys of a value's flags in key order; {"None"} for 0.
QStringList memoryCapabilityToStringList(KvHwMemoryCapabilities value);

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
