// The hardware data files and single hardware settings of a device.

#include "toolkit/devicedb/kvdcdevice.h"

#include "tests/devicedb/kvdcdevicetestsupport.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwconnections.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"
#include "toolkit/devicedb/viewstudio/kvresourcedefinitions.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using kvdevicedbtest::DeviceViews;
using viewlodra::KvHwIpBlocks;

namespace {

// Builds a data document: XML declaration, a root element in the device database namespace for the
// schema, the optional version, and the body.
QByteArray dataRoot(const char *root, const char *schema, const char *version, const QByteArray &body = {})
{
    QByteArray document = "<?xml version=\"1.0\"?>\n<" + QByteArray(root) + " xmlns=\""
        + kvdevicedbtest::deviceDbSchemaNamespace(QLatin1String(schema)).toUtf8() + "\"";
    // Only the first character is tested, so "" leaves out xml_version, as the Triggers and
    // Connections documents do.
    if (*version)
        document += " xml_version=\"" + QByteArray(version) + "\"";
    return document + ">" + body + "</" + root + ">\n";
}

/// One lodra data accessor: the element naming its file and a document that loads.
template <typename T>
void expectFirstNamingLodraView(const KvResultOrError<const T *> &(KvDcDevice::*getter)() const, const char *element,
                                const QByteArray &document)
{
    // The helper runs for several accessors, so the element name marks which one failed.
    SCOPED_TRACE(element);
    // file="data" makes the device read data.kvdata in that view's lodra folder, which is where
    // this helper writes its files.
    const QByteArray names = "<" + QByteArray(element) + " file=\"data\"/>";

    // The part's view names nothing: the family's file answers.
    DeviceViews family;
    // The part lodra view exists but names no file for this accessor, so the family's view must
    // answer.
    family.partLodra("<Cores/>");
    family.familyLodra(names);
    family.write("fam/lodra/data.kvdata", document);
    const KvDcDevice &fromFamily = family.device();
    const KvResultOrError<const T *> &answer = (fromFamily.*getter)();
    ASSERT_TRUE(answer.isSuccess()) << answer.error().message().toStdString();
    ASSERT_NE(answer.value(), nullptr);
    // The second call returns the same object, so the loaded record is kept.
    EXPECT_EQ(&(fromFamily.*getter)(), &answer);

    // The first naming view decides, also with an error; the error is kept.
    DeviceViews broken;
    broken.partLodra(names);
    // The part's file is broken while the family's is valid; the part names the file first, so its
    // error must be the answer.
    broken.write("fam/part/lodra/data.kvdata", "<broken");
    broken.familyLodra(names);
    broken.write("fam/lodra/data.kvdata", document);
    const KvDcDevice &failing = broken.device();
    const KvResultOrError<const T *> &error = (failing.*getter)();
    // Failures carry code -1 and a message naming the file.
    EXPECT_EQ(error.error().code(), -1);
    EXPECT_TRUE(error.error().message().contains(QStringLiteral("data.kvdata"))) << error.error().message().toStdString();
    EXPECT_FALSE(error.hasValue());
    EXPECT_EQ(&(failing.*getter)(), &error);

    // No view names a file: success with the one shared empty record.
    DeviceViews none;
    // One device with only a part lodra view and one with only a family lodra view; both name
    // nothing and must share the same empty record.
    none.partLodra("<Cores/>");
    DeviceViews other;
    other.familyLodra("");
    const KvResultOrError<const T *> &empty = (none.device().*getter)();
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_EQ(empty.value(), (other.device().*getter)().value());
    // The shared empty record is a different object from a record loaded from a file.
    EXPECT_NE(empty.value(), answer.value());

    // No lodra view at all.
    DeviceViews studioOnly;
    // A studio view only, so every lodra accessor gives the fixed missing-support error.
    studioOnly.partStudio("");
    const KvResultOrError<const T *> &missing = (studioOnly.device().*getter)();
    EXPECT_EQ(missing.error().code(), -1);
    EXPECT_EQ(missing.error().message(), QStringLiteral("Missing lodra support for DEV."));
    EXPECT_FALSE(missing.hasValue());
}

} // namespace

