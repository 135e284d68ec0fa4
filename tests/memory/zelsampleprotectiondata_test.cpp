// The protection data of the sample device, as the address maps read it: the peripheral
// blocks of the Peripheral Address View and the core's security attribution.

#include "tests/common/testutils.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/devicedb/kvdccatalog.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/memory/zelprotectionreaders.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Loads the fixture sample library once per test and looks up the sample device. device stays null
// if the lookup fails, and each test asserts on it.
class SampleProtectionData : public ::testing::Test
{
protected:
    SampleProtectionData() : libraries(0, {})
    {
        // Adds the fixtures' sample-library folder under the name Sample, version 1.2.0.
        libraries.addLibrary(QDir(kvtest::fixturesDir() + QStringLiteral("/sample-library")),
                             QStringLiteral("Sample"), KvVersion(1, 2, 0));
        catalog = std::make_unique<devicedb::KvDcCatalog>(libraries);
        device = catalog->findDevice(QStringLiteral("VM0S32-QFN32"));
    }

    KvDeviceLibraries libraries;
    // Declared after libraries, so it is built from an already filled library set and destroyed
    // before it.
    std::unique_ptr<devicedb::KvDcCatalog> catalog;
    devicedb::KvDcDevice *device = nullptr;
};

TEST_F(SampleProtectionData, PeripheralBlocksReadInAddressOrderWithTheirLocations)
{
    ASSERT_NE(device, nullptr);
    const std::optional<ZelPpcData> data = readPpcData(device->getCustomDataIndex(), device->getCustomDataEntries());
    ASSERT_TRUE(data.has_value());
    // The keys come in this order, and each must name a register entry.
    EXPECT_EQ(data->registerKeys, (QStringList{"ports", "uart0", "spi0", "timer0", "clocks", "sar0"}));
    for (const QString &key : data->registerKeys) {
        const ZelPpcRegister block = data->registers.value(key);
        // Every block has a nonzero size and a location that the location map holds.
        EXPECT_GT(block.size, 0u) << key.toStdString();
        EXPECT_TRUE(data->locations.contains(block.locationKey)) << key.toStdString();
    }
    EXPECT_EQ(data->locations.value(QStringLiteral("ppc0")).associated, QStringLiteral("uart[0]"));
}

TEST_F(SampleProtectionData, TheCoreHasAnAddressRangeForEachPartOfItsMap)
{
    ASSERT_NE(device, nullptr);
    // Reads the ranges for the core named Cortex-M0+; an empty optional fails the next assert.
    const std::optional<QList<ZelCoreAddressRange>> ranges = readCoreAddressRanges(
        device->getCustomDataIndex(), device->getCustomDataEntries(), QStringLiteral("Cortex-M0+"));
    ASSERT_TRUE(ranges.has_value());
    // Three ranges: the first non-secure, the third exempt and starting at 0x40000000.
    ASSERT_EQ(ranges->size(), 3);
    EXPECT_EQ(ranges->at(0).attribute, ZelSecurityAttribute::NS);
    EXPECT_EQ(ranges->at(2).attribute, ZelSecurityAttribute::X);
    EXPECT_EQ(ranges->at(2).start, 0x40000000u);
}

} // namespace
