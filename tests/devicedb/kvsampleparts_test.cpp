/*
 * Builds part objects from the VM0S32 family folder of the sample library and checks their
 * identity, availability, deprecation, alternatives and kind. SampleViews owns every view it
 * creates, so the raw view pointers handed to KvDcDevice and KvDcMemory stay valid while the
 * helper lives. A folder with a studio view becomes a KvDcDevice paired with its lodra view, which
 * may be null. A folder without one falls back to a QSPI view and becomes a KvDcMemory. The last
 * test registers the two QSPI device schemas and checks that only the KvDevice root is enforced.
 */
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcmemory.h"
#include "toolkit/devicedb/kvqspiview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "shared/xmlschemaset.h"
#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velden::config_toolkit::devicedb;

namespace {

QString familyFolder()
{
    return kvtest::fixturesDir() + QStringLiteral("/sample-library/devices/VM0S32");
}

/// The views of the family and of its parts, as the catalog keeps them.
class SampleViews
{
public:
    // The family view is created once with no next view. Each part's studio view then receives it
    // as its next view.
    SampleViews()
    {
        family = viewstudio::createStudioView(familyFolder(), nullptr, root(), false);
    }

    // Returns nullptr only when the folder has neither a studio nor a QSPI view. The unique_ptrs
    // move when a vector grows, but the views they own do not, so earlier get() pointers stay
    // valid.
    std::shared_ptr<KvDcPart> part(const QString &name)
    {
        const QString folder = familyFolder() + QLatin1Char('/') + name;
        studio.push_back(viewstudio::createStudioView(folder, family.get(), root(), false));
        // A lodra view is attempted for every folder, even a QSPI one. A null entry is stored when
        // the folder has none, and that null reaches KvDcDevice; the WLCSP part shows this.
        lodra.push_back(viewlodra::createLodraView(folder, nullptr, false));
        if (!studio.back()) {
            qspi.push_back(viewqspi::createQspiView(folder, nullptr));
            if (!qspi.back())
                return nullptr;
            return std::make_shared<KvDcMemory>(name, QDir(folder), qspi.back().get());
        }
        return std::make_shared<KvDcDevice>(name, QDir(folder), studio.back().get(), lodra.back().get());
    }

private:
    // Library root passed to every studio view.
    static QString root() { return kvtest::fixturesDir() + QStringLiteral("/sample-library"); }

    std::unique_ptr<viewstudio::KvStudioView> family;
    std::vector<std::unique_ptr<viewstudio::KvStudioView>> studio;
    std::vector<std::unique_ptr<viewlodra::KvLodraView>> lodra;
    std::vector<std::unique_ptr<viewqspi::KvQspiView>> qspi;
};

TEST(SampleDeviceDbParts, PartsAndTheirAvailability)
{
    // Expected answers for one part. alternative is an empty string when there is no next best
    // alternative.
    struct Case
    {
        const char *name;
        bool device;
        bool hasViews;
        bool available;
        bool deprecated;
        const char *alternative;
    };
    // QFN24 is deprecated and unavailable, with QFN32 as its alternative. WLCSP is a device
    // without views. QSPI8 is an available memory part.
    const std::vector<Case> cases = {
        {"VM0S32-QFN32", true, true, true, false, ""},
        {"VM0S32-QFN24", true, true, false, true, "VM0S32-QFN32"},
        {"VM0S32-WLCSP", true, false, false, false, ""},
        {"VM0S32-QSPI8", false, false, true, false, ""},
    };
    SampleViews views;
    for (const Case &c : cases) {
        // Tags every failure inside the loop with the part name.
        SCOPED_TRACE(c.name);
        const std::shared_ptr<KvDcPart> part = views.part(QString::fromUtf8(c.name));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getId(), QString::fromUtf8(c.name));
        EXPECT_EQ(part->isAvailable(), c.available);
        EXPECT_EQ(part->isDeprecated(), c.deprecated);
        EXPECT_EQ(part->getNextBestAlternative(), QString::fromUtf8(c.alternative));
        // The pointer cast returns null for a KvDcMemory, which tells the two kinds of part apart.
        const auto *device = dynamic_cast<const KvDcDevice *>(part.get());
        EXPECT_EQ(device != nullptr, c.device);
        if (device)
            EXPECT_EQ(device->hasViews(), c.hasViews);
    }
}

