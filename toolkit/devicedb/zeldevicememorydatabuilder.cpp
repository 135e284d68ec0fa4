/*
 * Builds a device's memory data from its hardware memories, resizing physical memories by the
 * device's woundings. Each memory wounding names a part parameter whose value is that memory's
 * size in KiB. When the woundings cannot be read, or a wounding finds no value, no physical memory
 * or no usable number, the memory keeps its size from the file and the build goes on.
 */
#include "toolkit/devicedb/zeldevicememorydatabuilder.h"

#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <QCoreApplication>
#include <QDebug>

#include <limits>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZelDeviceMemoryData", text);
}

} // namespace

ZelDeviceMemoryData buildDeviceMemoryData(const KvHwMemories &memories, const KvDcDevice &device)
{
    // Replacements go into this copy, not into memories.memories.
    KvHwMemoryMap resized = memories.memories;
    const KvResultOrError<const viewstudio::KvUddWoundingResourceMap *> &woundings = device.getWoundings();
    if (woundings.isError() || !woundings.hasValue() || !woundings.value()) {
        qCDebug(lcDevelopment) << "Failed to read the wounding file:" << woundings.error().message();
    } else {
        const KvPartParameterMap &parameters = device.getParameters().parameters;
        for (const auto &[memoryId, parameterName] : woundings.value()->memoryWoundings) {
            const std::optional<QString> value = partParameterValue(parameters, parameterName);
            if (!value)
                continue;
            const KvHwMemoryBase *memory = resized.find(memoryId);
            const auto *physical = dynamic_cast<const KvHwPhysicalMemory *>(memory);
            if (!physical)
                continue;
            bool ok = false;
            // Base 0 takes "0x" hex and leading-0 octal as well as decimal: "0x200" gives 512 KiB,
            // a size of 524288 bytes.
            const qulonglong kibibytes = value->toULongLong(&ok, 0);
            // A size that is no number, or does not fit 64 bits, keeps the file's size.
            if (!ok || kibibytes > std::numeric_limits<std::uint64_t>::max() / 1024) {
                qCDebug(lcDevelopment).noquote()
                    << tr("Memory wounding of '%1' ignored: parameter '%2' has the value '%3', no size in KiB.")
                           .arg(memoryId, parameterName, *value);
                continue;
            }
            resized.replace(memoryId, std::shared_ptr<KvHwMemoryBase>(physical->withSize(kibibytes * 1024)));
        }
    }
    return ZelDeviceMemoryData(memories.description, std::move(resized), memories.reservations,
                               memories.memoryViews, memories.busMasters);
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
