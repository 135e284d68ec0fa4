// The catalog behind the design-file manager, against the stand-in back end.

#include "tests/core/kvcoretestsupport.h"
#include "tests/design/kvstandinroadtest.h"
#include "toolkit/design/izeldesignfiledevicemodifier.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdevicecores.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using kvtest::KvFixtureSuite;

namespace {

// Registers the device database ahead of the base setup. After the base teardown it empties the
// catalog factory and the cores function so that no later test inherits them.
class CatalogRoads : public kvtest::StandInRoadTest
{
protected:
    void SetUp() override
    {
        devicedb::registerDeviceDatabase();
        StandInRoadTest::SetUp();
    }
    void TearDown() override
    {
        StandInRoadTest::TearDown();
        setDeviceCatalogFactory({});
        setDeviceCoresFunction({});
    }

    // Libraries named by their devicesupport.xml are taken inside an application environment.
    kvcoretest::FakeAppEnvironment m_appEnvironment;
};

} // namespace

TEST_F(CatalogRoads, SampleDesignFindsItsDeviceAndRegionsCarryTheCatalogCore)
{
    makeManager();
    // On failure, the text of the prompts the manager showed is printed.
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
    IKvDcCatalog *catalog = m_manager->deviceCatalog();
    ASSERT_NE(catalog, nullptr);
    KvDcDevice *device = catalog->findDevice(KvFixtureSuite::sampleMpn());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isAvailable());

    IZelDesignFileDeviceModifier *modifier = m_manager->deviceModifier(QStringLiteral("dev0"));
    ASSERT_NE(modifier, nullptr);
    const auto regions = modifier->getMemoryRegions();
    ASSERT_TRUE(regions.isSuccess()) << regions.error().message().toStdString();
    ASSERT_FALSE(regions.value().isEmpty());
    // Every region reports one core, and its catalog-style name and Cortex-M0+ display name show
    // it was taken from the device catalog's records.
    for (const auto &region : regions.value()) {
        ASSERT_EQ(region.cores.size(), 1u);
        EXPECT_EQ(region.cores.begin()->name, QStringLiteral("CORE_NAME_CM0P_0"));
        EXPECT_EQ(region.cores.begin()->displayName, QStringLiteral("Cortex-M0+"));
    }
}

TEST_F(CatalogRoads, LibraryWithBrokenDevicedbIndexStillOpens)
{
    // The library's props.json gets a devicedb-index entry whose path is a number, not text;
    // opening must still succeed and the sample device must still be found.
    kvtest::writeFile(QDir(m_suite->libraryDir()).filePath(QStringLiteral("props.json")),
                      R"({"devicedb": true, "opt": {"devicedb-index": [{"part": true, "path": 7}]}})");
    makeManager();
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
    EXPECT_NE(m_manager->deviceCatalog()->findDevice(KvFixtureSuite::sampleMpn()), nullptr);
}
