// The getters of pins, pin packages, connections, MPC locations and module packages
// on the lodra and studio views and the device, on the sample device and on views
// written by the test.

#include "tests/common/kvlodrahwtext.h"
#include "tests/devicedb/kvstudioviewtestsupport.h"

#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwconnections.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/kvpinpackage.h"
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewlodra;
using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

// Root of the sample library; both view factories take it as the library to search.
QString sampleLibrary()
{
    return kvtest::fixturesDir() + QStringLiteral("/sample-library");
}

QString samplePart()
{
    // Part folder for VM0S32-QFN32 inside the sample library, from which the lodra and studio
    // views are created.
    return sampleLibrary() + QStringLiteral("/devices/VM0S32/VM0S32-QFN32");
}

// Renders each package pin as "position name pads" with the pads comma-joined, one line per pin
// and no trailing newline. A pin at position 5 named ADC_IN with pads P1.0 and P1.1 gives "5
// ADC_IN P1.0,P1.1".
QString pinsText(const KvPinPackage &package)
{
    QStringList lines;
    for (const KvHwPackagePin &pin : package.pins()) {
        lines.append(QStringLiteral("%1 %2 %3").arg(pin.position, pin.name,
                                                    QStringList(pin.pads.begin(), pin.pads.end()).join(QLatin1Char(','))));
    }
    return lines.join(QLatin1Char('\n'));
}

// Full text of the sample pins record: each pad with its functions on indented lines, then the
// QFN32 package with its pins. Pads with no functions, such as P1.1, VDD, VSS and XRES, have no
// function lines.
const char *const kSamplePins =
    "pad P0.0 number 0 port 0 pin 0 type GPIO supply VDDIO\n  function IOMUX sel 9 define P0_0_UART0_RX uart[0].rx[0]\n"
    "pad P0.1 number 1 port 0 pin 1 type GPIO supply VDDIO\n  function IOMUX sel 9 define P0_1_UART0_TX uart[0].tx[0]\n"
    "pad P0.2 number 2 port 0 pin 2 type GPIO supply VDDIO\n  function IOMUX sel 10 define P0_2_SPI0_MOSI spi[0].mosi[0]\n"
    "pad P0.3 number 3 port 0 pin 3 type GPIO supply VDDIO\n  function IOMUX sel 10 define P0_3_SPI0_MISO spi[0].miso[0]\n"
    "  function IOMUX sel 11 define P0_3_TIMER0_CAPTURE timer[0].capture[0]#1\n"
    "pad P1.0 number 8 port 1 pin 0 type GPIO supply VDDA\n  function ANALOG sel 0 define P1_0_SAR0_VPLUS sar[0].vplus[0]\n"
    "pad P1.1 number 9 port 1 pin 1 type GPIO supply VDDA\n"
    "pad VDD number 16 port -1 pin -1 type PWR supply VDD\npad VSS number 17 port -1 pin -1 type GND supply VSS\n"
    "pad XRES number 18 port -1 pin -1 type DEDICATED supply VDDIO\n"
    "package QFN32 layout 0 x 8 y 8\n  pin 1 P0[0] pads P0.0 display null\n  pin 2 P0[1] pads P0.1 display null\n"
    "  pin 3 P0[2] pads P0.2 display null\n  pin 4 P0[3] pads P0.3 display null\n  pin 5 VDD pads VDD display 5\n"
    "  pin 6 P1[0] pads P1.0 display null\n  pin 7 P1[1] pads P1.1 display null\n  pin 8 XRES pads XRES display null\n"
    "  pin 33 VSS pads VSS display EP";

// The module pins as pinsText renders them; the last two lines start with a space because those
// pins have an empty position.
const char *const kSampleModulePins = "1 VDD VDD\n2 GND VSS\n3 UART_RX P0.0\n4 UART_TX P0.1\n5 ADC_IN P1.0,P1.1\n"
                                      " spi[0].miso[0] (internal) P0.3\n spi[0].mosi[0] (internal) P0.2";

