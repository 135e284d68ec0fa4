/*
 * Tests the catalog's part queries: the capability connection rule, the lists of MCU devices, MCU
 * modules and companions, the id lists, the default answers of the IKvDcCatalog interface, and the
 * merging of product links. Each test writes a library into a temporary folder through
 * CatalogLibrary and then builds a KvDcCatalog over its "devices" and "modules" folders with the
 * local Catalog helper. Every test builds the catalog only after all of its files are written. The
 * product link test also shows that the merged links are read once and then kept.
 */
#include "toolkit/devicedb/kvdccatalog.h"

#include "tests/devicedb/kvdccatalogtestsupport.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvstudioviewrecords.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using kvdevicedbtest::CatalogLibrary;
using kvdevicedbtest::FolderPathUtils;
using viewstudio::KvCapabilityKeys;
using viewstudio::KvProductLink;

namespace {

// Builds capability keys in the field order types, provides, requires, one-of groups; requires and
// groups default to empty, so most cases state only types and provides.
KvCapabilityKeys keys(std::set<QString> types, std::set<QString> provides, std::set<QString> requires = {},
                      std::vector<std::set<QString>> oneOfs = {})
{
    return KvCapabilityKeys{std::move(types), std::move(provides), std::move(requires), std::move(oneOfs)};
}

/// The Parameters element stating the part's availability.
QByteArray offered(const QByteArray &availability)
{
    // The availability bytes are spliced into the attribute without escaping, so they must not
    // contain a double quote.
    return "<Parameters><Param name=\"PartAvailability\" value=\"" + availability + "\"/></Parameters>";
}

/// The studio body of a part with the given types, provides and requires (one-of groups as raw XML).
QByteArray capabilities(const QByteArray &types, const QByteArray &provides = {}, const QByteArray &requires = {})
{
    // Every body starts with the Production availability, so parts built this way are offered
    // unless the caller cuts that prefix off, as HIDDEN does in SetUp.
    QByteArray body = offered("Production") + "<types>";
    // Names are separated by single spaces; splitting an empty array yields one empty element,
    // which the isEmpty check skips, so "" gives an empty types element. For example, "mcu
    // companion-connectivity" gives two type elements.
    for (const QByteArray &type : types.split(' '))
        if (!type.isEmpty())
            body += "<type name=\"" + type + "\"/>";
    body += "</types><provides>";
    for (const QByteArray &key : provides.split(' '))
        if (!key.isEmpty())
            body += "<provide key=\"" + key + "\"/>";
    // Requires is raw XML placed as it is, so callers write their own require and one-of elements.
    return body + "</provides><requires>" + requires + "</requires>";
}

/// A catalog over a "devices" and a "modules" folder of the library.
struct Catalog
{
    // Both folder kinds are registered before the catalog is made from the paths; because paths is
    // declared before catalog, it is also destroyed after it.
    explicit Catalog(const CatalogLibrary &library)
    {
        paths.add(KvLibraryFolderKind::Devices, library.path(QStringLiteral("devices")), library.root());
        paths.add(KvLibraryFolderKind::Modules, library.path(QStringLiteral("modules")), library.root());
        catalog = std::make_unique<KvDcCatalog>(paths);
    }
    FolderPathUtils paths;
    std::unique_ptr<KvDcCatalog> catalog;
};

} // namespace