TEST(DeviceHardware, LodraDataFilesFromTheFirstNamingView)
{
    // Each lodra accessor with the element naming its file and the smallest document it accepts;
    // the IP blocks document holds one IpBlock.
    expectFirstNamingLodraView(&KvDcDevice::getClocks, "Clocks", dataRoot("ClockLayout", "kvdataclocks_v3", "3"));
    expectFirstNamingLodraView(&KvDcDevice::getInterrupts, "Interrupts",
                               dataRoot("InterruptLayout", "kvdatainterrupts_v1", "1"));
    expectFirstNamingLodraView(&KvDcDevice::getAmuxBus, "AmuxBus", dataRoot("AmuxBus", "kvdataamuxbus_v1", "1"));
    expectFirstNamingLodraView(&KvDcDevice::getTriggers, "Triggers", dataRoot("TriggerLayout", "kvdatatriggers_v2", ""));
    expectFirstNamingLodraView(&KvDcDevice::getPldArray, "DSIs", dataRoot("DSILayout", "kvdatadsis_v1", "1"));
    expectFirstNamingLodraView(&KvDcDevice::getPins, "Pins", dataRoot("Pins", "kvdatapins_v2", "2"));
    expectFirstNamingLodraView(&KvDcDevice::getIpBlocks, "IPs",
                               dataRoot("IpBlocks", "kvdataipblocks_v1", "1", "<IpBlock type=\"uart\" version=\"2\"/>"));
}

// Connections are found by the fixed file name connections.kvdata in the studio folders; no
// element names the file.
TEST(DeviceHardware, ConnectionsFromTheStudioFolders)
{
    const QByteArray document = dataRoot("Connections", "kvdataconnections_v1", "");
    DeviceViews views;
    views.partStudio("");
    views.familyStudio("");
    // Only the family folder holds the file, and it is still found while a part studio view
    // exists.
    views.write("fam/studio/connections.kvdata", document);
    const auto &answer = views.device().getConnections();
    ASSERT_TRUE(answer.isSuccess());
    ASSERT_NE(answer.value(), nullptr);

    // No studio view, or none holding the file: the shared empty connections.
    DeviceViews lodraOnly;
    lodraOnly.partLodra("");
    const auto &none = lodraOnly.device().getConnections();
    ASSERT_TRUE(none.isSuccess());
    EXPECT_NE(none.value(), answer.value());
    DeviceViews noFile;
    noFile.partStudio("");
    EXPECT_EQ(noFile.device().getConnections().value(), none.value());

    DeviceViews broken;
    broken.partStudio("");
    // The part folder's broken file is used although the family's is valid, giving an error with
    // code -1.
    broken.write("fam/part/studio/connections.kvdata", "<Connections");
    broken.familyStudio("");
    broken.write("fam/studio/connections.kvdata", document);
    EXPECT_EQ(broken.device().getConnections().error().code(), -1);
}

// Values answered when no view states a setting.
TEST(DeviceHardware, SettingsDefaults)
{
    DeviceViews views;
    views.partStudio("");
    const KvDcDevice &device = views.device();
    EXPECT_EQ(device.getIomuxPerPin(), 32);
    EXPECT_EQ(device.getPadsPerPort(), 8);
    EXPECT_EQ(device.getPclkPerPeriGroup(), -1);
    EXPECT_EQ(device.getPinResourceType(), QString());
    EXPECT_EQ(device.getPortResourceType(), QString());
    EXPECT_EQ(device.getPadFunctionIpBlock(), QStringLiteral("iosys"));
    EXPECT_EQ(device.getTrigMuxConnectTemplate(),
              QStringLiteral("Kv_TrigMux_Connect(${KvMarkIn}, ${KvMarkOut}, false, ${KvMarkType});"));
    EXPECT_EQ(device.getTrigMuxSelectTemplate(), QStringLiteral("Kv_TrigMux_Select(${KvMarkOut}, false, ${KvMarkType});"));
    EXPECT_EQ(device.getCodeGenPrefix(), QStringLiteral("kvcfg"));
    EXPECT_TRUE(device.getPresentation().isEmpty());
    EXPECT_EQ(device.getQspiFile(), QString());
    EXPECT_TRUE(device.getToolIds().empty());

    // A device without any view answers the same defaults.
    const KvDcDevice bare(QStringLiteral("BARE"), QDir(), nullptr, nullptr);
    EXPECT_EQ(bare.getIomuxPerPin(), 32);
    EXPECT_EQ(bare.getCodeGenPrefix(), QStringLiteral("kvcfg"));
    EXPECT_EQ(bare.getQspiFile(), QString());
}

