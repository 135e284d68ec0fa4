#include "toolkit/devicedb/kvhwmemorycapabilitytext.h"

#include <QMetaEnum>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

const QMetaEnum &capabilityEnum()
{
    static const QMetaEnum e = staticMetaObject.enumerator(staticMetaObject.indexOfEnumerator("KvHwMemoryCapability"));
    return e;
}

} // namespace

QList<KvHwMemoryCapability> memoryCapabilityFlags(KvHwMemoryCapabilities value)
{
    QList<KvHwMemoryCapability> flags;
    const QMetaEnum &e = capabilityEnum();
    int remaining = value.toInt();
    for (int i = 0; i < e.keyCount() && remaining != 0; ++i) {
        const int key = e.value(i);
        if (key != 0 && (value.toInt() & key) == key) {
            flags.append(KvHwMemoryCapability(key));
            remaining &= ~key;
        }
    }
    return flags;
}

QString memoryCapabilityToString(KvHwMemoryCapabilities value)
{
    return QString::fromLatin1(capabilityEnum().valueToKeys(value.toInt()));
}

QStringList memoryCapabilityToStringList(KvHwMemoryCapabilities value)
{
    return memoryCapabilityKeyList(value);
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
