// The stand-in's readers of its design file and of the device models of a library against
// hostile and unlucky files: each refused at once, with a message naming the file.
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "backend/kvdevicemodel.h"

#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"
#include "toolkit/core/kvinputfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::config_hw::server;
using namespace kvtest;

namespace {

// For each hostile kind from hostileCases, writes that kind once as a design and once as a device
// model. The design gets kvinputbound::kDesign as the size argument and the model gets 4 * 1024 *
// 1024. Both readers must then fail with "Cannot read" followed by the path, and leave the folder
// as it was.
TEST(StandInOutsideFiles, DesignFilesAndDeviceModelsRefuseHostileFiles)
{
    const KvDeviceLibrary library({QDir(KVTEST_FIXTURES_DIR).filePath(QStringLiteral("sample-library/devicesupport.xml")).toStdString()});
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString design = dir.filePath(QStringLiteral("demo.velden"));
        const QString model = dir.filePath(QStringLiteral("devicemodels/PART-1.xml"));
        makeHostileFile(c.kind, design, velden::config_toolkit::kvinputbound::kDesign);
        makeHostileFile(c.kind, model, 4 * 1024 * 1024);
        // The listing taken before reading lets the test notice any file the readers create,
        // rename or remove.
        const QStringList before = folderSnapshot(dir.path());
        QString designError;
        QString modelError;
        // Both reads run inside returnsWithinASecond, so a reader that blocks on a hostile file
        // fails the case.
        ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] {
            designError = KvDesignFile::read(design, library).error().message();
            modelError = KvDeviceModel::load(model).error().message();
        }));
        EXPECT_TRUE(designError.startsWith(QStringLiteral("Cannot read %1: ").arg(design))) << designError.toStdString();
        EXPECT_TRUE(modelError.startsWith(QStringLiteral("Cannot read %1: ").arg(model))) << modelError.toStdString();
        EXPECT_EQ(folderSnapshot(dir.path()), before);
    }
}

} // namespace
