/*
 * Keeps one process-wide function that reads a device's cores; deviceCores calls it when one is
 * set and otherwise answers an empty list.
 */
#include "toolkit/design/kvdevicecores.h"

#include <utility>

namespace velden::config_toolkit {

namespace {

KvDeviceCoresFunction &registeredFunction()
{
    // Built on first use and empty until setDeviceCoresFunction stores one.
    static KvDeviceCoresFunction function;
    return function;
}

} // namespace

void setDeviceCoresFunction(KvDeviceCoresFunction function)
{
    registeredFunction() = std::move(function);
}

KvResultOrError<std::vector<KvDcCore>> deviceCores(KvDcDevice &device)
{
    if (const KvDeviceCoresFunction &function = registeredFunction())
        return function(device);
    return std::vector<KvDcCore>();
}

} // namespace velden::config_toolkit
