/*
 * Checks how IKvDcCatalog trims device part ids to their top-level parts and how
 * createDeviceCatalog picks between an installed factory and its fallback catalog. TopLevelCatalog
 * is a test catalog that only uses the base class behaviour.
 */
#include "tests/windows/kvdesignwindowtestsupport.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(IKvDcCatalog, TopLevelPartIdsCutAtTheFirstSlashWithoutRepeats)
{
    const kvtest::TopLevelCatalog catalog;
    // An id beginning with "/" names no module and stays whole.
    EXPECT_EQ(catalog.topLevelPartIds({"MCU1", "MOD7/core0", "MOD7/core0/x", "/lead", "trail/", "", "MCU1"}),
              (QStringList{"MCU1", "MOD7", "/lead", "trail", ""}));
    // "m/a" gives "m" first. "m/b" and the later whole "m" repeat it and are dropped, so the
    // result keeps the order in which each part first appears.
    EXPECT_EQ(catalog.topLevelPartIds({"m/a", "m/b", "d", "m"}), (QStringList{"m", "d"}));
    EXPECT_TRUE(catalog.topLevelPartIds({}).isEmpty());
}

TEST(IKvDcCatalog, FactoryBuildsCatalogsAndFallsBackToAnEmptyOne)
{
    const KvDeviceLibraries libraries(0, {});
    std::unique_ptr<IKvDcCatalog> empty = createDeviceCatalog(libraries);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->findDevice(QStringLiteral("MCU1")), nullptr);

    int built = 0;
    setDeviceCatalogFactory([&built](const KvDeviceLibraries &) {
        ++built;
        return std::make_unique<kvtest::TopLevelCatalog>();
    });
    EXPECT_NE(dynamic_cast<kvtest::TopLevelCatalog *>(createDeviceCatalog(libraries).get()), nullptr);
    EXPECT_EQ(built, 1);
    // An empty factory makes createDeviceCatalog use its fallback again, and the dynamic_cast
    // below shows the result is no longer a TopLevelCatalog.
    setDeviceCatalogFactory({});
    EXPECT_EQ(dynamic_cast<kvtest::TopLevelCatalog *>(createDeviceCatalog(libraries).get()), nullptr);
}
