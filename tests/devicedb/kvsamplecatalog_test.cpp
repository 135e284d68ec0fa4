#include "toolkit/devicedb/kvdccatalog.h"

#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/design/kvdevicecores.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcmemory.h"
#include "toolkit/devicedb/kvdcmodule.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;

namespace {

KvDeviceLibraries sampleLibraries()
{
    KvDeviceLibraries libraries(0, {});
    libraries.addLibrary(QDir(kvtest::fixturesDir() + QStringLiteral("/sample-library")), QStringLiteral("Sample"),
                         KvVersion(1, 2, 0));
    return libraries;
}

/// Removes the registered seams again when the test ends.
struct Registration
{
    Registration() { registerDeviceDatabase(); }
    ~Registration()
    {
        setDeviceCatalogFactory({});
        setDeviceCoresFunction({});
    }
};

} // namespace

TEST(SampleCatalog, RegisteredCatalogFindsTheSampleDeviceAndItsCores)
{
    const Registration registration;
    const KvDeviceLibraries libraries = sampleLibraries();
    std::unique_ptr<IKvDcCatalog> catalog = createDeviceCatalog(libraries);
    ASSERT_NE(dynamic_cast<KvDcCatalog *>(catalog.get()), nullptr);
    KvDcDevice *device = catalog->findDevice(QStringLiteral("VM0S32-QFN32"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isAvailable());
    const KvResultOrError<std::vector<KvDcCore>> cores = deviceCores(*device);
    ASSERT_TRUE(cores.isSuccess());
    ASSERT_EQ(cores.value().size(), 1u);
    EXPECT_EQ(cores.value().front().name, QStringLiteral("CORE_NAME_CM0P_0"));
    EXPECT_EQ(cores.value().front().type, QStringLiteral("CORTEXM0P"));
    EXPECT_EQ(catalog->findPart(QStringLiteral("VM0S32-QFN32")), device);
}

TEST(SampleCatalog, PartsOfTheSampleLibrary)
{
    const KvDeviceLibraries libraries = sampleLibraries();
    KvDcCatalog catalog(libraries);
    // The family's studio view heads every part below it, so each part is a device.
    for (const char *id : {"VM0S32-QFN24", "VM0S32-WLCSP", "VM0S32-QSPI8", "VM0S32-SOM"}) {
        KvDcDevice *device = catalog.findDevice(QString::fromLatin1(id));
        ASSERT_NE(device, nullptr) << id;
        EXPECT_FALSE(device->isAvailable()) << id;
    }
    EXPECT_TRUE(catalog.findDevice(QStringLiteral("VM0S32-QFN32"))->isAvailable());
    QStringList ids = catalog.allParts().keys();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"VM0S32-QFN24", "VM0S32-QFN32", "VM0S32-QSPI8", "VM0S32-SOM", "VM0S32-WLCSP"}));
}