TEST(SampleDeviceDbParts, SampleDeviceAnswersFromBothChains)
{
    SampleViews views;
    const auto part = views.part(QStringLiteral("VM0S32-QFN32"));
    // A reference cast throws std::bad_cast if the part is not a device.
    const auto &device = dynamic_cast<const KvDcDevice &>(*part);
    EXPECT_EQ(device.getDeviceCategory(), QStringLiteral("mcu"));
    const KvPartParameterMap &parameters = device.getParameters().parameters;
    EXPECT_EQ(partParameterValue(parameters, QStringLiteral("family")), QStringLiteral("VM0"));
    EXPECT_EQ(partParameterValue(parameters, QStringLiteral("package")), QStringLiteral("QFN32"));
    // at() throws if the package key is not exposed.
    EXPECT_EQ(device.getParameters().exposedParameterKeys.at(QStringLiteral("package")), QStringLiteral("Package"));
    ASSERT_TRUE(device.getLodraCores().isSuccess());
    ASSERT_EQ(device.getLodraCores().value().size(), 1u);
    EXPECT_EQ(device.getLodraCores().value().front().type, QStringLiteral("CortexM0p"));

    const auto memory = views.part(QStringLiteral("VM0S32-QSPI8"));
    // For a memory part the view file is view.xml inside the part's qspi subfolder.
    EXPECT_EQ(dynamic_cast<const KvDcMemory &>(*memory).getViewFile(),
              QDir(familyFolder() + QStringLiteral("/VM0S32-QSPI8/qspi")).absoluteFilePath(QStringLiteral("view.xml")));

    const auto withoutLodra = views.part(QStringLiteral("VM0S32-WLCSP"));
    // Without a lodra view, getLodraCores returns an error naming the part instead of cores.
    EXPECT_EQ(dynamic_cast<const KvDcDevice &>(*withoutLodra).getLodraCores().error().message(),
              QStringLiteral("Missing lodra support for VM0S32-WLCSP."));
}

// The QSPI schemas leave the content of KvDevice open; the root is still checked.
TEST(SampleDeviceDbParts, QspiDescriptionsAreValid)
{
    // Must run before the ":/dtd/..." resource paths below can be opened.
    velden::config_toolkit::ensureDeviceDbSchemaResources();
    tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet schemas;
    const QString v1 = QStringLiteral(":/dtd/kv_qspi_configurator_device_v1.xsd");
    const QString v2 = QStringLiteral(":/dtd/kv_qspi_configurator_device_v2.xsd");
    // Both schema versions go into one set, so a file is checked against the one matching its
    // namespace.
    addViewSchemas(schemas, {&v1, &v2});
    EXPECT_FALSE(schemas.validateFile(familyFolder() + QStringLiteral("/VM0S32-QSPI8/qspi/view.xml")).isError());

    kvtest::DataFiles files;
    const QString ns = QStringLiteral("http://schemas.tessaly.example/xsd/kv_qspi_configurator_device_v1");
    // Extra attributes, unknown child elements and text inside KvDevice are all accepted.
    const QString open = files.write(QStringLiteral("open.xml"),
                                     "<KvDevice xmlns=\"" + ns.toUtf8() + "\" any=\"1\"><Anything><x/></Anything>text</KvDevice>");
    EXPECT_FALSE(schemas.validateFile(open).isError());
    // A root other than KvDevice in the same namespace is rejected.
    const QString wrongRoot = files.write(QStringLiteral("root.xml"), "<Device xmlns=\"" + ns.toUtf8() + "\"/>");
    EXPECT_TRUE(schemas.validateFile(wrongRoot).isError());
}

} // namespace
