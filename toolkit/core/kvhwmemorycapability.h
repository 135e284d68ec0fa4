#pragma once

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velden {
namespace config_toolkit {
namespace devicedb {
namespace viewlodra {
namespace memory {

Q_NAMESPACE

/// What a memory can do; the key names are the "Capability" texts of the memories files.
enum class KvHwMemoryCapability {
    None = 0,
    Executable = 0x1,
    Writable = 0x2,
    Readable = 0x4,
    Programmable = 0x8,
    Nonvolatile = 0x10,
    Secure = 0x20,
    ICache = 0x40,
};
Q_DECLARE_FLAGS(KvHwMemoryCapabilities, KvHwMemoryCapability)
Q_FLAG_NS(KvHwMemoryCapabilities)

/// The flags of one key or of several keys joined by '|'; 0 for any other text.
KvHwMemoryCapabilities memoryCapabilityFromString(const QString &text);
/// The keys of the set flags in declaration order; {"None"} for 0.
QStringList memoryCapabilityKeyList(KvHwMemoryCapabilities flags);

} // namespace memory
} // namespace viewlodra
} // namespace devicedb
} // namespace config_toolkit
} // namespace velden

Q_DECLARE_OPERATORS_FOR_FLAGS(velden::config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapabilities)

namespace velden::config_toolkit {
using devicedb::viewlodra::memory::KvHwMemoryCapabilities;
using devicedb::viewlodra::memory::KvHwMemoryCapability;
using devicedb::viewlodra::memory::memoryCapabilityFromString;
using devicedb::viewlodra::memory::memoryCapabilityKeyList;
} // namespace velden::config_toolkit
