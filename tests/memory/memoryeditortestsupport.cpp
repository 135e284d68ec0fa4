#include "tests/memory/memoryeditortestsupport.h"

#include "toolkit/devicedb/kvcustomdatastore.h"

#include <QDir>

namespace memtest {

using namespace velden::config_toolkit;

// The windows cover distinct cases. flash is mapped twice in cm33_view, once adding Secure.
// secram_both both adds and removes Secure. flash_part appears in both views at different
// addresses and sizes. flash_hi starts at offset 0x100 into flash. xip_ns maps the reservation
// instead of a memory. sram_w spans 0x3000 bytes over the 0x1800-byte sram.
const QByteArray kEditorMemories = R"(<?xml version="1.0" encoding="UTF-8"?>
<Memories xmlns="http://schemas.tessaly.example/xsd/kvdatamemories_v1" xml_version="1">
  <PhysicalMemories>
    <Description>Two cores, one with a secure twin</Description>
    <PhysicalMemory memoryId="flash" displayName="Flash" description="code" size="0x10000">
      <Capabilities><Capability>Executable</Capability><Capability>Readable</Capability></Capabilities>
    </PhysicalMemory>
    <PhysicalMemory memoryId="sram" displayName="SRAM" description="data" size="0x1800">
      <Capabilities><Capability>Readable</Capability><Capability>Writable</Capability></Capabilities>
    </PhysicalMemory>
    <PhysicalMemory memoryId="secram" displayName="Secure RAM" description="keys" size="0x1000">
      <Capabilities><Capability>Readable</Capability><Capability>Writable</Capability><Capability>Secure</Capability></Capabilities>
    </PhysicalMemory>
    <ExternalReservation reservationId="xip" size="0x100000"/>
    <ExternalMemory memoryId="qspi" displayName="QSPI" description="serial flash" size="0x1000" reservationId="xip" offset="0x0"/>
  </PhysicalMemories>
  <MemoryViews>
    <MemoryView viewId="cm33_view">
      <Map mapId="flash_ns" memoryId="flash" offset="0x0" address="0x0" size="0x10000" suffix=""/>
      <Map mapId="flash_s" memoryId="flash" offset="0x0" address="0x10000000" size="0x10000" suffix="_s">
        <CapabilitiesAdd><Capability>Secure</Capability></CapabilitiesAdd>
      </Map>
      <Map mapId="sram_w" memoryId="sram" offset="0x0" address="0x20000000" size="0x3000" suffix=""/>
      <Map mapId="secram_s" memoryId="secram" offset="0x0" address="0x30000000" size="0x1000" suffix="_s"/>
      <Map mapId="secram_ns" memoryId="secram" offset="0x0" address="0x38000000" size="0x1000" suffix="_ns">
        <CapabilitiesRemove><Capability>Secure</Capability></CapabilitiesRemove>
      </Map>
      <Map mapId="secram_both" memoryId="secram" offset="0x0" address="0x3C000000" size="0x1000" suffix="">
        <CapabilitiesAdd><Capability>Secure</Capability></CapabilitiesAdd>
        <CapabilitiesRemove><Capability>Secure</Capability></CapabilitiesRemove>
      </Map>
      <Map mapId="flash_part" memoryId="flash" offset="0x0" address="0x50000000" size="0x3000" suffix=""/>
      <Map mapId="xip_ns" reservationId="xip" offset="0x0" address="0x60000000" size="0x100000" suffix=""/>
      <Map mapId="flash_boot" memoryId="flash" offset="0x0" address="0x70000000" size="0x3000" suffix=""/>
    </MemoryView>
    <MemoryView viewId="cm0_view">
      <Map mapId="flash_ns" memoryId="flash" offset="0x0" address="0x0" size="0x10000" suffix=""/>
      <Map mapId="secram_cm0" memoryId="secram" offset="0x0" address="0x0C000000" size="0x1000" suffix="">
        <CapabilitiesRemove><Capability>Secure</Capability></CapabilitiesRemove>
      </Map>
      <Map mapId="flash_hi" memoryId="flash" offset="0x100" address="0x40000000" size="0x1000" suffix=""/>
      <Map mapId="flash_part" memoryId="flash" offset="0x0" address="0x60000000" size="0x2000" suffix=""/>
    </MemoryView>
  </MemoryViews>
  <BusMasters>
    <Core type="CM33" index="0" viewId="cm33_view"/>
    <Core type="CM0P" index="1" viewId="cm0_view"/>
  </BusMasters>
</Memories>
)";