// The part states IomuxPerPin and PinResourceType, and the family states the rest; each setting
// comes from the first view that states it.
TEST(DeviceHardware, SettingsOfTheFirstStatingView)
{
    DeviceViews views;
    // The stated "pin$d" is answered as "pin", so the trailing $d is not part of the answer.
    views.partStudio(R"(<IomuxPerPin value="12"/><PinResourceType value="pin$d"/>
        <ToolIDs><ToolID name="ide" types="a, b"/><ToolID name="own"/></ToolIDs>)");
    views.familyStudio(R"(<IomuxPerPin value="16"/><PadsPerPort value="4"/><PclkPerPeriGroup value="3"/>
        <PortResourceType value="port"/><PadFunctionTypes ipBlock="ioss"/><TrigMuxSelectTemplate value="sel"/>
        <TrigMuxConnectTemplate value="con"/><CodeGenPrefix value="vm0_"/>
        <ToolIDs><ToolID name="ide" types="c"/><ToolID name="family" types="d"/></ToolIDs>)");
    // Both folders hold a presentation file, and only the part's lines are answered; the final
    // newline adds no empty line.
    views.write("fam/part/studio/presentation", "first line\nsecond line\n");
    views.write("fam/studio/presentation", "family line\n");
    views.write("fam/studio/qspi.xml", "<KvDevice/>");
    const KvDcDevice &device = views.device();
    EXPECT_EQ(device.getIomuxPerPin(), 12);
    EXPECT_EQ(device.getPadsPerPort(), 4);
    EXPECT_EQ(device.getPclkPerPeriGroup(), 3);
    EXPECT_EQ(device.getPinResourceType(), QStringLiteral("pin"));
    EXPECT_EQ(device.getPortResourceType(), QStringLiteral("port"));
    EXPECT_EQ(device.getPadFunctionIpBlock(), QStringLiteral("ioss"));
    EXPECT_EQ(device.getTrigMuxSelectTemplate(), QStringLiteral("sel"));
    EXPECT_EQ(device.getTrigMuxConnectTemplate(), QStringLiteral("con"));
    EXPECT_EQ(device.getCodeGenPrefix(), QStringLiteral("vm0_"));
    EXPECT_EQ(device.getPresentation(), (QStringList{"first line", "second line"}));
    // Only the family folder holds "qspi.xml".
    EXPECT_EQ(device.getQspiFile(), QFileInfo(views.path("fam/studio/qspi.xml")).absoluteFilePath());
    // The union of the ids; the first naming view gives the types.
    const KvToolIdMap expected{{QStringLiteral("family"), QStringList{"d"}},
                               {QStringLiteral("ide"), QStringList{"a", "b"}},
                               {QStringLiteral("own"), QStringList{}}};
    EXPECT_EQ(device.getToolIds(), expected);
    // The tool id map is kept and returned at the same address.
    EXPECT_EQ(&device.getToolIds(), &device.getToolIds());
}

TEST(DeviceHardware, StatedEmptyTextsCount)
{
    // The view.xml reader drops empty templates; a view holding one still decides.
    viewstudio::KvStudioView::Members family;
    family.trigMuxSelectTemplate = QStringLiteral("family");
    family.codeGenPrefix = QStringLiteral("family_");
    family.pinResourceType = QStringLiteral("family");
    viewstudio::KvStudioView::Members part;
    part.trigMuxSelectTemplate = QString();
    part.pinResourceType = QString();
    // The family view has no parent; the part view gets the family view as its parent.
    viewstudio::KvStudioView familyView(QStringLiteral("/none/fam/studio"), nullptr, QStringLiteral("/none"), false,
                                        family);
    viewstudio::KvStudioView partView(QStringLiteral("/none/fam/part/studio"), &familyView, QStringLiteral("/none"),
                                      false, part);
    // Only a studio part view; the lodra view is null.
    const KvDcDevice device(QStringLiteral("DEV"), QDir(QStringLiteral("/none/fam/part")), &partView, nullptr);
    // The part's field, assigned an empty QString, counts as stated and beats the family's value.
    EXPECT_EQ(device.getTrigMuxSelectTemplate(), QString());
    EXPECT_EQ(device.getPinResourceType(), QString());
    // Only the parent states one.
    EXPECT_EQ(device.getCodeGenPrefix(), QStringLiteral("family_"));
}