TEST(PinsGetters, SampleLodraViewPinsAndPackages)
{
    // Both passes must give identical results, so validation does not change what the getters
    // return.
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate ? "validated" : "not validated");
        const auto view = createLodraView(samplePart(), nullptr, validate, {sampleLibrary()});
        ASSERT_NE(view, nullptr);
        const KvLodraLookup<KvHwPins> pins = view->getPins();
        // named says whether the view names pins at all; data is null only on failure, and the
        // error message is then printed.
        ASSERT_TRUE(pins.named);
        ASSERT_NE(pins.data, nullptr) << pins.error.message().toStdString();
        EXPECT_EQ(kvtest::recordText(*pins.data).toStdString(), kSamplePins);

        const KvLodraLookup<KvPinPackage> chip = view->getPackage(false, QStringLiteral("QFN32"));
        ASSERT_TRUE(chip.named);
        ASSERT_NE(chip.data, nullptr);
        // A second lookup returns the same pointer, so the package is kept and not rebuilt.
        EXPECT_EQ(view->getPackage(false, QStringLiteral("QFN32")).data, chip.data);
        // The chip package's pins are the same vector held in the pins record's package map, not a
        // copy.
        EXPECT_EQ(&chip.data->pins(), &pins.data->packages.at(QStringLiteral("QFN32")).pins);
        // Port 1 pin 1 is pad P1.1, which package pin 7 names "P1[1]". Port 2 has no pad, which
        // gives an empty string.
        EXPECT_EQ(chip.data->portPinDisplayName(1, 1), QStringLiteral("P1[1]"));
        EXPECT_EQ(chip.data->portPinDisplayName(2, 0), QString());

        const KvLodraLookup<KvPinPackage> module = view->getPackage(true, QStringLiteral("VM0S32-SOM"));
        ASSERT_TRUE(module.named);
        ASSERT_NE(module.data, nullptr) << module.error.message().toStdString();
        // The module is looked up by "VM0S32-SOM" but carries its own name "SOM40".
        EXPECT_EQ(module.data->name(), QStringLiteral("SOM40"));
        EXPECT_EQ(pinsText(*module.data).toStdString(), kSampleModulePins);
        // Element 1 is module pin 2, GND, whose pad VSS is of type GND.
        EXPECT_EQ(module.data->padTypes(module.data->pins().at(1)), (std::set<QString>{"GND"}));
        // Port 1 pin 0 is pad P1.0, held by module pin 5, so the name is that pin's with the pad
        // in parentheses.
        EXPECT_EQ(module.data->portPinDisplayName(1, 0), QStringLiteral("ADC_IN (pad: P1.0)"));

        // A chip package name is no module, and the reverse.
        for (const auto &[isModule, name] : {std::pair{false, "SOM40"}, std::pair{false, "VM0S32-SOM"},
                                             std::pair{true, "QFN32"}}) {
            // Chip and module packages are separate name spaces. A name absent from the asked
            // space gives named false with a success error and null data, which is not a failure.
            const auto none = view->getPackage(isModule, QString::fromUtf8(name));
            EXPECT_FALSE(none.named) << name;
            EXPECT_TRUE(none.error.isSuccess());
            EXPECT_EQ(none.data, nullptr);
        }
    }
}

