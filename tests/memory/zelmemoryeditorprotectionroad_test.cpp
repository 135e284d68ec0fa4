// The memory editor model's protection questions against the stand-in back end: the sample
// device's protection-domain, SAU and PPC locations, with custom data of bus masters,
// contexts, address ranges and PPC entries (in the suite's copy of the library); a design of
// it reads its domains, SAU regions and PPC items, and shows an edited SAU personality after
// the cache is cleared.
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryroadsupport.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/memory/memoryeditortestsupport.h"

#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelmemorymodelmaker.h"
#include "toolkit/memory/zelsecurityattribution.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;

namespace {

QString rangeText(const QList<ZelSecurityRange> &ranges)
{
    return memtest::securityRangeText(ranges);
}

// Design blocks spliced in right after the dev0 device tag. Domain D1's instance and domain id are
// both D1, while the second domain's instance is dom_b and its id is D2, so the two domain maps
// print differently. The SAU regions are 0x100+0x200 (100-2ff) and 0x200+0x200 (200-3ff,
// non-secure callable), and they overlap on 200-2ff. The PPC entries tie ppc_uart0 to D1 and
// ppc_spi0 to D2.
const char kBlocks[] = R"(
    <Block location="domain[0]" template="protection_domain-1.0" instance="D1">
      <Param id="domainId" value="D1"/><Param id="displayName" value="Secure"/>
      <Param id="pc0" value="true"/><Param id="pc0read" value="true"/><Param id="pc0write" value="true"/>
    </Block>
    <Block location="domain[1]" template="protection_domain-1.0" instance="dom_b">
      <Param id="domainId" value="D2"/>
      <Param id="pc0" value="true"/><Param id="pc1" value="true"/><Param id="pc1read" value="true"/>
      <Param id="pc1ns" value="true"/>
    </Block>
    <Block location="sau[0]" template="protection_sau-1.0" instance="sau_0">
      <Param id="enable0" value="true"/><Param id="base_addr0" value="0x100"/><Param id="size0" value="0x200"/>
      <Param id="enable1" value="true"/><Param id="base_addr1" value="0x200"/><Param id="size1" value="0x200"/>
      <Param id="attribute1" value="NON_SECURE_CALLABLE"/>
    </Block>
    <Block location="ppc[0]" template="protection_ppc-1.0" instance="ppc_0">
      <Param id="reg0_valid" value="true"/><Param id="reg0" value="D1"/><Param id="regKey0" value="ppc_uart0"/>
      <Param id="reg0_locationKey" value="uart0"/>
      <Param id="reg1_valid" value="true"/><Param id="reg1" value="D2"/><Param id="regKey1" value="ppc_spi0"/>
      <Param id="reg1_locationKey" value="spi0"/>
    </Block>
)";

// Part custom data for the sample device. It has two bus masters and contexts 0 and 1, one core
// with four address ranges, and two PPC registers. Ranges are start plus size, shown with an
// inclusive end: code 0x0+0x8000 prints as 0-7fff, and system 0xE0000000+0x20000000 ends exactly
// at ffffffff.
const char kCustomData[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<CustomData>
  <BusMaster key="cm0p" core="CORE_NAME_CM0P_0"/>
  <BusMaster key="dma" core="CORE_NAME_CM0P_0"/>
  <ProtectionContext key="0" bus_master_ids="cm0p"/>
  <ProtectionContext key="1" bus_master_ids="dma"/>
  <Core key="Cortex-M0+">
    <AddressRange key="code" start="0x0" size="0x8000" attribute="NS"/>
    <AddressRange key="veneer" start="0x8000" size="0x100" attribute="NSC"/>
    <AddressRange key="sram" start="0x20000000" size="0x1000" attribute="S"/>
    <AddressRange key="system" start="0xE0000000" size="0x20000000" attribute="X"/>
  </Core>
  <PPC_LOCATION key="uart0" peri="uart[0]" associated="uart[0]"/>
  <PPC_LOCATION key="spi0" peri="spi[0]" associated="spi[0]"/>
  <PPC_REGISTER key="ppc_uart0" address="0x40000000" size="0x1000" locationKey="uart0"/>
  <PPC_REGISTER key="ppc_spi0" address="0x40001000" size="0x1000" locationKey="spi0"/>
</CustomData>
)";