// Going by the cases, a companion connects only when it has the companion-connectivity type, the
// other part is an MCU, every required key is among the other's provides, and each one-of group
// holds at least one provided key.
TEST(KvProvidesRequires, ConnectionRule)
{
    // Provides spi and i2c; it is the other side in every case but the last.
    const KvCapabilityKeys mcu = keys({"mcu"}, {"spi", "i2c"});
    struct Case
    {
        const char *what;
        KvCapabilityKeys companion;
        KvCapabilityKeys mcu;
        bool connects;
    };
    // Traces: spi and uart fails because mcu provides no uart; the group uart or i2c passes
    // through i2c; an empty group can never be met; SPI does not match spi.
    const Case cases[] = {
        {"empty requires, no groups", keys({"companion-connectivity"}, {}), mcu, true},
        {"every required key provided", keys({"companion-connectivity"}, {}, {"spi", "i2c"}), mcu, true},
        {"one required key missing", keys({"companion-connectivity"}, {}, {"spi", "uart"}), mcu, false},
        {"a group with one provided key", keys({"companion-connectivity"}, {}, {}, {{"uart", "i2c"}}), mcu, true},
        {"a group with none provided", keys({"companion-connectivity"}, {}, {}, {{"uart", "can"}}), mcu, false},
        {"an empty group", keys({"companion-connectivity"}, {}, {}, {{}}), mcu, false},
        {"keys are case-sensitive", keys({"companion-connectivity"}, {}, {"SPI"}), mcu, false},
        {"not a companion", keys({"mcu"}, {}), mcu, false},
        {"the other is no MCU", keys({"companion-connectivity"}, {}), keys({"companion-connectivity"}, {"spi"}), false},
    };
    // The case text is streamed into the failure message so a failing row names itself.
    for (const Case &c : cases)
        EXPECT_EQ(c.companion.canConnectTo(c.mcu), c.connects) << c.what;
    EXPECT_TRUE(mcu.isMcu());
    EXPECT_FALSE(mcu.isCompanionConnectivity());
    EXPECT_TRUE(mcu.hasType(QStringLiteral("mcu")));
    // hasType compares case-sensitively, like the connection keys.
    EXPECT_FALSE(mcu.hasType(QStringLiteral("MCU")));
}

// Sets up two MCUs, one part that is both an MCU and a companion, companions with differing
// requirements, a hidden companion, a part of neither kind, and five modules built from these
// parts.
class CatalogParts : public testing::Test
{
protected:
    void SetUp() override
    {
        // Two MCUs; MCU10 provides spi only, MCU2 also i2c. BOTH is both kinds.
        library.device(QStringLiteral("devices/MCU10"), capabilities("mcu", "spi"));
        library.device(QStringLiteral("devices/MCU2"), capabilities("mcu", "spi i2c"));
        // BOTH requires spi and also provides it, so it can connect to itself.
        library.device(QStringLiteral("devices/BOTH"), capabilities("mcu companion-connectivity", "spi", R"(<require key="spi"/>)"));
        library.device(QStringLiteral("devices/ANY"), capabilities("companion-connectivity"));
        // I2C requires i2c, which only MCU2 provides.
        library.device(QStringLiteral("devices/I2C"), capabilities("companion-connectivity", "", R"(<require key="i2c"/>)"));
        // Never's only group names can and usb, which no MCU provides, so it never connects.
        library.device(QStringLiteral("devices/Never"),
                       capabilities("companion-connectivity", "", R"(<one-of><require key="can"/><require key="usb"/></one-of>)"));
        // Not offered: a part parameter hides it.
        library.device(QStringLiteral("devices/HIDDEN"), QByteArray(R"(<Parameters><Param name="PartAvailability" value="Hidden"/></Parameters>)")
                           + capabilities("companion-connectivity").mid(offered("Production").size()));
        // PLAIN has the type "other" only: it is neither an MCU nor a companion.
        library.device(QStringLiteral("devices/PLAIN"), capabilities("other"));
        // info.xml marks the folder as a part; module then writes module/view.xml, whose
        // components name devices by part number.
        library.info(QStringLiteral("modules/SOM"));
        // SOM's two components are the two MCUs, which makes SOM the only MCU module.
        library.module(QStringLiteral("modules/SOM"),
                       R"(<Component name="SOM/a" partNumber="MCU10"/><Component name="SOM/b" partNumber="MCU2"/>)", offered("Production"));
        library.info(QStringLiteral("modules/KIT"));
        // KIT holds ANY and the hidden HIDDEN.
        library.module(QStringLiteral("modules/KIT"),
                       R"(<Component name="KIT/a" partNumber="ANY"/><Component name="KIT/h" partNumber="HIDDEN"/>)", offered("Production"));
        library.info(QStringLiteral("modules/KIT2"));
        // KIT2 holds ANY and I2C, and is listed only for MCUs that also provide i2c.
        library.module(QStringLiteral("modules/KIT2"),
                       R"(<Component name="KIT2/a" partNumber="ANY"/><Component name="KIT2/i" partNumber="I2C"/>)", offered("Production"));
        library.info(QStringLiteral("modules/EMPTY"));
        // EMPTY has no components; it shows up in getModuleIds but in no MCU or companion list.
        library.module(QStringLiteral("modules/EMPTY"), "", offered("Production"));
        library.info(QStringLiteral("modules/AUXMOD"));
        // AUXMOD's only component is PLAIN, so it connects to nothing.
        library.module(QStringLiteral("modules/AUXMOD"), R"(<Component name="AUXMOD/p" partNumber="PLAIN"/>)", offered("Production"));
    }

