// A device of the sample database given one virtual IP block with one virtual
// sub-block, and a path that promotes a physical Block.

#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"

#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/devicedb/kvdccatalog.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvresourcedefinitions.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

// Registers the sample library under the name Sample with version 1.2.0 and builds a catalog over
// it, so devices come from the catalog rather than being created by hand.
class SampleVirtualData : public testing::Test
{
protected:
    SampleVirtualData() : libraries(0, {})
    {
        libraries.addLibrary(QDir(kvtest::fixturesDir() + QStringLiteral("/sample-library")), QStringLiteral("Sample"),
                             KvVersion(1, 2, 0));
        catalog = std::make_unique<KvDcCatalog>(libraries);
    }

    // Returns two paths. The first is a virtual dma IP block with a channel sub-block whose
    // display name and path refer to the parent through placeholders. The second is the real sar
    // IP block with its Block, which the copy promotes to a record of its own.
    static std::vector<KvResourceDefinitionPath> virtualData()
    {
        auto dma = std::make_shared<KvVirtualResourceDefinitionIpBlock>(
            QStringLiteral("vdma"), QStringLiteral("dma"), QStringLiteral("DMA"), QStringLiteral("Peripherals/DMA"), 2,
            QStringList{QStringLiteral("clock")}, 0, 1);
        auto channel = std::make_shared<KvVirtualResourceDefinitionBlock>(
            QStringLiteral("ch"), QStringLiteral("$display_name{1} channel $idx"), QStringLiteral("$display_path{1}/Channels"),
            4, QStringLiteral("DMA channels"), QStringList(), 0, 1);
        // The SAR's own Block made a record of its own.
        auto sar = std::make_shared<KvResourceDefinitionIpBlock>(QStringLiteral("sar"), 1);
        auto sarBlock = std::make_shared<KvResourceDefinitionBlock>(QStringLiteral("sar"));
        return {{dma, channel}, {sar, sarBlock}};
    }

    KvDeviceLibraries libraries;
    std::unique_ptr<KvDcCatalog> catalog;
};

// Builds "type[instance]" keys in the container's iteration order, so comparing two lists also
// compares order.
QStringList instanceKeys(const viewlodra::KvHwIpBlocks &blocks)
{
    QStringList keys;
    for (const auto &[type, instances] : blocks.blocks) {
        for (const auto &[instance, record] : instances)
            keys.append(QStringLiteral("%1[%2]").arg(type).arg(instance));
    }
    return keys;
}

} // namespace