TEST(PinsGetters, SampleStudioViewFilesAndDevice)
{
    // Built once and unvalidated: its pins feed getModulePackage and the device in both passes,
    // and the pointer stays valid while lodra lives.
    const auto lodra = createLodraView(samplePart(), nullptr, false, {sampleLibrary()});
    ASSERT_NE(lodra, nullptr);
    const KvHwPins *pins = lodra->getPins().data;
    ASSERT_NE(pins, nullptr);
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate ? "validated" : "not validated");
        // The MPC locations as the very first request: view.xml is read for it.
        const auto view = createStudioView(samplePart(), nullptr, sampleLibrary(), validate);
        ASSERT_NE(view, nullptr);
        const KvDataFileResult<KvHwMpcLocations> mpc = view->getMpcLocations();
        ASSERT_TRUE(mpc.named);
        ASSERT_NE(mpc.data, nullptr) << mpc.error.message().toStdString();
        EXPECT_EQ(kvtest::recordText(*mpc.data), QStringLiteral("mpc FLASH_MPC memory[0].mpc[0]\nmpc SRAM_MPC memory[0].mpc[1]"));

        const KvDataFileResult<KvHwConnections> connections = view->getConnections();
        ASSERT_TRUE(connections.named);
        ASSERT_NE(connections.data, nullptr) << connections.error.message().toStdString();
        EXPECT_EQ(kvtest::recordText(*connections.data).toStdString(),
                  "connection uart[0].rx_trigger[0] dma[0].tr_in[3]\n"
                  "connection timer[0].capture[0] trigger[0].in_0[0]\nconnection timer[0].capture[1] trigger[0].in_1[0]");

        // The chip pins record is passed so the module's inner package can be resolved; the repeat
        // call returns the same pointer.
        const KvDataFileResult<KvPinPackage> module = view->getModulePackage(QStringLiteral("VM0S32-SOM"), *pins);
        ASSERT_TRUE(module.named);
        ASSERT_NE(module.data, nullptr) << module.error.message().toStdString();
        EXPECT_EQ(pinsText(*module.data).toStdString(), kSampleModulePins);
        EXPECT_EQ(view->getModulePackage(QStringLiteral("VM0S32-SOM"), *pins).data, module.data);

        // The device takes its MPC locations from the studio view given here.
        const KvDcDevice device(QStringLiteral("VM0S32-QFN32"), QDir(samplePart()), view.get(), lodra.get());
        const auto &locations = device.getMpcLocations();
        ASSERT_TRUE(locations.hasValue()) << locations.error().message().toStdString();
        // A successful result still carries an error object, whose message is "Success!".
        EXPECT_EQ(locations.error().message(), QStringLiteral("Success!"));
        EXPECT_EQ(locations.value().getLocation(QStringLiteral("SRAM_MPC"))->locationText(),
                  QStringLiteral("memory[0].mpc[1]"));
        // Same address on a second call: the device keeps its result rather than rebuilding it.
        EXPECT_EQ(&device.getMpcLocations(), &locations);
    }
}

/// A library with a part whose studio and lodra views the test writes.
class WrittenViews : public testing::Test
{
protected:
    // Fixture folder giving the library root, the part folder, the studio view folder and view()
    // to create a studio view.
    kvdevicedbtest::StudioViewFolder library;

    QString studioFile(const QString &name) const { return library.viewFolder() + QLatin1Char('/') + name; }
    QString lodraFile(const QString &name) const
    {
        return library.partFolder() + QStringLiteral("/lodra/") + name;
    }
    // Overwrites the part's lodra view.xml with body wrapped under the kvlodraview_v1 tag, then
    // creates an unvalidated view that searches the fixture's library root.
    std::unique_ptr<KvLodraView> lodraView(const QByteArray &body) const
    {
        kvtest::writeFile(lodraFile(QStringLiteral("view.xml")),
                          kvdevicedbtest::viewXml(body, "kvlodraview_v1"));
        return createLodraView(library.partFolder(), nullptr, false, {library.root()});
    }
    // A module package "M" with one external pin E at position 1 mapped to inner pin 1.
    // innerPackage decides which chip package in the pins record it resolves against.
    static QByteArray modulePackageXml(const char *innerPackage)
    {
        return "<ModulePackage name=\"M\" innerPackage=\"" + QByteArray(innerPackage)
            + "\" layout=\"GRID\" x=\"1\" y=\"1\" xml_version=\"2\"><ExternalPin name=\"E\" position=\"1\">"
              "<InnerPin position=\"1\"/></ExternalPin></ModulePackage>";
    }
    // One chip package holding a single pin at position 1 named P with pad A. With
    // modulePackageXml, module pin E picks up pad A, which gives "1 E A".
    static std::shared_ptr<KvHwPins> pinsWith(const char *package)
    {
        auto pins = std::make_shared<KvHwPins>();
        KvHwPinPackage record;
        record.name = QString::fromUtf8(package);
        record.pins.emplace_back(QStringLiteral("1"), QStringLiteral("P"), std::vector<QString>{QStringLiteral("A")});
        pins->packages.emplace(record.name, record);
        return pins;
    }
};

