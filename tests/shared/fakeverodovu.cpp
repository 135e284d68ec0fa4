// A stand-in for the maker's device bridge, built as "libverodovu.so" for the device manager
// tests. KV_FAKE_VERODOVU configures each bridge the factory makes:
//   init=N, version=N        results of initialise and version (0 by default)
//   throw=OPERATION          initialise, version or devices throws std::runtime_error
//   devices=D,D,...          connected at start; D is "id", "id:name" or "id:!behaviour"
// Behaviours: !nodata (record without data), !null (no record), !nullerror (no record,
// result 5), !open (open fails with 3), !info (record with data, result 5). A name may be
// empty ("id:"); without one the name is "Probe <id>". Every call is written to a log that
// fakeVeRodovuCalls returns; fakeVeRodovuNotify reports a device as the bridge would.
#include "shared/verodovu.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace tessaly::zel::shared_toolkit;

namespace {

struct FakeDevice
{
    std::string identifier;
    std::string behaviour; // a name, or "!" and a behaviour
    VeRodovuDevice record{};
};

// Devices live as long as the process: the bridge's records are never freed.
std::list<FakeDevice> &knownDevices()
{
    static std::list<FakeDevice> devices;
    return devices;
}

FakeDevice &addDevice(const std::string &spec)
{
    FakeDevice device;
    const std::size_t colon = spec.find(':');
    device.identifier = spec.substr(0, colon);
    device.behaviour = colon == std::string::npos ? "Probe " + device.identifier : spec.substr(colon + 1);
    knownDevices().push_back(device);
    FakeDevice &added = knownDevices().back();
    added.record.identifier = added.identifier.c_str();
    return added;
}

std::string &callLog()
{
    static std::string log;
    return log;
}

void logCall(const std::string &call)
{
    callLog() += (callLog().empty() ? "" : " ") + call;
}

std::map<std::string, std::string> settings()
{
    std::map<std::string, std::string> values;
    const char *text = std::getenv("KV_FAKE_VERODOVU");
    std::stringstream stream(text ? text : "");
    std::string item;
    while (std::getline(stream, item, ';')) {
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos)
            values[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return values;
}

class FakeBridge final : public VeRodovu
{
public:
    FakeBridge()
    {
        auto values = settings();
        m_initResult = std::atoi(values["init"].c_str());
        m_versionResult = std::atoi(values["version"].c_str());
        m_throwIn = values["throw"];
        std::stringstream devices(values["devices"]);
        std::string spec;
        while (std::getline(devices, spec, ','))
            m_atStart.push_back(&addDevice(spec).record);
    }

    void unused0() override { logCall("unused0"); }
    int initialise(int apiLevel, void *reserved) override
    {
        logCall("initialise(" + std::to_string(apiLevel) + (reserved ? ",set)" : ",null)"));
        failIfAsked("initialise");
        return m_initResult;
    }
    void unused2() override { logCall("unused2"); }
    int version(std::uint32_t *major, std::uint32_t *minor, std::uint32_t *patch, std::uint32_t *build) override
    {
        logCall("version");
        failIfAsked("version");
        *major = 7;
        *minor = 2;
        *patch = 1;
        *build = 40;
        return m_versionResult;
    }
    const char *errorText(int result) override
    {
        static std::map<int, std::string> texts;
        return (texts[result] = "fake failure " + std::to_string(result)).c_str();
    }
    void setNotification(VeRodovuNotification notification, void *context) override
    {
        logCall("setNotification");
        s_notification = notification;
        s_context = context;
    }
    void unused6() override { logCall("unused6"); }
    int connectedDevices(VeRodovuDevice ***devices) override
    {
        logCall("connectedDevices");
        failIfAsked("devices");
        m_array = m_atStart;
        *devices = m_array.data();
        return int(m_array.size());
    }
    void releaseDevices(VeRodovuDevice **devices) override
    {
        logCall(devices == m_array.data() ? "releaseDevices" : "releaseDevices(foreign)");
    }
    int openDevice(const char *identifier) override
    {
        logCall(std::string("open(") + identifier + ")");
        m_open = nullptr;
        for (FakeDevice &device : knownDevices()) {
            if (device.identifier == identifier)
                m_open = &device;
        }
        return !m_open ? 2 : m_open->behaviour == "!open" ? 3 : 0;
    }
    void closeDevice() override { logCall("close"); }
    int deviceInformation(VeRodovuDeviceInfo **information) override
    {
        logCall("information");
        if (!m_open)
            return 0;
        const std::string &behaviour = m_open->behaviour;
        if (behaviour == "!null")
            return 0;
        if (behaviour == "!nullerror")
            return 5;
        m_information = VeRodovuDeviceInfo{};
        std::memset(&m_information, 0xA5, sizeof m_information);
        m_information.hasData = behaviour == "!nodata" ? 0 : 1;
        m_information.name = behaviour.c_str();
        *information = &m_information;
        return behaviour == "!info" ? 5 : 0;
    }

    static VeRodovuNotification s_notification;
    static void *s_context;

private:
    void failIfAsked(const char *operation) const
    {
        if (m_throwIn == operation)
            throw std::runtime_error("bridge failure in " + m_throwIn);
    }

    int m_initResult = 0;
    int m_versionResult = 0;
    std::string m_throwIn;
    std::vector<VeRodovuDevice *> m_atStart;
    std::vector<VeRodovuDevice *> m_array;
    FakeDevice *m_open = nullptr;
    VeRodovuDeviceInfo m_information{};
};

VeRodovuNotification FakeBridge::s_notification = nullptr;
void *FakeBridge::s_context = nullptr;

// The bridges the factory made; like the real ones, they are never released.
std::list<FakeBridge> &bridges()
{
    static std::list<FakeBridge> made;
    return made;
}

} // namespace

extern "C" __attribute__((visibility("default"))) VeRodovu *createVeRodovu()
{
    return &bridges().emplace_back();
}

extern "C" __attribute__((visibility("default"))) const char *fakeVeRodovuCalls()
{
    return callLog().c_str();
}

// Reports the device of the spec (see above) as connected or gone, from this thread or,
// with otherThread set, from a thread of the bridge's own.
extern "C" __attribute__((visibility("default"))) void fakeVeRodovuNotify(const char *spec, int connected,
                                                                         int otherThread)
{
    VeRodovuNotification notification = FakeBridge::s_notification;
    if (!notification)
        return;
    VeRodovuDevice *record = &addDevice(spec).record;
    void *context = FakeBridge::s_context;
    if (otherThread)
        std::thread([=] { notification(record, connected, context); }).join();
    else
        notification(record, connected, context);
}