// Puts text directly after the first occurrence of marker and rewrites the whole file. It returns
// false, leaving the file untouched, when the file can't be opened or the marker is absent.
bool insertAfter(const QString &path, const QByteArray &marker, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = file.readAll();
    file.close();
    const qsizetype at = content.indexOf(marker);
    if (at < 0)
        return false;
    content.insert(at + marker.size(), text);
    kvtest::writeFile(path, content);
    return true;
}

// argv: ... <design> <tools folder>.
int protectionRole(int argc, char **argv)
{
    // Runs in the child process started by the test below. Its stdout lines are the only results
    // the parent sees.
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    KvZelEnvHolder holder;
    // The last argument is the tools folder; the design path comes just before it.
    memorytest::setRoadZelEnv(holder, argv[0], args.last());
    // The device database and memory model maker are registered before the design opens. The maker
    // is unregistered only after the inner block has destroyed the model and the manager.
    devicedb::registerDeviceDatabase();
    memory::registerMemoryModelMaker();
    auto *stack = new QUndoStack;
    {
        auto *prompts = new kvtest::RecordingPrompts;
        KvDesignFileManager manager(std::nullopt, prompts, stack, nullptr, false);
        // Exit codes 20 and 21 tell the parent which precondition failed, since it checks for exit
        // code 0 and otherwise prints the captured output.
        if (!manager.openFile(args.at(args.size() - 2)))
            return 20;
        // dev0 must match the device id in the marker the test splices the blocks after.
        ZelMemoryEditorModel model(&manager, QStringLiteral("dev0"));
        QStringList ids;
        // Keyed by domain id, giving D1=D1 D2=D2.
        for (auto it = model.protectionDomains().cbegin(); it != model.protectionDomains().cend(); ++it)
            ids << it.key() + QLatin1Char('=') + it.value().domainId;
        std::printf("DOMAINS %s\n", qPrintable(ids.join(QLatin1Char(' '))));
        ids.clear();
        // Keyed by block instance, giving D1=D1 dom_b=D2.
        for (auto it = model.protectionDomainsByInstance().cbegin(); it != model.protectionDomainsByInstance().cend();
             ++it)
            ids << it.key() + QLatin1Char('=') + it.value().domainId;
        std::printf("BY INSTANCE %s\n", qPrintable(ids.join(QLatin1Char(' '))));
        if (model.cores().isEmpty())
            return 21;
        // The custom data declares a single core, so the first one is the Cortex-M0+ whose ranges
        // and SAU are read.
        const KvDcCore core = model.cores().first();
        std::printf("RANGES %s\n", qPrintable(rangeText(model.coreAddressRanges(core))));
        // Empty at this point: the SAU block is not yet assigned to any core, so the expected line
        // is "SAU BEFORE " followed by nothing.
        std::printf("SAU BEFORE %s\n", qPrintable(rangeText(model.sauRegions(core))));

        // Writes one parameter of the sau[0] block of dev0 through the design manager. It prints
        // the error code and message, and the test expects code 0 for sau_core_type.
        const auto setSau = [&](const char *param, const QString &value) {
            const QString id = QString::fromLatin1(param);
            const KvErrorInfo set = manager.setParameterValue(
                QStringLiteral("dev0"), makeLocationInfoLocation(QStringLiteral("dev0"), QStringLiteral("sau[0]"), id),
                QStringLiteral("sau[0]"), QStringLiteral("SAU"), id, id, value);
            std::printf("SET %s %d %s\n", param, set.code(), qPrintable(set.message()));
        };
        // The SAU is the core's: a change of the personality shows once the cache is cleared.
        setSau("sau_core_type", core.type);
        setSau("sau_core_idx", QString::number(core.index));
        // Still empty, because the model keeps the regions it computed before the personality
        // changed.
        std::printf("SAU CACHED %s\n", qPrintable(rangeText(model.sauRegions(core))));
        model.clearCache();
        const QList<ZelSauRegion> regions = model.sauRegions(core);
        std::printf("SAU %s\n", qPrintable(rangeText(regions)));
        // The IDAU ranges are combined with the SAU regions inside the 0..0xFFFF window. Addresses
        // no SAU region covers come out secure even where the core's range is NS. Expected result:
        // 0-ff:S, the two regions, then 400-ffff:S.
        std::printf("IDAU/SAU %s\n",
                    qPrintable(rangeText(combineSecurityAttribution(model.coreAddressRanges(core), regions, 0, 0xFFFF))));
        // Shrinking region 0 to 0x80 makes it 100-17f. It no longer overlaps region 1, so 200-3ff
        // is all NSC after the next clear.
        setSau("size0", QStringLiteral("0x80"));
        model.clearCache();
        std::printf("SAU AFTER %s\n", qPrintable(rangeText(model.sauRegions(core))));

        // A missing optional prints 0 and an empty list. Each item prints as
        // domainId[contexts]registerKey@hexaddress, for example D2[0,1]ppc_spi0@40001000, since D2
        // enables both pc0 and pc1.
        const std::optional<QList<ZelPeripheralAccessItem>> items = model.peripheralAccessItems(core);
        QStringList texts;
        for (const ZelPeripheralAccessItem &item : items.value_or(QList<ZelPeripheralAccessItem>()))
            texts << QStringLiteral("%1[%2]%3@%4").arg(item.domain.domainId, item.contextKeys.join(QLatin1Char(',')),
                                                      item.registerKey).arg(item.address, 0, 16);
        std::printf("PPC %d %s\n", int(items.has_value()), qPrintable(texts.join(QLatin1Char(' '))));
        manager.close();
    }
    memory::unregisterMemoryModelMaker();
    // stdout is a pipe here, so it is flushed before returning so the parent reads every printed
    // line.
    std::fflush(stdout);
    return 0;
}