TEST_F(SampleVirtualData, CategoriesConnectivityAndInstances)
{
    const KvDcDevice *device = catalog->findDevice(QStringLiteral("VM0S32-QFN32"));
    // findDevice returns null when no part has this name.
    ASSERT_NE(device, nullptr);
    // Made before the device answers: a copy keeps the answers the device already has.
    std::unique_ptr<KvDcDeviceWithVirtualData> copy = device->withVirtualData(virtualData());
    const KvIpConnectivityMap *viewMap = device->getIpConnectivity().value();
    ASSERT_NE(viewMap, nullptr);
    // Saved so the view's map can later be shown unchanged after the copy adds its records.
    const std::size_t viewNames = viewMap->map.size();
    const KvIpConnectivity *viewSar = viewMap->find(QStringLiteral("sar"), 1);
    ASSERT_NE(viewSar, nullptr);
    // The view's sar record holds its one Block directly. In the copy that Block moves out into a
    // promoted record.
    ASSERT_EQ(viewSar->blocks.size(), 1u);

    // The categories gain the virtual one, after the profiles (its key is "Other"'s).
    KvHwResourceCategoryTable &table = copy->getHwResourceCategories();
    QStringList names;
    for (const KvHwResourceCategoryEntry &entry : table.entries)
        names.append(entry.category.displayName);
    // The virtual category is appended after the profile categories, so it comes last.
    EXPECT_EQ(names, (QStringList{"Clocks", "Pins", "Communication", "Timers", "Analog", "Memory", "Security", "DMA channels"}));
    // A resource path inside the virtual block resolves to the virtual category.
    EXPECT_EQ(getHwResourceCategory(*copy, QStringLiteral("dma[1].ch[3]")).value().displayName,
              QStringLiteral("DMA channels"));
    EXPECT_EQ(getHwResourceCategory(*copy, QStringLiteral("sar[0]")).value().displayName, QStringLiteral("Analog"));
    // The device itself knows nothing of it.
    EXPECT_EQ(getHwResourceCategory(*device, QStringLiteral("dma[1].ch[3]")).value().displayName,
              QStringLiteral("Other"));

    // The IP connectivity copy holds the new records; the view's map is unchanged.
    const KvResultOrError<const KvIpConnectivityMap *> &connectivity = copy->getIpConnectivity();
    ASSERT_TRUE(connectivity.isSuccess());
    // The copy answers from its own map, a different object from the view's.
    EXPECT_NE(connectivity.value(), viewMap);
    const KvIpConnectivity *dma = copy->getIpConnectivity(QStringLiteral("vdma"), 1).value();
    ASSERT_NE(dma, nullptr);
    EXPECT_EQ(dma->type, QStringLiteral("dma"));
    EXPECT_EQ(dma->requiredState, QStringLiteral("NONE"));
    ASSERT_EQ(dma->includes.size(), 1u);
    // The include's reference name joins the parent type and the sub-block name with ';'. The
    // count is kept as the string "4" from the 4 given for the channel.
    EXPECT_EQ(dma->includes[0].refName, QStringLiteral("dma;ch"));
    EXPECT_EQ(dma->includes[0].count, QStringLiteral("4"));
    const KvIpConnectivity *channel = copy->getIpConnectivity(QStringLiteral("dma;ch"), 1).value();
    ASSERT_NE(channel, nullptr);
    // "$display_name{1} channel $idx" takes the parent's "DMA" but leaves $idx in place.
    // "$display_path{1}/Channels" becomes "Peripherals/DMA/Channels".
    EXPECT_EQ(channel->displayName, QStringLiteral("DMA channel $idx"));
    EXPECT_EQ(channel->displayPath, QStringLiteral("Peripherals/DMA/Channels"));

    const KvIpConnectivity *copySar = copy->getIpConnectivity(QStringLiteral("sar"), 1).value();
    ASSERT_NE(copySar, nullptr);
    EXPECT_NE(copySar, viewSar);
    // The copy's sar has no blocks left and instead includes the promoted record "sar;sar".
    EXPECT_TRUE(copySar->blocks.empty());
    ASSERT_FALSE(copySar->includes.empty());
    EXPECT_EQ(copySar->includes.back().refName, QStringLiteral("sar;sar"));
    const KvIpConnectivity *promoted = copy->getIpConnectivity(QStringLiteral("sar;sar"), 1).value();
    ASSERT_NE(promoted, nullptr);
    // Each term of the view's Block becomes one port of the promoted record.
    EXPECT_EQ(promoted->ports.size(), viewSar->blocks[0].terms.size());

    // None of the copy's additions leaked into the view's map or its sar record.
    EXPECT_EQ(viewMap->map.size(), viewNames);
    EXPECT_EQ(viewMap->find(QStringLiteral("vdma"), 1), nullptr);
    EXPECT_EQ(viewMap->find(QStringLiteral("sar;sar"), 1), nullptr);
    EXPECT_EQ(viewSar->blocks.size(), 1u);
    EXPECT_EQ(device->getIpConnectivity().value(), viewMap);

    // The IP blocks gain the instances of the virtual IP block.
    const auto &plainBlocks = device->getIpBlocks();
    ASSERT_TRUE(plainBlocks.isSuccess());
    const auto &blocks = copy->getIpBlocks();
    ASSERT_TRUE(blocks.isSuccess()) << blocks.error().message().toStdString();
    // The copy lists every instance of the plain device, in the same order, followed by the two
    // vdma instances.
    const QStringList expected = instanceKeys(*plainBlocks.value()) + QStringList{"vdma[0]", "vdma[1]"};
    EXPECT_EQ(instanceKeys(*blocks.value()), expected);
    // at() throws if vdma or instance 1 is missing.
    const viewlodra::KvHwIpParameter &instance = blocks.value()->blocks.at(QStringLiteral("vdma")).at(1);
    EXPECT_EQ(instance.version, 1);
    EXPECT_EQ(instance.parameters.at(QStringLiteral("HAS_MEMORY_DATA")), 1);
    // The plain device's IP blocks gain nothing.
    EXPECT_EQ(plainBlocks.value()->blocks.count(QStringLiteral("vdma")), 0u);
}