// The inputs vary in form. Context "0" lists its ids between empty entries, "2" starts with a
// blank, and "3" has no bus_master_ids at all. bm_cm33 and bm_dma name the same core. The
// Cortex-M0+ starts are written in hex, in decimal and with a leading zero. The two PPC registers
// give their addresses in hex and decimal, and uart0's associated list holds two entries separated
// by a semicolon.
const QByteArray kEditorCustomData = R"(<?xml version="1.0" encoding="UTF-8"?>
<CustomData>
  <BusMaster key="bm_cm33" core="CORE_NAME_CM33_0"/>
  <BusMaster key="bm_cm33_s" core="CORE_NAME_CM33_0_S"/>
  <BusMaster key="bm_dma" core="CORE_NAME_CM33_0"/>
  <BusMaster key="bm_cm0" core="CORE_NAME_CM0P_1"/>
  <ProtectionContext key="0" bus_master_ids=",bm_cm33,,bm_dma,"/>
  <ProtectionContext key="1" bus_master_ids="bm_dma"/>
  <ProtectionContext key="2" bus_master_ids=" bm_cm0,bm_cm33_s"/>
  <ProtectionContext key="3"/>
  <ProtectionContext key="4" bus_master_ids="bm_cm0"/>
  <Core key="Cortex-M33">
    <AddressRange key="code_ns" start="0x0" size="0x10000000" attribute="NS"/>
    <AddressRange key="code_s" start="0x10000000" size="0x10000000" attribute="S"/>
    <AddressRange key="veneer" start="0x20000000" size="0x100" attribute="NSC"/>
    <AddressRange key="system" start="0xE0000000" size="0x20000000" attribute="X"/>
  </Core>
  <Core key="Cortex-M0+">
    <AddressRange key="hex" start="0x10" size="0x10" attribute="NS"/>
    <AddressRange key="decimal" start="16" size="0x10" attribute="NSC"/>
    <AddressRange key="octal" start="020" size="0x10" attribute="X"/>
  </Core>
  <PPC_LOCATION key="uart0" peri="uart[0]" associated="uart[0];uart[0].tx"/>
  <PPC_LOCATION key="spi0" peri="spi[0]" associated="spi[0]"/>
  <PPC_REGISTER key="ppc_uart0" address="0x40" size="0x4" locationKey="uart0"/>
  <PPC_REGISTER key="ppc_spi0" address="16" size="4" locationKey="spi0"/>
</CustomData>
)";

// The attribute's integer value indexes names directly, so the attribute's enumerators must run in
// the order S, NS, NSC, X. Start and end are printed in lowercase hex without padding or prefix.
// For example, a range from 0x0 to 0xfff whose attribute has value 1 gives "0-fff:NS", and two
// ranges are joined by one blank.
QString securityRangeText(const QList<velden::base_configurator::ZelSecurityRange> &ranges)
{
    static const char *const names[] = {"S", "NS", "NSC", "X"};
    QStringList parts;
    for (const velden::base_configurator::ZelSecurityRange &r : ranges)
        parts << QStringLiteral("%1-%2:%3").arg(r.start, 0, 16).arg(r.end, 0, 16).arg(QLatin1String(names[int(r.attribute)]));
    return parts.join(QLatin1Char(' '));
}

// Answers only when the device id is known and the location has been enabled, for example through
// addPersonality. It fills an RPC personality record from the manager's tables and passes it
// through personalityFromRpc.
KvResultOrError<KvPersonality> ProtectionDesignManager::getInstantiatedPersonality(const QString &deviceId,
                                                                                   const QString &id)
{
    if (!known(deviceId) || !enabled.contains(id))
        return makeErrorInfo(QStringLiteral("\"%1\" is not enabled").arg(id));
    velden::config_hw::rpcapi::Personality record;
    record.__set_id(id.toStdString());
    // A location without an entry in instanceIds uses its own id as its instance id.
    record.__set_instanceId(instanceIds.value(id, id).toStdString());
    velden::config_hw::rpcapi::LocationInfo location;
    location.__set_id(id.toStdString());
    record.__set_locationId(location);
    velden::config_hw::rpcapi::PersonalityTemplate personalityTemplate;
    // The template id stored by addPersonality; a location without one gets an empty id here.
    personalityTemplate.__set_id(personality.value(id).toStdString());
    record.__set_personalityTemplate(personalityTemplate);
    std::map<std::string, std::string> exposed;
    const QHash<QString, QString> values = parameterValues.value(id);
    // Copies each parameter into the exposed-members map. The std::map orders the entries by key,
    // whatever the hash order was.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        exposed[it.key().toStdString()] = it.value().toStdString();
    record.__set_exposedMembers(exposed);
    return personalityFromRpc(record).value();
}

// The location gets no children and a depth of 1. Calling this twice with the same locationId
// appends a second location, while the hashes keep only the later template and values.
void ProtectionDesignManager::addPersonality(const QString &locationId, const QString &displayName,
                                             const QString &templateId, const QHash<QString, QString> &values)
{
    locations.push_back(KvLocationInfo(locationId, displayName, {}, QString(), 0, 0, QString(), QString(), 1));
    personality.insert(locationId, templateId);
    parameterValues.insert(locationId, values);
    enabled.insert(locationId);
}

// memoryDataOf records a non-fatal test failure and yields empty memory data when the XML does not
// load. The fixture is then still built.
MemoryEditorFixture::MemoryEditorFixture(const QByteArray &memories, const QByteArray &customData)
    : MemoryEditorFixture(KvResultOrError<ZelDeviceMemoryData>(memoryDataOf(memories)), customData)
{
}

