/*
 * Tests KvDcCatalog against the sample library fixture, registered as "Sample" version 1.2.0. The
 * first test goes through registerDeviceDatabase, createDeviceCatalog and deviceCores, and a
 * Registration guard clears both registered functions when the test ends. The other tests build
 * KvDcCatalog directly. They check which ids become devices, modules or parts, and their
 * availability. They also compare memory sizes against the Bank elements read straight from the
 * device model XML, and check woundings, custom data paths and product links.
 */
#include "toolkit/devicedb/kvdccatalog.h"

#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/design/kvdevicecores.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcmemory.h"
#include "toolkit/devicedb/kvdcmodule.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/devicedb/kvhwmemory.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <QFile>
#include <QXmlStreamReader>

#include <map>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;

namespace {

KvDeviceLibraries sampleLibraries()
{
    KvDeviceLibraries libraries(0, {});
    // The fixture folder is the only library, so every lookup below resolves inside it.
    libraries.addLibrary(QDir(kvtest::fixturesDir() + QStringLiteral("/sample-library")), QStringLiteral("Sample"),
                         KvVersion(1, 2, 0));
    return libraries;
}

/// Removes the registered seams again when the test ends.
struct Registration
{
    // Installs the catalog factory and the cores function that createDeviceCatalog and deviceCores
    // call.
    Registration() { registerDeviceDatabase(); }
    ~Registration()
    {
        // Clearing both functions in the destructor keeps the registration from reaching later
        // tests in the same process, even when an ASSERT leaves the test early.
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
    // The registered factory has to produce the concrete KvDcCatalog, not just any IKvDcCatalog.
    ASSERT_NE(dynamic_cast<KvDcCatalog *>(catalog.get()), nullptr);
    KvDcDevice *device = catalog->findDevice(QStringLiteral("VM0S32-QFN32"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isAvailable());
    // deviceCores goes through the registered cores function, so it works only while registration
    // is alive.
    const KvResultOrError<std::vector<KvDcCore>> cores = deviceCores(*device);
    ASSERT_TRUE(cores.isSuccess());
    ASSERT_EQ(cores.value().size(), 1u);
    EXPECT_EQ(cores.value().front().name, QStringLiteral("CORE_NAME_CM0P_0"));
    EXPECT_EQ(cores.value().front().type, QStringLiteral("CORTEXM0P"));
    // findPart must return the very object findDevice returned; the pointers are compared.
    EXPECT_EQ(catalog->findPart(QStringLiteral("VM0S32-QFN32")), device);
}

TEST(SampleCatalog, PartsOfTheSampleLibrary)
{
    const KvDeviceLibraries libraries = sampleLibraries();
    KvDcCatalog catalog(libraries);
    // The family's studio view heads every part below it, so each part is a device.
    for (const char *id : {"VM0S32-QFN24", "VM0S32-WLCSP", "VM0S32-QSPI8"}) {
        KvDcDevice *device = catalog.findDevice(QString::fromLatin1(id));
        ASSERT_NE(device, nullptr) << id;
        // These parts are found but not available; only VM0S32-QFN32 is available.
        EXPECT_FALSE(device->isAvailable()) << id;
    }
    EXPECT_TRUE(catalog.findDevice(QStringLiteral("VM0S32-QFN32"))->isAvailable());
    // The module sits in the library's modules folder, away from the family's studio view.
    EXPECT_EQ(catalog.findDevice(QStringLiteral("VM0S32-SOM")), nullptr);
    KvDcModule *module = catalog.findModule(QStringLiteral("VM0S32-SOM"));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->isAvailable());
    QStringList ids = catalog.allParts().keys();
    // Sorting makes the comparison independent of the order in which allParts yields its keys.
    ids.sort();
    // The module's components are registered as devices of their own.
    EXPECT_EQ(ids, (QStringList{"VM0S32-QFN24", "VM0S32-QFN32", "VM0S32-QSPI8", "VM0S32-SOM", "VM0S32-SOM_AUX",
                                "VM0S32-SOM_MCU", "VM0S32-WLCSP"}));
    // The two component ids are also reachable through findDevice, not only through allParts.
    for (const char *id : {"VM0S32-SOM_MCU", "VM0S32-SOM_AUX"})
        EXPECT_NE(catalog.findDevice(QString::fromLatin1(id)), nullptr) << id;
}

namespace {

/// Bank id to size of the stand-in back end's model of the sample device.
std::map<QString, std::uint64_t> modelBanks()
{
    // Reads every Bank element in the model file to build the expected map for getMemories. If the
    // file cannot be opened, the map comes back empty and the comparison below then fails.
    QFile file(kvtest::fixturesDir() + QStringLiteral("/sample-library/devicemodels/VM0S32-QFN32.xml"));
    std::map<QString, std::uint64_t> banks;
    if (!file.open(QIODevice::ReadOnly))
        return banks;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Bank")) {
            // Base 0 accepts both "0x" hex and decimal sizes; a size that fails to parse becomes
            // 0, and a repeated id overwrites the earlier one.
            banks[reader.attributes().value(QLatin1String("id")).toString()] =
                reader.attributes().value(QLatin1String("size")).toULongLong(nullptr, 0);
        }
    }
    return banks;
}

} // namespace