TEST(DeviceHardware, CopiesKeepTheCopiedAnswers)
{
    DeviceViews views;
    views.partStudio(R"(<CodeGenPrefix value="vm0_"/>)");
    views.write("fam/part/studio/qspi.xml", "<KvDevice/>");
    views.partLodra(R"(<IPs file="ips"/>)");
    views.write("fam/part/lodra/ips.kvdata",
                dataRoot("IpBlocks", "kvdataipblocks_v1", "1", "<IpBlock type=\"uart\" version=\"2\"/>"));
    const KvDcDevice &device = views.device();
    // The QSPI file is found before it is removed below.
    const QString qspi = device.getQspiFile();
    ASSERT_FALSE(qspi.isEmpty());
    const KvHwIpBlocks *viewRecord = device.getIpBlocks().value();
    EXPECT_EQ(device.getCodeGenPrefix(), QStringLiteral("vm0_"));
    // After removal the original still answers its kept path, while the copy searches again and
    // finds nothing.
    QFile::remove(qspi);

    auto virtualIp = std::make_shared<viewstudio::KvVirtualResourceDefinitionIpBlock>(
        QStringLiteral("vip"), QStringLiteral("vtype"), QString(), QString(), 2, QStringList(), 0, 1);
    // The device answered getIpBlocks above, so the copy gets that record even though it is given
    // virtual data.
    const std::unique_ptr<KvDcDeviceWithVirtualData> copy = device.withVirtualData({{virtualIp}});
    // The QSPI file is asked again; the IP blocks answered before are copied, virtual data or not.
    EXPECT_EQ(copy->getQspiFile(), QString());
    EXPECT_EQ(device.getQspiFile(), qspi);
    EXPECT_EQ(copy->getIpBlocks().value(), viewRecord);
    EXPECT_EQ(copy->getCodeGenPrefix(), QStringLiteral("vm0_"));
}

namespace {

/// A device whose part lodra view names an IP blocks file with uart 0 and spi 0.
class IpBlocksWithVirtualData : public testing::Test
{
protected:
    // Only the file is written here; each test sets the part lodra view itself, choosing whether
    // it also names a Memories file.
    void SetUp() override
    {
        views.write("fam/part/lodra/ips.kvdata", ipBlocks);
    }

    // A virtual IP block definition with the given name and instance count; instances added from
    // these definitions are expected to show version 4.
    std::shared_ptr<viewstudio::IKvResourceDefinition> virtualIp(const char *name, int count)
    {
        return std::make_shared<viewstudio::KvVirtualResourceDefinitionIpBlock>(
            QString::fromLatin1(name), QStringLiteral("vtype"), QString(), QString(), count, QStringList(), 0, 4);
    }

    // The uart block has version 2, and the IpParameters name uart 0 and spi 0, so spi shows up as
    // spi[0] v0 without its own IpBlock element.
    const QByteArray ipBlocks = dataRoot("IpBlocks", "kvdataipblocks_v1", "1",
                                         "<IpBlock type=\"uart\" version=\"2\"/><IpParameters>"
                                         "<IpParameter block=\"uart\" inst=\"0\"/><IpParameter block=\"spi\" inst=\"0\"/>"
                                         "</IpParameters>");
    DeviceViews views;
};

// Flattens the blocks into lines of the form "type[instance] vVersion name=value ...", in the
// maps' iteration order, so whole records can be compared as lists.
QStringList instancesText(const KvHwIpBlocks &blocks)
{
    QStringList text;
    for (const auto &[type, instances] : blocks.blocks) {
        for (const auto &[instance, record] : instances) {
            QString line = QStringLiteral("%1[%2] v%3").arg(type).arg(instance).arg(record.version);
            for (const auto &[name, value] : record.parameters)
                line += QStringLiteral(" %1=%2").arg(name).arg(value);
            text.append(line);
        }
    }
    return text;
}

} // namespace

