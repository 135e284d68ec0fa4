/*
 * Checks how lodra views are read from the sample library and from a generated large part, using
 * createLodraView and the lodra schema set. The first test points the reader at a sample part
 * folder that has two lodra folders and expects only the supported one to be used. It also expects
 * cores, features, memories, MPCs, custom data, modules and the clocks file to come back without
 * any development log or local warning. The second test validates the sample files against their
 * schemas. The third writes a large view into a temporary library and checks that every count read
 * back equals the generator options.
 */
#include "tests/common/kvlargelodraview.h"
#include "tests/devicedb/kvstudioviewtestsupport.h"

#include "shared/xmlschemaset.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/devicedb/kvlodraview.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;
using kvdevicedbtest::LogCapture;

namespace {

// Root of the sample device library under the test fixtures. It is passed as the only library
// root, so the reader resolves the part against it.
QString sampleLibrary()
{
    return kvtest::fixturesDir() + QStringLiteral("/sample-library");
}

// Part folder that holds the lodra_4.0 and lodra_9.0 view folders side by side.
QString samplePart()
{
    return sampleLibrary() + QStringLiteral("/devices/VM0S32/VM0S32-QFN32");
}

TEST(SampleLodraView, ReadsTheSupportedFolderCleanly)
{
    // Created before the view, so any message logged while the folder is chosen or a file is read
    // is captured.
    LogCapture log;
    const auto view = createLodraView(samplePart(), nullptr, true, {sampleLibrary()});
    ASSERT_NE(view, nullptr);
    // lodra_9.0 lies beside it and is not supported.
    EXPECT_EQ(view->getFolder(), QDir(samplePart() + QStringLiteral("/lodra_4.0")).absolutePath());

    ASSERT_TRUE(view->getCores().has_value());
    ASSERT_EQ(view->getCores()->size(), 1u);
    const KvHwCore &core = view->getCores()->front();
    EXPECT_EQ(core, (KvHwCore{"CortexM0p", 1, "Cortex-M0+", "CM0P", 0}));
    // Formats the core's define with index 0 into the per-core macro name: define CM0P and index 0
    // give CORE_NAME_CM0P_0.
    EXPECT_EQ(QStringLiteral("CORE_NAME_%1_%2").arg(core.define).arg(0), QStringLiteral("CORE_NAME_CM0P_0"));

    const auto features = view->getFeatures();
    // On failure data is null, and the error message is streamed into the assertion output.
    ASSERT_NE(features.data, nullptr) << features.error.message().toStdString();
    // A feature with an empty list, CM0P_CMSE_PRESENT, must still appear as a key rather than be
    // dropped. FLASH_KB keeps both of its entries in file order.
    EXPECT_EQ(features.data->features,
              (std::map<QString, QStringList>{{"CM0P_CMSE_PRESENT", {}},
                                              {"CM0P_PRESENT", {"mcu"}},
                                              {"DMA_PRESENT", {"mcu"}},
                                              {"FLASH_KB", {"mcu", "boot"}}}));
    const auto memories = view->getMemories();
    ASSERT_NE(memories.data, nullptr) << memories.error.message().toStdString();
    const auto mpcs = view->getMpcs();
    ASSERT_NE(mpcs.data, nullptr) << mpcs.error.message().toStdString();

    ASSERT_TRUE(view->getCustomDataLocations().has_value());
    ASSERT_EQ(view->getCustomDataLocations()->size(), 1);
    // The custom data location must be a path that exists on disk, not just a name.
    EXPECT_TRUE(QFileInfo::exists(view->getCustomDataLocations()->front()));
    // The module that holds the sample device names its package file.
    ASSERT_TRUE(view->getModules().has_value());
    ASSERT_EQ(view->getModules()->size(), 1u);
    EXPECT_EQ(view->getModules()->begin()->first, QStringLiteral("VM0S32-SOM"));
    EXPECT_TRUE(QFileInfo::exists(view->getModules()->begin()->second));
    EXPECT_TRUE(view->getClocksFile().has_value());

    // Joining with newlines puts every development message into the failure output.
    EXPECT_TRUE(log.development().isEmpty()) << log.development().join('\n').toStdString();
    EXPECT_TRUE(log.localWarnings().isEmpty());
}

TEST(SampleLodraView, SupportedViewAndFeaturesAreValidAgainstTheirSchemas)
{
    const QString folder = samplePart() + QStringLiteral("/lodra_4.0");
    const KvErrorInfo view = lodraViewSchemaSet().validateFile(folder + QStringLiteral("/view.xml"));
    EXPECT_TRUE(view.isSuccess()) << view.message().toStdString();
    const auto features = loadFeatures(folder + QStringLiteral("/features.kvdata"), true);
    EXPECT_TRUE(features.hasValue()) << features.error().message().toStdString();
    // The unsupported folder's view is in a namespace of its own.
    EXPECT_TRUE(lodraViewSchemaSet().validateFile(samplePart() + QStringLiteral("/lodra_9.0/view.xml")).isError());
}

TEST(SampleLodraView, GeneratedLargeViewIsValidAndReadWhole)
{
    QTemporaryDir dir;
    const QString part = dir.path() + QStringLiteral("/devices/part");
    // The four counts are checked below by field name (cores, modules, customData, features), so
    // the assertions do not depend on their order in the initializer.
    const kvtest::LargeLodraViewOptions options{7, 12, 5, 40};
    const kvtest::LargeLodraView generated = kvtest::writeLargeLodraView(part, options);

    // Validation runs a second time only to build the failure message.
    EXPECT_TRUE(lodraViewSchemaSet().validateFile(generated.viewXml).isSuccess())
        << lodraViewSchemaSet().validateFile(generated.viewXml).message().toStdString();

    LogCapture log;
    // The temporary directory is the only library root and contains devices/part.
    const auto view = createLodraView(part, nullptr, true, {dir.path()});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getFolder(), generated.viewFolder);
    ASSERT_TRUE(view->getCores().has_value());
    EXPECT_EQ(int(view->getCores()->size()), options.cores);
    EXPECT_EQ(view->getCores()->back().define, QStringLiteral("C6"));
    EXPECT_EQ(int(view->getModules()->size()), options.modules);
    EXPECT_EQ(view->getCustomDataLocations()->size(), options.customData);
    // Each getter returns a reference, so its address can be taken. All ten optional files must be
    // present in a generated view.
    for (const std::optional<QString> *file :
         {&view->getClocksFile(), &view->getDsisFile(), &view->getInterruptsFile(), &view->getIpsFile(),
          &view->getPinsFile(), &view->getTriggersFile(), &view->getAmuxBusFile(), &view->getMemoriesFile(),
          &view->getMpcFile(), &view->getFeaturesFile()})
        EXPECT_TRUE(file->has_value());
    const auto features = view->getFeatures();
    ASSERT_NE(features.data, nullptr) << features.error.message().toStdString();
    EXPECT_EQ(int(features.data->features.size()), options.features);
    EXPECT_TRUE(log.development().isEmpty()) << log.development().join('\n').toStdString();
}

} // namespace
