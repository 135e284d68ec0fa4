/*
 * Converts capability flags to and from their enum key names through the Qt meta-enum that
 * Q_FLAG_NS registers; it is looked up once and cached.
 */
#include "toolkit/core/kvhwmemorycapability.h"

#include <QMetaEnum>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

const QMetaEnum &capabilityEnum()
{
    static const QMetaEnum e = staticMetaObject.enumerator(staticMetaObject.indexOfEnumerator("KvHwMemoryCapability"));
    return e;
}

} // namespace

KvHwMemoryCapabilities memoryCapabilityFromString(const QString &text)
{
    bool ok = false;
    const int value = capabilityEnum().keysToValue(text.toLatin1().constData(), &ok);
    return ok ? KvHwMemoryCapabilities::fromInt(value) : KvHwMemoryCapabilities();
}

QStringList memoryCapabilityKeyList(KvHwMemoryCapabilities flags)
{
    // Zero matches no nonzero key below, so it is answered by name.
    if (!flags)
        return {QStringLiteral("None")};
    const QMetaEnum &e = capabilityEnum();
    QStringList keys;
    for (int i = 0; i < e.keyCount(); ++i) {
        const int value = e.value(i);
        // A key counts only when all of its bits are set. Value 0 (None) is skipped, so it never
        // appears beside real flags; for example, 0x6 gives Writable and Readable.
        if (value != 0 && (flags.toInt() & value) == value)
            keys.append(QString::fromLatin1(e.key(i)));
    }
    return keys;
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