TEST_F(IpBlocksWithVirtualData, InstancesGoToTheDevicesOwnCopy)
{
    views.partLodra(R"(<IPs file="ips"/><Memories file="memories"/>)");
    const KvDcDevice &device = views.device();
    // Made before the device's own answer, so the copy computes its own.
    std::unique_ptr<KvDcDeviceWithVirtualData> copy = device.withVirtualData(
        {{virtualIp("vip", 2)},
         {std::make_shared<viewstudio::KvResourceDefinitionIpBlock>(QStringLiteral("uart"), 2), virtualIp("no", 1)},
         {virtualIp("uart", 3)}});
    const auto &plain = device.getIpBlocks();
    ASSERT_TRUE(plain.isSuccess());
    const auto &answer = copy->getIpBlocks();
    ASSERT_TRUE(answer.isSuccess()) << answer.error().message().toStdString();
    // The copy's record is its own object, not the device's.
    EXPECT_NE(answer.value(), plain.value());
    EXPECT_EQ(&copy->getIpBlocks(), &answer);
    // HAS_MEMORY_DATA=1 on the added instances because the lodra view names a Memories file;
    // NoMemoriesFileNoMemoryData shows 0 without it.
    EXPECT_EQ(instancesText(*answer.value()),
              (QStringList{"spi[0] v0", "uart[0] v2", "uart[1] v4 HAS_MEMORY_DATA=1", "uart[2] v4 HAS_MEMORY_DATA=1",
                           "vip[0] v4 HAS_MEMORY_DATA=1", "vip[1] v4 HAS_MEMORY_DATA=1"}));
    // The view's record is unchanged.
    EXPECT_EQ(instancesText(*plain.value()), (QStringList{"spi[0] v0", "uart[0] v2"}));

    // A copy of the copy shares its IP blocks, which outlive the first copy.
    const std::unique_ptr<KvDcDeviceWithVirtualData> second = copy->withVirtualData({});
    const KvHwIpBlocks *own = answer.value();
    // Destroying the first copy leaves the shared record alive for the second one.
    copy.reset();
    EXPECT_EQ(second->getIpBlocks().value(), own);
    EXPECT_EQ(instancesText(*second->getIpBlocks().value()).size(), 6);
}

TEST_F(IpBlocksWithVirtualData, NoMemoriesFileNoMemoryData)
{
    views.partLodra(R"(<IPs file="ips"/>)");
    // Neither lodra view names a Memories file, so the added instance gets HAS_MEMORY_DATA=0.
    views.familyLodra("");
    const std::unique_ptr<KvDcDeviceWithVirtualData> copy = views.device().withVirtualData({{virtualIp("vip", 1)}});
    ASSERT_TRUE(copy->getIpBlocks().isSuccess());
    EXPECT_TRUE(instancesText(*copy->getIpBlocks().value()).contains(QStringLiteral("vip[0] v4 HAS_MEMORY_DATA=0")));

    // No lodra view at all.
    DeviceViews studioOnly;
    studioOnly.partStudio("");
    // The copy of a device without a lodra view reports the same missing-support error as the
    // device.
    const auto missing = studioOnly.device().withVirtualData({{virtualIp("vip", 1)}});
    EXPECT_EQ(missing->getIpBlocks().error().message(), QStringLiteral("Missing lodra support for DEV."));
}

TEST_F(IpBlocksWithVirtualData, FailuresOfTheFirstAndTheSecondRead)
{
    // The view's own read fails: its error, no copy.
    DeviceViews broken;
    broken.partLodra(R"(<IPs file="ips"/>)");
    broken.write("fam/part/lodra/ips.kvdata", "<IpBlocks");
    // The view's own read fails, so the copy carries that error (code -1, no value) instead of a
    // record.
    const auto failing = broken.device().withVirtualData({{virtualIp("vip", 1)}});
    EXPECT_EQ(failing->getIpBlocks().error().code(), -1);
    EXPECT_FALSE(failing->getIpBlocks().hasValue());

    // The first read succeeded, the second fails: a failure naming the file.
    views.partLodra(R"(<IPs file="ips"/>)");
    const KvDcDevice &device = views.device();
    // The copy is made before anyone reads the file, and the device then reads it successfully.
    const auto copy = device.withVirtualData({{virtualIp("vip", 1)}});
    ASSERT_TRUE(device.getIpBlocks().isSuccess());
    // The file is broken only after the device's read, so the copy's own read of the same file
    // fails.
    kvtest::writeFile(views.path("fam/part/lodra/ips.kvdata"), "<IpBlocks");
    const auto &answer = copy->getIpBlocks();
    EXPECT_EQ(answer.error().code(), -1);
    // This failure has its own message naming the full path, unlike the parse error of a first
    // read.
    EXPECT_EQ(answer.error().message(), QStringLiteral("Cannot read the IP blocks file '%1' again.")
                                            .arg(views.path("fam/part/lodra/ips.kvdata")));
    EXPECT_FALSE(answer.hasValue());
    // The view keeps its first record.
    EXPECT_EQ(instancesText(*device.getIpBlocks().value()), (QStringList{"spi[0] v0", "uart[0] v2"}));
}