// Registered at static initialisation under the name passed as --kv-child-role. The test asserts
// the flag so a failed registration is reported rather than the child doing nothing.
const bool protectionRoleRegistered = kvtest::registerChildRole("memory-editor-protection", protectionRole);

} // namespace

TEST(MemoryEditorProtectionRoad, ReadsDomainsSauRegionsAndPpcItemsOfADesign)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(protectionRoleRegistered);
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    // Each of make, git and bash in the tools folder becomes a script that only exits 0.
    for (const char *name : {"make", "git", "bash"})
        kvtest::writeFile(suite.toolsDir() + "/velden-shell/bin/" + name, "#!/bin/sh\nexit 0\n");
    const QDir part(suite.libraryDir() + QStringLiteral("/devices/VM0S32/VM0S32-QFN32"));
    // Splices kBlocks into the design directly after the dev0 device opening tag.
    ASSERT_TRUE(insertAfter(suite.designPath(), R"(<Device id="dev0" mpn="VM0S32-QFN32">)", kBlocks));
    // The part's lodra_4.0 custom data gets the test content, and its studio custom data gets an
    // empty CustomData document.
    kvtest::writeFile(part.filePath(QStringLiteral("lodra_4.0/customdata.xml")), kCustomData);
    kvtest::writeFile(part.filePath(QStringLiteral("studio/customdata.xml")), "<CustomData/>\n");

    QProcessEnvironment environment = suite.environment();
    environment.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("300"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // Starts this same test binary in the registered role. The design path and tools folder are
    // the last two arguments, in the order protectionRole reads them.
    child.start(kvtest::testBinaryPath(),
                {QStringLiteral("--kv-child-role=memory-editor-protection"), suite.designPath(), suite.toolsDir()});
    ASSERT_TRUE(child.waitForFinished(120000));
    // stdout and stderr are joined so a failed expectation shows everything the child wrote.
    const QString out = QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError());
    const std::string text = out.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << text;
    // The instance id of the second domain differs from its domain id.
    EXPECT_TRUE(out.contains(QStringLiteral("DOMAINS D1=D1 D2=D2\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("BY INSTANCE D1=D1 dom_b=D2\n"))) << text;
    // Inclusive ends derived from start and size in kCustomData.
    EXPECT_TRUE(out.contains(QStringLiteral("RANGES 0-7fff:NS 8000-80ff:NSC 20000000-20000fff:S e0000000-ffffffff:X\n")))
        << text;
    EXPECT_TRUE(out.contains(QStringLiteral("SAU BEFORE \n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("SET sau_core_type 0 "))) << text;
    // The cached, empty answer survives the parameter change until clearCache.
    EXPECT_TRUE(out.contains(QStringLiteral("SAU CACHED \n"))) << text;
    // Where regions 0 (non-secure) and 1 (NSC) overlap, 200-2ff comes out secure, leaving
    // 100-1ff:NS and 300-3ff:NSC.
    EXPECT_TRUE(out.contains(QStringLiteral("SAU 100-1ff:NS 200-2ff:S 300-3ff:NSC\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("IDAU/SAU 0-ff:S 100-1ff:NS 200-2ff:S 300-3ff:NSC 400-ffff:S\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("SAU AFTER 100-17f:NS 200-3ff:NSC\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("PPC 1 D1[0]ppc_uart0@40000000 D2[0,1]ppc_spi0@40001000\n"))) << text;
}
