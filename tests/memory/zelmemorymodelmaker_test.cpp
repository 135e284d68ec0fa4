// The environment's maker of memory models: models kept per device and design folder, filled
// when the design layer asks, and dropped with the catalog so a reopen starts afresh.
#include "tests/memory/memorytestsupport.h"

#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/memory/zelmemorymodelmaker.h"

#include <gtest/gtest.h>

using namespace memtest;
using namespace velden::config_toolkit;
using namespace velden::config_toolkit::memory;

namespace {

TEST(MemoryModelMaker, ModelsAreKeptFilledAndDroppedWithTheCatalog)
{
    MemoryModelFixture f;
    f.addTool().setOutput(memoriesXml(externalMemory("extA")));
    f.writeInput(QDateTime::currentDateTimeUtc().addSecs(-60));
    f.environment->tools = toolDbOf({f.tool().tool()});
    envtest::EnvFixture env;
    registerMemoryModelMaker(f.environment);

    // The design layer's open: the export runs and its cache fills.
    designEnvironment().loadMemoryData(f.device.get(), QFileInfo(f.design));
    EXPECT_EQ(f.runs(), QList<int>{1});
    EXPECT_TRUE(QFileInfo::exists(f.cache()));
    const std::shared_ptr<ZelMemoryModel> kept = appZelMemoryModel(f.device.get(), QFileInfo(f.design));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->loadMemoryData().value().memoryIds(),
              (QStringList{QStringLiteral("flash"), QStringLiteral("sram"), QStringLiteral("extA")}));

    // Close: the models go before the catalog that owns their devices.
    const std::weak_ptr<ZelMemoryModel> dropped = kept;
    designEnvironment().clearMemoryModels();
    EXPECT_EQ(dropped.use_count(), 1); // only the local copy is left
    f.device = makeDevice(QStringLiteral("VM0S32-QFN32"), memoryDataOf(kDeviceMemories));

    // Reopen with the same device: a new model, which takes the cache.
    designEnvironment().loadMemoryData(f.device.get(), QFileInfo(f.design));
    const std::shared_ptr<ZelMemoryModel> reopened = appZelMemoryModel(f.device.get(), QFileInfo(f.design));
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, kept);
    EXPECT_EQ(f.runs(), QList<int>{1});
    EXPECT_EQ(reopened->loadMemoryData().value().memoryIds().size(), 3);

    unregisterMemoryModelMaker();
    appClearMemoryModels();
    EXPECT_FALSE(appMemoryModel(f.device.get(), QFileInfo(f.design)));
}

TEST(MemoryModelMaker, NamesDevicesByPartIdAndMakesNoModelWithoutDevice)
{
    MemoryModelFixture f;
    const ZelMemoryModelMaker maker(f.environment);
    EXPECT_EQ(maker.partId(f.device.get()), QStringLiteral("VM0S32-QFN32"));
    EXPECT_TRUE(maker.partId(nullptr).isEmpty());
    EXPECT_FALSE(maker.makeModel(nullptr, QFileInfo(f.design)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZelMemoryModel>(maker.makeModel(f.device.get(), QFileInfo(f.design))));
}

} // namespace