TEST(SampleCatalog, MemoriesWithTheWoundingAndCustomDataOfTheSampleDevice)
{
    const KvDeviceLibraries libraries = sampleLibraries();
    KvDcCatalog catalog(libraries);
    KvDcDevice *device = catalog.findDevice(QStringLiteral("VM0S32-QFN32"));
    ASSERT_NE(device, nullptr);

    const auto &woundings = device->getWoundings();
    // On failure, the error message is streamed into the assertion output.
    ASSERT_TRUE(woundings.isSuccess()) << woundings.error().message().toStdString();
    EXPECT_EQ(woundings.value()->memoryWoundings.at(QStringLiteral("flash0")), QStringLiteral("FLASH_KB"));
    const auto &memories = device->getMemories();
    ASSERT_TRUE(memories.isSuccess()) << memories.error().message().toStdString();
    std::map<QString, std::uint64_t> sizes;
    // Only ids that have a physical memory enter the map, so only physical memories are compared
    // with the model's banks.
    for (const QString &id : memories.value().memoryIds()) {
        if (const auto *memory = memories.value().findPhysicalMemory(id))
            sizes[id] = memory->size;
    }
    EXPECT_EQ(sizes, modelBanks());
    // 32 * 1024 = 32768 bytes, the size of flash0, whose wounding key was checked above as
    // FLASH_KB.
    EXPECT_EQ(sizes.at(QStringLiteral("flash0")), 32u * 1024u); // FLASH_KB

    // The index maps a path to the list of keys below it, for example "/BusMaster" to {"cm0p"}.
    // The entries map a keyed path ending in /@attribute to its value, for example
    // "/BusMaster[@key=\"cm0p\"]/@core" to "CORE_NAME_CM0P_0".
    const KvCustomDataIndex &index = device->getCustomDataIndex();
    const KvCustomDataEntries &entries = device->getCustomDataEntries();
    ASSERT_EQ(index.at(QStringLiteral("/BusMaster")), QStringList{"cm0p"});
    EXPECT_EQ(entries.at(QStringLiteral("/BusMaster[@key=\"cm0p\"]/@core")), QStringLiteral("CORE_NAME_CM0P_0"));
    const QString core = QStringLiteral("/Core[@key=\"CORE_NAME_CM0P_0\"]");
    EXPECT_EQ(index.at(core + QStringLiteral("/AddressRange")), (QStringList{"code", "sram"}));
    EXPECT_EQ(entries.at(core + QStringLiteral("/AddressRange[@key=\"sram\"]/@start")), QStringLiteral("0x20000000"));
    // Key lists are compared in the exact order the index keeps them, not as sets.
    EXPECT_EQ(index.at(QStringLiteral("/PPC_LOCATION")),
              (QStringList{"ppc0", "spi0", "timer0", "sar0", "clocks", "ports"}));
    EXPECT_EQ(entries.at(QStringLiteral("/PPC_REGISTER[@key=\"uart0\"]/@ppc")), QStringLiteral("ppc0"));
    EXPECT_EQ(entries.at(QStringLiteral("/PPC_REGISTER[@key=\"uart0\"]/@address")), QStringLiteral("0x40100000"));
    // A second Core key, "Cortex-M0+", has its own AddressRange list with three keys.
    EXPECT_EQ(index.at(QStringLiteral("/Core[@key=\"Cortex-M0+\"]/AddressRange")),
              (QStringList{"code", "sram", "peripherals"}));
    EXPECT_EQ(index.at(QStringLiteral("/ProtectionContext")), QStringList{"0"});
    EXPECT_EQ(entries.at(QStringLiteral("/ProtectionContext[@key=\"0\"]/@bus_master_ids")), QStringLiteral("cm0p"));

    const auto &links = device->getProductLinks();
    ASSERT_TRUE(links.isSuccess());
    ASSERT_EQ(links.value()->links.size(), 2u);
    // The links are a std::set, so begin() gives the first link in the set's ordering.
    EXPECT_EQ(links.value()->links.begin()->displayText, QStringLiteral("Data sheet"));
}
