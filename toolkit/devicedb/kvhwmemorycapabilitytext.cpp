/*
 * Turns a capability flag set into its single flags or its key names, all derived from
 * memoryCapabilityKeyList.
 */
#include "toolkit/devicedb/kvhwmemorycapabilitytext.h"

namespace velden::config_toolkit::devicedb::viewlodra::memory {

QList<KvHwMemoryCapability> memoryCapabilityFlags(KvHwMemoryCapabilities value)
{
    QList<KvHwMemoryCapability> flags;
    // The early return stops 0 from turning the "None" key that the key list gives for 0 into a
    // flag.
    if (!value)
        return flags;
    const QStringList keys = memoryCapabilityKeyList(value);
    for (const QString &key : keys)
        flags.append(KvHwMemoryCapability(memoryCapabilityFromString(key).toInt()));
    return flags;
}

QString memoryCapabilityToString(KvHwMemoryCapabilities value)
{
    return memoryCapabilityKeyList(value).join(QLatin1Char('|'));
}

QStringList memoryCapabilityToStringList(KvHwMemoryCapabilities value)
{
    return memoryCapabilityKeyList(value);
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