// A view that names no studio files reports none as named, and this absence is kept: a file
// written after the first lookup is not picked up.
TEST_F(WrittenViews, StudioFilesAbsentAreNotLookedForAgain)
{
    const auto view = library.view(kvdevicedbtest::viewXml("<Parameters/>"));
    ASSERT_NE(view, nullptr);
    const auto connections = view->getConnections();
    EXPECT_FALSE(connections.named);
    EXPECT_EQ(connections.error.message(), QStringLiteral("Success!"));
    EXPECT_EQ(connections.data, nullptr);
    kvtest::writeFile(studioFile(QStringLiteral("connections.kvdata")), "<Connections/>");
    EXPECT_FALSE(view->getConnections().named);

    EXPECT_FALSE(view->getMpcLocations().named);
    const auto none = view->getModulePackage(QStringLiteral("M"), KvHwPins());
    EXPECT_FALSE(none.named);
    EXPECT_TRUE(none.error.isSuccess());

    // No studio view names MPC locations: the device keeps its starting error.
    const KvDcDevice device(QStringLiteral("part"), QDir(library.partFolder()), view.get(), nullptr);
    // The device starts with this message and keeps it when the view has no MPC file.
    EXPECT_EQ(device.getMpcLocations().error().message(), QStringLiteral("No MPC location file for part."));
    EXPECT_FALSE(device.getMpcLocations().hasValue());
}

TEST_F(WrittenViews, StudioFailuresAreKept)
{
    // The namespace is refused as an unsupported version at column 28.
    kvtest::writeFile(studioFile(QStringLiteral("connections.kvdata")), "<Connections xmlns=\"urn:x\"/>");
    // A truncated root element, which gives "Premature end of document".
    kvtest::writeFile(studioFile(QStringLiteral("m.xml")), "<ModulePackage");
    // missing.xml is never written, so the MPC lookup fails on opening it.
    const auto view = library.view(kvdevicedbtest::viewXml(
        "<Files><Module name=\"M\" path=\"m.xml\"/></Files><MpcLocations location=\"missing.xml\"/>"));
    ASSERT_NE(view, nullptr);

    const auto connections = view->getConnections();
    EXPECT_TRUE(connections.named);
    EXPECT_EQ(connections.error.message(), studioFile(QStringLiteral("connections.kvdata")) + "(1,28): Unsupported version urn:x");
    EXPECT_EQ(connections.data, nullptr);

    const auto mpc = view->getMpcLocations();
    EXPECT_TRUE(mpc.named);
    // Only the path prefix is checked, not the rest of the message.
    EXPECT_TRUE(mpc.error.message().startsWith(studioFile(QStringLiteral("missing.xml")) + QStringLiteral(": ")))
        << mpc.error.message().toStdString();
    // The first studio view that names the file decides, failure included.
    const KvDcDevice device(QStringLiteral("part"), QDir(library.partFolder()), view.get(), nullptr);
    // The device passes on the view's failure message unchanged.
    EXPECT_EQ(device.getMpcLocations().error().message(), mpc.error.message());

    const auto pins = pinsWith("QFN");
    const auto broken = view->getModulePackage(QStringLiteral("M"), *pins);
    EXPECT_TRUE(broken.named);
    EXPECT_EQ(broken.error.message(), studioFile(QStringLiteral("m.xml")) + QStringLiteral("(1,14): Premature end of document."));
    EXPECT_EQ(broken.data, nullptr);
    // Kept: the mended file is not read again.
    kvtest::writeFile(studioFile(QStringLiteral("m.xml")), modulePackageXml("QFN"));
    // Both files are now valid, yet the lookups below still return the first failures.
    kvtest::writeFile(studioFile(QStringLiteral("connections.kvdata")), "<Connections/>");
    EXPECT_EQ(view->getModulePackage(QStringLiteral("M"), *pins).error.message(), broken.error.message());
    EXPECT_EQ(view->getConnections().error.message(), connections.error.message());
}