    CatalogLibrary library;
};

TEST_F(CatalogParts, McuListsAndCompanions)
{
    Catalog catalog(library);
    KvDcCatalog &c = *catalog.catalog;
    // A hidden part is still found by id; only its availability differs.
    ASSERT_NE(c.findDevice(QStringLiteral("HIDDEN")), nullptr);
    EXPECT_FALSE(c.findDevice(QStringLiteral("HIDDEN"))->isAvailable());

    // Natural order puts MCU2 before MCU10, where a plain string comparison would put MCU10 first.
    EXPECT_EQ(c.getMcuDeviceIds(), (QStringList{"BOTH", "MCU2", "MCU10"}));
    // Only SOM qualifies: KIT, KIT2 and EMPTY hold no MCU, and PLAIN in AUXMOD lacks the mcu type.
    EXPECT_EQ(c.getMcuModuleIds(), QStringList{"SOM"});

    struct Case
    {
        const char *part;
        QStringList devices;
        QStringList modules;
    };
    // Trace: MCU10 provides only spi, so I2C (which requires i2c) and KIT2 (which holds I2C) drop
    // out; MCU2 adds i2c and gains both; SOM combines the answers of MCU10 and MCU2 into the
    // larger set.
    const Case cases[] = {
        // Natural order; BOTH connects to itself; HIDDEN is left out; no MCU provides a key of Never's group.
        {"MCU10", {"ANY", "BOTH"}, {"KIT"}},
        {"MCU2", {"ANY", "BOTH", "I2C"}, {"KIT", "KIT2"}},
        {"BOTH", {"ANY", "BOTH"}, {"KIT"}},
        // A module lists the companions of either MCU component, each once.
        {"SOM", {"ANY", "BOTH", "I2C"}, {"KIT", "KIT2"}},
        // A device of any types is its own MCU candidate, but without "mcu" nothing connects.
        {"PLAIN", {}, {}},
        {"AUXMOD", {}, {}},
    };
    for (const Case &test : cases) {
        // Modules and devices are both looked up through findPart, so the same loop covers SOM and
        // AUXMOD.
        const KvDcPart *part = c.findPart(QString::fromLatin1(test.part));
        ASSERT_NE(part, nullptr) << test.part;
        EXPECT_EQ(c.getCompanionDeviceIds(part), test.devices) << test.part;
        EXPECT_EQ(c.getCompanionModuleIds(part), test.modules) << test.part;
        // The combined list is expected to be devices and modules merged into one sorted list; for
        // MCU2 that is ANY, BOTH, I2C, KIT, KIT2.
        QStringList all = test.devices + test.modules;
        // A plain case-insensitive comparison, not the natural order used by the MCU lists.
        std::sort(all.begin(), all.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        EXPECT_EQ(c.getCompanionPartIds(part), all) << test.part;
    }
    // A null part gives empty lists from all three queries.
    EXPECT_TRUE(c.getCompanionPartIds(nullptr).isEmpty());
    EXPECT_TRUE(c.getCompanionDeviceIds(nullptr).isEmpty());
    EXPECT_TRUE(c.getCompanionModuleIds(nullptr).isEmpty());
}

TEST_F(CatalogParts, IdListsAndTheSeam)
{
    Catalog catalog(library);
    KvDcCatalog &c = *catalog.catalog;
    // Module ids come sorted, and EMPTY is included although it has no components.
    const QStringList modules{"AUXMOD", "EMPTY", "KIT", "KIT2", "SOM"};
    EXPECT_EQ(c.getModuleIds(), modules);
    // No memory folder kind is registered in Catalog, so the memory list is empty.
    EXPECT_TRUE(c.getMemoryIds().isEmpty());
    // The full id list also holds component devices under their module entry names, such as SOM/a,
    // and hidden parts.
    QStringList all = c.getAllPartIds();
    // Component devices are parts too, never available.
    for (const char *id : {"MCU10", "SOM", "SOM/a", "KIT/h"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(id))) << id;
    // SOM/a is among all part ids but not among the available ones, because component devices are
    // never available.
    EXPECT_FALSE(c.getAvailablePartIds().contains(QStringLiteral("SOM/a")));
    EXPECT_TRUE(c.getAvailablePartIds().contains(QStringLiteral("MCU10")));

    // Calls through the interface reference must give the same answers as calls on the concrete
    // catalog.
    IKvDcCatalog &seam = c;
    EXPECT_EQ(seam.getMcuDeviceIds(), c.getMcuDeviceIds());
    EXPECT_EQ(seam.getMcuModuleIds(), QStringList{"SOM"});
    EXPECT_EQ(seam.getCompanionPartIds(c.findPart(QStringLiteral("MCU2"))),
              c.getCompanionPartIds(c.findPart(QStringLiteral("MCU2"))));
}

TEST(CatalogSeam, WithoutADeviceDatabaseEveryListIsEmpty)
{
    // Only findDevice is overridden, so every other call below uses the interface's own
    // implementation, which gives empty lists when there is no device database.
    struct Bare : IKvDcCatalog
    {
        KvDcDevice *findDevice(const QString &) override { return nullptr; }
    } bare;
    EXPECT_TRUE(bare.getMcuDeviceIds().isEmpty());
    EXPECT_TRUE(bare.getMcuModuleIds().isEmpty());
    EXPECT_TRUE(bare.getCompanionPartIds(nullptr).isEmpty());
    EXPECT_TRUE(bare.getAllProductLinks().empty());
}

TEST(CatalogProductLinks, MergedOnceFromAvailableDevices)
{
    CatalogLibrary library;
    // A, B and C carry the Production availability; D is written with no studio body, so it has no
    // availability parameter.
    library.device(QStringLiteral("devices/A"), offered("Production"));
    library.device(QStringLiteral("devices/B"), offered("Production"));
    library.device(QStringLiteral("devices/C"), offered("Production"));
    // Not available: its links stay out.
    library.device(QStringLiteral("devices/D"));
    kvtest::writeFile(library.path(QStringLiteral("devices/D/studio/product_links.list")), "[D](https://d.example)\n");
    kvtest::writeFile(library.path(QStringLiteral("devices/A/studio/product_links.list")),
                      "[Datasheet](https://example.com/ds)\n[Site](http://example.com)\n");
    // The same link again, and one text with a second URL.
    kvtest::writeFile(library.path(QStringLiteral("devices/B/studio/product_links.list")),
                      "[Datasheet](https://example.com/ds)\n[Site](https://example.com/other)\n"
                      "[Bad](javascript:alert(1))\n[Files](file:///etc/passwd)\n");
    // A folder where the file should be: its load fails and the device is passed over.
    QDir().mkpath(library.path(QStringLiteral("devices/C/studio/product_links.list")));
    Catalog catalog(library);
    KvDcCatalog &c = *catalog.catalog;

    // The links come back as a reference to a std::set, so duplicates collapse and the order is
    // the set's order.
    const std::set<KvProductLink> &links = c.getAllProductLinks();
    QStringList texts;
    for (const KvProductLink &link : links) {
        texts.append(link.displayText + QLatin1Char(' ') + link.url.toString());
        // Only http and https links are kept; B's other two schemes are dropped.
        EXPECT_TRUE(link.url.scheme() == QLatin1String("http") || link.url.scheme() == QLatin1String("https"));
    }
    // Three texts remain: Datasheet appears in both A and B but is kept once, both Site entries
    // stay because their URLs differ, and D and C add nothing.
    EXPECT_EQ(texts, (QStringList{"Datasheet https://example.com/ds", "Site http://example.com",
                                  "Site https://example.com/other"}));

    // Kept: no file is read again.
    QFile::remove(library.path(QStringLiteral("devices/A/studio/product_links.list")));
    // The same object is returned after A's file is removed, so the set was built on the first
    // call and is not rebuilt.
    EXPECT_EQ(&c.getAllProductLinks(), &links);
    EXPECT_EQ(c.getAllProductLinks().size(), 3u);
}
