// The protection design of the fixture library against the stand-in back end: the sample
// device's protection domains (which give its core access), SAU and memory protection
// controllers give the MPC and secure columns of the Memory Address View their content.
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "tests/memory/memoryroadsupport.h"

#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/memory/zelprotectiondomainparameterdata.h"
#include "toolkit/memory/zelsecurityattribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;

namespace {

// argv: ... <design> <tools folder> <unused>.
int sampleProtectionRole(int argc, char **argv)
{
    memorytest::SuiteRoleChild child(argc, argv);
    {
        std::unique_ptr<KvDesignFileManager> manager = child.openDesign();
        if (!manager)
            return 20;
        ZelMemoryEditorModel model(manager.get(), QStringLiteral("dev0"));
        if (model.cores().isEmpty())
            return 21;
        const KvDcCore core = model.cores().first();
        // The core's view regions, each view entry once, as the address map gathers them.
        QList<ZelMemoryViewRegion> viewRegions;
        for (const ZelMemoryEditorModel::KvHwMemoryBase *memory : model.physicalMemories()) {
            for (const ZelMemoryViewRegion &region : model.memoryViewRegions(memory->memoryId)) {
                const bool known = std::any_of(viewRegions.cbegin(), viewRegions.cend(),
                                               [&](const ZelMemoryViewRegion &other) { return other.mapId == region.mapId; });
                if (region.cores.count(core) && !known)
                    viewRegions.append(region);
            }
        }
        // Each domain with the device's cores it gives access to.
        QStringList domains;
        for (const ZelProtectionDomainParameterData &domain : model.protectionDomains()) {
            QStringList cores;
            if (model.device()) {
                for (const KvDcCore &accessible : domain.coresOfDevice(*model.device()))
                    cores << accessible.name;
            }
            domains << QStringLiteral("%1[%2]").arg(domain.domainId, cores.join(QLatin1Char(',')));
        }
        std::printf("DOMAINS %s\n", qPrintable(domains.join(QLatin1Char(' '))));
        std::printf("IDAU %s\n", qPrintable(memtest::securityRangeText(model.coreAddressRanges(core))));
        std::printf("SAU %s\n", qPrintable(memtest::securityRangeText(model.sauRegions(core))));
        const std::optional<QList<ZelBusMasterAccessItem>> items = model.busMasterAccessItems(core, viewRegions);
        QStringList texts;
        for (const ZelBusMasterAccessItem &item : items.value_or(QList<ZelBusMasterAccessItem>())) {
            QStringList access;
            for (const ZelContextAccess &context : item.contextAccess)
                access << QStringLiteral("%1%2%3%4").arg(context.contextKey, context.read ? "R" : "", context.write ? "W" : "",
                                                         context.nonSecure ? "N" : "");
            texts << QStringLiteral("%1[%2]@%3+%4")
                         .arg(item.domain.domainId, access.join(QLatin1Char(',')))
                         .arg(item.start, 0, 16)
                         .arg(item.length, 0, 16);
        }
        texts.sort();
        std::printf("MPC %d %s\n", int(items.has_value()), qPrintable(texts.join(QLatin1Char(' '))));
        manager->close();
    }
    std::fflush(stdout);
    return 0;
}

const bool sampleProtectionRoleRegistered = kvtest::registerChildRole("sample-protection-design", sampleProtectionRole);

} // namespace

TEST(SampleProtectionDesign, FillsTheMpcAndSecureColumnsOfTheSampleDevice)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(sampleProtectionRoleRegistered);
    const QString out = memorytest::runSuiteRole(QStringLiteral("sample-protection-design"), QString(), QString(),
                                                 QStringLiteral("protection.velden"));
    const std::string text = out.toStdString();
    // Both domains give the device's one core access.
    EXPECT_TRUE(out.contains(QStringLiteral("DOMAINS D1[CORE_NAME_CM0P_0] D2[CORE_NAME_CM0P_0]\n"))) << text;
    // The IDAU, SAU and IDAU / SAU columns.
    EXPECT_TRUE(out.contains(QStringLiteral("IDAU 0-fffffff:NS 20000000-2fffffff:NS 40000000-5fffffff:X\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("SAU 4000-6fff:NS 7000-70ff:NSC\n"))) << text;
    // The MPC column: the regions of each domain with context 0's access, the RAM region at
    // its memory's place in the core's view.
    EXPECT_TRUE(out.contains(QStringLiteral("MPC 1 D1[0RW]@0+7000 D2[0RN]@20000000+1000 D2[0RN]@7000+1000\n")))
        << text;
}
