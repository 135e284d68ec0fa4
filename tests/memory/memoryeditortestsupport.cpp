#include "tests/memory/memoryeditortestsupport.h"

#include <QDir>

namespace memtest {

using namespace velden::config_toolkit;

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

MemoryEditorFixture::MemoryEditorFixture(const QByteArray &memories)
    : MemoryEditorFixture(KvResultOrError<ZelDeviceMemoryData>(memoryDataOf(memories)))
{
}

std::unique_ptr<MemoryEditorFixture> MemoryEditorFixture::withBrokenMemories()
{
    return std::unique_ptr<MemoryEditorFixture>(new MemoryEditorFixture(
        KvResultOrError<ZelDeviceMemoryData>(makeErrorInfo(QStringLiteral("memories file is broken")))));
}

MemoryEditorFixture::MemoryEditorFixture(std::optional<KvResultOrError<ZelDeviceMemoryData>> data)
    : manager(KvDeviceInfo(QStringLiteral("VM1D64-BGA"), QStringLiteral("dev0"), QStringLiteral("VM1D64"),
                           QStringLiteral("mcu")))
{
    tessaly::zel::zelqueryapi::installMacroEvaluator();
    features.features[QStringLiteral("CM33_0_CMSE_PRESENT")] = {QStringLiteral("mcu")};
    const std::vector<KvDcCoreDefinition> definitions = {
        KvDcCoreDefinition(QStringLiteral("CM33"), QStringLiteral("Cortex-M33"), QStringLiteral("CORE_NAME_CM33_0"), true),
        KvDcCoreDefinition(QStringLiteral("CM0P"), QStringLiteral("Cortex-M0+"), QStringLiteral("CORE_NAME_CM0P_1"), false),
    };
    device = std::make_unique<KvDcDevice>(
        QStringLiteral("VM1D64-BGA"), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        KvResultOrError<const devicedb::viewlodra::KvHwFeatures *>(&features),
        KvResultOrError<std::vector<KvDcCoreDefinition>>(definitions), std::nullopt, std::nullopt, std::nullopt,
        std::move(data));
    catalog.mpn = QStringLiteral("VM1D64-BGA");
    catalog.device = device.get();
    manager.catalog = &catalog;
    manager.memoryLocation = KvLocationInfo(QStringLiteral("memory[0]"), QStringLiteral("Memory"), {}, QString(), 0, 0,
                                            QStringLiteral("memory"), QStringLiteral("Memory"), 1);
    QDir(root.path()).mkpath(QStringLiteral("work/GeneratedSource"));
    const QString design = root.filePath(QStringLiteral("work/demo.velden"));
    kvtest::writeFile(design, "<Design/>");
    environment->query = &query;
    environment->tools = toolDbOf({});
    memoryModel = std::make_shared<memory::ZelMemoryModel>(device.get(), QFileInfo(design), environment);
}

std::unique_ptr<velden::base_configurator::ZelMemoryEditorModel> MemoryEditorFixture::newModel()
{
    return std::make_unique<velden::base_configurator::ZelMemoryEditorModel>(&manager, QStringLiteral("dev0"),
                                                                              memoryModel);
}

} // namespace memtest