TEST_F(WrittenViews, ModuleWhoseInnerPackageIsMissingIsTriedAgainFromTheKeptFile)
{
    kvtest::writeFile(studioFile(QStringLiteral("m.xml")), modulePackageXml("QFN"));
    const auto view = library.view(kvdevicedbtest::viewXml("<Files><Module name=\"M\" path=\"m.xml\"/></Files>"));
    ASSERT_NE(view, nullptr);
    // BGA is not the module's inner package QFN.
    const auto otherPins = pinsWith("BGA");
    for (int i = 0; i < 3; ++i) {
        // Each call reports the module as not named, with success, while the inner package is
        // absent.
        const auto missing = view->getModulePackage(QStringLiteral("M"), *otherPins);
        EXPECT_FALSE(missing.named);
        EXPECT_TRUE(missing.error.isSuccess());
        EXPECT_EQ(missing.data, nullptr);
    }
    // The file was read once and is kept: removing it does not matter now.
    ASSERT_TRUE(QFile::remove(studioFile(QStringLiteral("m.xml"))));
    const auto pins = pinsWith("QFN");
    // Resolved from the kept file content, even though the file is gone.
    const auto found = view->getModulePackage(QStringLiteral("M"), *pins);
    ASSERT_TRUE(found.named);
    ASSERT_NE(found.data, nullptr) << found.error.message().toStdString();
    EXPECT_EQ(pinsText(*found.data), QStringLiteral("1 E A"));
}

TEST_F(WrittenViews, LodraPackagesFollowThePinsData)
{
    // A root element the module package reader does not recognise, which fails at column 8.
    kvtest::writeFile(lodraFile(QStringLiteral("broken.xml")), "<Other/>");
    // The inner package "Elsewhere" is absent here, since no pins are loaded.
    kvtest::writeFile(lodraFile(QStringLiteral("m.xml")), modulePackageXml("Elsewhere"));
    {
        // No Pins element: chip packages are never found; a module package file still loads.
        const auto view = lodraView("<Module name=\"Broken\" file=\"broken.xml\"/><Module name=\"M\" file=\"m.xml\"/>");
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->getPins().named);
        EXPECT_FALSE(view->getPackage(false, QStringLiteral("QFN")).named);
        // Named because the view lists it; the parse failure is reported with its position.
        const auto broken = view->getPackage(true, QStringLiteral("Broken"));
        EXPECT_TRUE(broken.named);
        EXPECT_EQ(broken.error.message(), lodraFile(QStringLiteral("broken.xml")) + QStringLiteral("(1,8): Unrecognized element Other"));
        EXPECT_EQ(broken.data, nullptr);
        // M loads but is reported as not named, since no pins data holds its inner package.
        EXPECT_FALSE(view->getPackage(true, QStringLiteral("M")).named);
    }
    {
        // Pins that fail to load give no package either.
        kvtest::writeFile(lodraFile(QStringLiteral("pins.kvdata")), "<Pins xml_version=\"9\"/>");
        const auto view = lodraView("<Pins file=\"pins\"/>");
        ASSERT_NE(view, nullptr);
        // getPins fails, and getPackage then reports no chip package as named.
        EXPECT_TRUE(view->getPins().error.isError());
        EXPECT_FALSE(view->getPackage(false, QStringLiteral("QFN")).named);
    }
}

} // namespace
