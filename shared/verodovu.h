#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly::zel::shared_toolkit {

/// A device as the bridge lists it; only its identifier is read.
struct VeRodovuDevice
{
    const char *identifier; // NUL-terminated UTF-8
};

/// The information the bridge gives about the open device; only two fields are read.
struct VeRodovuDeviceInfo
{
    unsigned char reserved[120];
    unsigned char hasData; // 0 when the probe gave no data
    unsigned char reserved2[7];
    const char *name; // NUL-terminated UTF-8, may be null
};
static_assert(offsetof(VeRodovuDeviceInfo, hasData) == 120, "the bridge's record layout");
static_assert(offsetof(VeRodovuDeviceInfo, name) == 128, "the bridge's record layout");

/// Called by the bridge, on a thread of its choosing, for a device that came (connected
/// non-zero) or went, with the context given at registration.
using VeRodovuNotification = void (*)(VeRodovuDevice *device, int connected, void *context);

/// The device bridge "verodovu" as its operations are laid out in its table of virtual
/// functions; the entries this code never calls hold their places only.
class VeRodovu
{
public:
    virtual void unused0() = 0;
    virtual int initialise(int apiLevel, void *reserved) = 0;
    virtual void unused2() = 0;
    virtual int version(std::uint32_t *major, std::uint32_t *minor, std::uint32_t *patch, std::uint32_t *build) = 0;
    virtual const char *errorText(int result) = 0;
    virtual void setNotification(VeRodovuNotification notification, void *context) = 0;
    virtual void unused6() = 0;
    /// The number of devices; the array stays the bridge's until releaseDevices.
    virtual int connectedDevices(VeRodovuDevice ***devices) = 0;
    virtual void releaseDevices(VeRodovuDevice **devices) = 0;
    virtual int openDevice(const char *identifier) = 0;
    virtual void closeDevice() = 0;
    virtual int deviceInformation(VeRodovuDeviceInfo **information) = 0;

protected:
    /// The bridge's objects are never deleted through this table.
    ~VeRodovu() = default;
};

/// The library's factory, exported as "createVeRodovu".
using CreateVeRodovu = VeRodovu *(*)();

} // namespace tessaly::zel::shared_toolkit