// Passes an error result, so the device reports the message "memories file is broken" instead of
// memory data. The constructor used is private, so the object is made with new here rather than
// with std::make_unique.
std::unique_ptr<MemoryEditorFixture> MemoryEditorFixture::withBrokenMemories()
{
    return std::unique_ptr<MemoryEditorFixture>(new MemoryEditorFixture(
        KvResultOrError<ZelDeviceMemoryData>(makeErrorInfo(QStringLiteral("memories file is broken"))),
        kEditorCustomData));
}

// Always uses kEditorMemories, whatever memories the fixture was built with. The fixture's own
// device and catalog stay untouched, and the caller owns the result.
std::unique_ptr<KvDcDevice> MemoryEditorFixture::deviceWith(const QByteArray &customData)
{
    return newDevice(KvResultOrError<ZelDeviceMemoryData>(memoryDataOf(kEditorMemories)), customData);
}

std::unique_ptr<KvDcDevice> MemoryEditorFixture::newDevice(std::optional<KvResultOrError<ZelDeviceMemoryData>> data,
                                                           const QByteArray &customData)
{
    const std::vector<KvDcCoreDefinition> definitions = {
        KvDcCoreDefinition(QStringLiteral("CM33"), QStringLiteral("Cortex-M33"), QStringLiteral("CORE_NAME_CM33_0"), true),
        KvDcCoreDefinition(QStringLiteral("CM0P"), QStringLiteral("Cortex-M0+"), QStringLiteral("CORE_NAME_CM0P_1"), false),
    };
    // Counts across every fixture in the process, so each device gets its own file
    // (customdata1.xml, customdata2.xml, ...) and an earlier device's file is never overwritten.
    static int files = 0;
    const QString customFile = root.filePath(QStringLiteral("customdata%1.xml").arg(++files));
    kvtest::writeFile(customFile, customData);
    // The custom data goes through the file loader rather than being built in memory. The device
    // receives the loaded entries and their index.
    const devicedb::KvCustomDataStore custom = devicedb::loadCustomDataFile(customFile);
    // The device keeps the address of the fixture's features member. The header declares features
    // before device, so features is destroyed after the device that points to it.
    return std::make_unique<KvDcDevice>(
        QStringLiteral("VM1D64-BGA"), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        KvResultOrError<const devicedb::viewlodra::KvHwFeatures *>(&features),
        KvResultOrError<std::vector<KvDcCoreDefinition>>(definitions), std::nullopt, std::nullopt, std::nullopt,
        std::move(data), std::nullopt, std::nullopt, custom.entries, custom.index);
}

// Only manager is set in the initializer list; the body builds the rest in the order the later
// steps depend on.
MemoryEditorFixture::MemoryEditorFixture(std::optional<KvResultOrError<ZelDeviceMemoryData>> data,
                                         const QByteArray &customData)
    : manager(KvDeviceInfo(QStringLiteral("VM1D64-BGA"), QStringLiteral("dev0"), QStringLiteral("VM1D64"),
                           QStringLiteral("mcu")))
{
    // The macro evaluator is installed before any device or model is built.
    tessaly::zel::zelqueryapi::installMacroEvaluator();
    // Gives the feature CM33_0_CMSE_PRESENT the single value "mcu" before the device that refers
    // to these features is made.
    features.features[QStringLiteral("CM33_0_CMSE_PRESENT")] = {QStringLiteral("mcu")};
    device = newDevice(std::move(data), customData);
    catalog.mpn = QStringLiteral("VM1D64-BGA");
    // The catalog holds a plain pointer; device keeps ownership, and the catalog only answers for
    // the MPN "VM1D64-BGA".
    catalog.device = device.get();
    manager.catalog = &catalog;
    manager.memoryLocation = KvLocationInfo(QStringLiteral("memory[0]"), QStringLiteral("Memory"), {}, QString(), 0, 0,
                                            QStringLiteral("memory"), QStringLiteral("Memory"), 1);
    // The design file and the GeneratedSource folder both live under work in the temporary folder,
    // next to each other.
    QDir(root.path()).mkpath(QStringLiteral("work/GeneratedSource"));
    const QString design = root.filePath(QStringLiteral("work/demo.velden"));
    kvtest::writeFile(design, "<Design/>");
    // Points at the fixture's own query member, so the environment is only valid while the fixture
    // lives.
    environment->query = &query;
    // An empty tool database, so no export tool is known unless a test replaces it.
    environment->tools = toolDbOf({});
    // Built last, from the device and the design file created above.
    memoryModel = std::make_shared<memory::ZelMemoryModel>(device.get(), QFileInfo(design), environment);
}

// Each call gives a separate model, all sharing the one memory model and manager, for the device
// id "dev0".
std::unique_ptr<velden::base_configurator::ZelMemoryEditorModel> MemoryEditorFixture::newModel()
{
    return std::make_unique<velden::base_configurator::ZelMemoryEditorModel>(&manager, QStringLiteral("dev0"),
                                                                              memoryModel);
}

} // namespace memtest
