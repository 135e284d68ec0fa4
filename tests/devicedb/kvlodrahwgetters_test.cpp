// The lodra view's getters of the hardware data files, on the sample device and
// on views written by the test.

#include "tests/common/kvlargehwfiles.h"
#include "tests/common/kvlargelodraview.h"
#include "tests/common/kvlodrahwtext.h"
#include "tests/devicedb/devicedbtestfiles.h"

#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/kvpinpackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

// Root of the sample library among the test fixtures.
QString sampleLibrary()
{
    return kvtest::fixturesDir() + QStringLiteral("/sample-library");
}

// Opens the view of devices/VM0S32/VM0S32-QFN32, with the sample library as the only library root.
// validate decides whether the data files are checked against their schemas.
std::unique_ptr<KvLodraView> sampleView(bool validate)
{
    return createLodraView(sampleLibrary() + QStringLiteral("/devices/VM0S32/VM0S32-QFN32"), nullptr, validate,
                           {sampleLibrary()});
}

// Requires the lookup to be named and free of errors. Returns the record's text, or '<null>', so a
// missing record shows up in the compared text instead of being dereferenced.
template <typename T>
QString lookupText(const KvLodraLookup<T> &lookup)
{
    EXPECT_TRUE(lookup.named);
    EXPECT_TRUE(lookup.error.isSuccess()) << lookup.error.message().toStdString();
    return lookup.data ? kvtest::recordText(*lookup.data) : QStringLiteral("<null>");
}

// Both validation modes must give the same texts for each hardware file of the sample device.
TEST(LodraHwGetters, SampleDeviceFilesMatchItsModel)
{
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate ? "validated" : "not validated");
        const auto view = sampleView(validate);
        ASSERT_NE(view, nullptr);
        // The high-frequency clock feeds the dividers of the UART, SPI, timer and ADC.
        EXPECT_EQ(lookupText(view->getClocks()).toStdString(),
                  "root sysclk[0].clk_hf[0] -> peri[0].clk_hf[0] cpuss[0].clk_hf[0]\n"
                  "peri 0 group 0 dividers 8/0/2 16/5/1\n"
                  "peri 0 group 0 output 0 uart[0].clock[0]\nperi 0 group 0 output 1 spi[0].clock[0]\n"
                  "peri 0 group 0 output 2 timer[0].clock[0]\nperi 0 group 0 output 3 sar[0].clock[0]");
        EXPECT_EQ(lookupText(view->getInterrupts()).toStdString(),
                  "0 ioss[0].interrupt_gpio[0] deep\n5 uart[0].interrupt[0]\n6 spi[0].interrupt[0]\n"
                  "9 timer[0].interrupt[0]#0\n12 sar[0].interrupt[0]");
        // The route amux[0]: P1.0 over amuxbus_a to sar[0].vplus through its two switches.
        EXPECT_EQ(lookupText(view->getAmuxBus()).toStdString(),
                  "segment amuxbus_a bus 97 define AMUXBUS_A\n  pad 8 P1.0\n  pad 9 P1.1\n"
                  "  connection sar0_vplus sar[0].vplus[0]\nsegment amuxbus_b bus 98 define AMUXBUS_B\n  pad 9 P1.1\n"
                  "switch 0 HSIOM_AMUX_SPLIT_CTL0 sw_p10_amuxa/0x1 /0x0 sw_amuxa_sar0/0x10 /0x0");
        // Triggers are checked by counts and one target block rather than by text.
        const auto triggers = view->getTriggers();
        ASSERT_NE(triggers.data, nullptr) << triggers.error.message().toStdString();
        ASSERT_EQ(triggers.data->groups.size(), 1u);
        EXPECT_EQ(triggers.data->groups[0].inputs.size(), 3u);
        EXPECT_EQ(triggers.data->groups[0].outputs.size(), 2u);
        // outputs[0][0] is the first target of the first output of the only group.
        EXPECT_EQ(triggers.data->groups[0].outputs[0][0].block, QStringLiteral("sar"));
        EXPECT_EQ(lookupText(view->getPldArray()).toStdString(),
                  "dsi 0 (0)\n  0/0 ioss[0].port_1[0]\n  1/0 uart[0].rx[0]\n  1/1 spi[0].miso[0]\n"
                  "  3/0 ioss[0].port_1_oe[0]\ndsi 1 (1)\n  2/2 timer[0].capture[0]#1");
        EXPECT_EQ(lookupText(view->getIpBlocks()).toStdString(),
                  "sar[0] (sar) v1 CHANNELS=8 RESOLUTION=12\nspi[0] (spi) v1 SELECT_LINES=4\n"
                  "timer[0] (timer) v1 COUNTER_WIDTH=16\nuart[0] (uart) v2 FIFO_DEPTH=16 FLOW_CONTROL=1");
    }
}

/// A library with one part whose lodra view the test writes.
class LodraPart
{
public:
    // Creates part/lodra inside the temporary directory; the data files and view.xml are written
    // there.
    LodraPart() { QDir().mkpath(viewFolder()); }
    QString viewFolder() const { return m_dir.path() + QStringLiteral("/part/lodra"); }
    QString file(const QString &name) const { return viewFolder() + QLatin1Char('/') + name; }
    void write(const QString &name, const QByteArray &bytes) const { kvtest::writeFile(file(name), bytes); }
    // Rewrites view.xml with the given elements inside a View root in the kvlodraview_v1
    // namespace. Opens a new unvalidated view over part, with the temporary directory as the
    // library root.
    std::unique_ptr<KvLodraView> view(const QByteArray &elements) const
    {
        write(QStringLiteral("view.xml"), "<View xmlns=\"" + deviceDbSchemaNamespace(QStringLiteral("kvlodraview_v1")).toUtf8()
                                              + "\">" + elements + "</View>");
        return createLodraView(m_dir.path() + QStringLiteral("/part"), nullptr, false, {m_dir.path()});
    }

private:
    // QTemporaryDir removes the directory and its contents when the part is destroyed, so each
    // test starts from an empty library.
    QTemporaryDir m_dir;
};

// One interrupt, at version 1.
const QByteArray kInterrupts = R"(<InterruptLayout xml_version="1">
  <Interrupt number="1" block="uart" inst="0" signal="irq" wire="0" deep_sleep="false"/>
</InterruptLayout>)";

// One uart block at version 2, with one parameter N=1 for instance 0.
const QByteArray kIpBlocks = R"(<IpBlocks xml_version="1"><IpBlock type="uart" version="2"/>
  <IpParameters><IpParameter block="uart" inst="0"><Parameter name="N" value="1"/></IpParameter></IpParameters>
</IpBlocks>)";

// The view names an interrupts file and a clocks file. The first load of each is kept, success or
// failure, and later changes to the files are not read.
TEST(LodraHwGetters, LoadOnceAndKeepAFailure)
{
    LodraPart part;
    part.write(QStringLiteral("irq.kvdata"), kInterrupts);
    part.write(QStringLiteral("clk.kvdata"), "<ClockLayout xml_version=\"9\"/>");
    const auto view = part.view(R"(<Interrupts file="irq"/><Clocks file="clk"/>)");

    const auto interrupts = view->getInterrupts();
    ASSERT_NE(interrupts.data, nullptr);
    // The record stays cached after its file is gone, so the same pointer comes back.
    QFile::remove(part.file(QStringLiteral("irq.kvdata")));
    EXPECT_EQ(view->getInterrupts().data, interrupts.data);

    const auto clocks = view->getClocks();
    EXPECT_TRUE(clocks.named);
    EXPECT_EQ(clocks.data, nullptr);
    // Version 9 is refused at (1,30), the column of the '>' that ends the 30-character root tag.
    EXPECT_EQ(clocks.error.message(), part.file(QStringLiteral("clk.kvdata")) + QStringLiteral("(1,30): Unsupported version 9"));
    // A file that is now valid does not replace the kept failure.
    part.write(QStringLiteral("clk.kvdata"), "<ClockLayout xml_version=\"1\"/>");
    EXPECT_EQ(view->getClocks().error.message(), clocks.error.message());
    EXPECT_EQ(view->getClocks().data, nullptr);

    // Not named: nothing is opened and nothing fails.
    for (const bool named : {view->getAmuxBus().named, view->getTriggers().named, view->getPldArray().named,
                             view->getIpBlocks().named})
        EXPECT_FALSE(named);
    EXPECT_TRUE(view->getTriggers().error.isSuccess());
    EXPECT_EQ(view->loadIpBlocks(), nullptr);
}

// loadIpBlocks reads the file on each call and returns a new record. Changing one record must
// leave the other record and the cached one as they were read.
TEST(LodraHwGetters, LoadIpBlocksGivesAnIndependentRecordEachTime)
{
    LodraPart part;
    part.write(QStringLiteral("ips.kvdata"), kIpBlocks);
    const auto view = part.view(R"(<IPs file="ips"/>)");
    const std::shared_ptr<KvHwIpBlocks> first = view->loadIpBlocks();
    const std::shared_ptr<KvHwIpBlocks> second = view->loadIpBlocks();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Adds an entry under uart at 5 in first only. The later texts still show just uart[0], which
    // proves nothing else shares that change.
    first->blocks[QStringLiteral("uart")][5].type = QStringLiteral("uart");
    const auto cached = view->getIpBlocks();
    ASSERT_NE(cached.data, nullptr);
    EXPECT_NE(cached.data, first.get());
    EXPECT_EQ(kvtest::recordText(*cached.data), QStringLiteral("uart[0] (uart) v2 N=1"));
    EXPECT_EQ(kvtest::recordText(*second), QStringLiteral("uart[0] (uart) v2 N=1"));

    // A file that fails gives null, the error is not passed on.
    part.write(QStringLiteral("ips.kvdata"), "<IpBlocks xml_version=\"1\"><IpBlock type=\"a\"/><IpBlock type=\"a\"/></IpBlocks>");
    EXPECT_EQ(view->loadIpBlocks(), nullptr);
    EXPECT_NE(view->getIpBlocks().data, nullptr);
}

} // namespace

namespace {

// Writes a large generated lodra view and its hardware files, then opens them with validation.
// Each record must hold the counts the options asked for, showing that the files pass their
// schemas and are read to the end.
TEST(LodraHwGetters, GeneratedLargeFilesAreValidAndReadWhole)
{
    QTemporaryDir dir;
    const QString part = dir.path() + QStringLiteral("/devices/part");
    const kvtest::LargeLodraView lodra = kvtest::writeLargeLodraView(part, {2, 1, 1, 3});
    const kvtest::LargeHwFilesOptions options{3, 2, 7, 2, 5, 4, 3, 11};
    kvtest::writeLargeHwFiles(lodra.viewFolder, options);

    // Validation is on, so any schema fault in the generated files makes the lookups below fail.
    const auto view = createLodraView(part, nullptr, true, {dir.path()});
    ASSERT_NE(view, nullptr);
    const auto clocks = view->getClocks();
    ASSERT_NE(clocks.data, nullptr) << clocks.error.message().toStdString();
    EXPECT_EQ(int(clocks.data->roots.size()), options.rootClocks);
    EXPECT_EQ(clocks.data->outputs.size(), 4u);
    EXPECT_EQ(int(clocks.data->outputs.at(3).size()), options.clockGroups);
    const auto interrupts = view->getInterrupts();
    ASSERT_NE(interrupts.data, nullptr) << interrupts.error.message().toStdString();
    EXPECT_EQ(int(interrupts.data->interrupts.size()), options.interrupts);
    const auto amux = view->getAmuxBus();
    ASSERT_NE(amux.data, nullptr) << amux.error.message().toStdString();
    EXPECT_EQ(int(amux.data->segments.size()), options.amuxSegments);
    EXPECT_EQ(amux.data->segments.back().pads.size(), 8u);
    const auto triggers = view->getTriggers();
    ASSERT_NE(triggers.data, nullptr) << triggers.error.message().toStdString();
    EXPECT_EQ(int(triggers.data->groups.size()), options.triggerGroups);
    // The groups of the first Peri, then those of the second.
    EXPECT_EQ(triggers.data->groups.front().periInst, 0);
    EXPECT_EQ(triggers.data->groups.back().periInst, 1);
    const auto dsis = view->getPldArray();
    ASSERT_NE(dsis.data, nullptr) << dsis.error.message().toStdString();
    EXPECT_EQ(int(dsis.data->dsis.size()), options.dsis);
    const auto ips = view->getIpBlocks();
    ASSERT_NE(ips.data, nullptr) << ips.error.message().toStdString();
    EXPECT_EQ(int(ips.data->blocks.size()), options.ipBlockTypes);
    EXPECT_EQ(ips.data->blocks.at(QStringLiteral("ip_2")).at(9).version, 3);
    const auto pins = view->getPins();
    ASSERT_NE(pins.data, nullptr) << pins.error.message().toStdString();
    EXPECT_EQ(int(pins.data->pads.size()), options.pins);
    // The package lookup must list as many pins as the pins file has pads.
    const auto package = view->getPackage(false, QStringLiteral("BGA11"));
    ASSERT_NE(package.data, nullptr);
    EXPECT_EQ(int(package.data->pins().size()), options.pins);
    EXPECT_EQ(package.data->pins().at(9).name, QStringLiteral("P1[1]"));
    // Pin 6 also carries pad 7 (P0.6): its pads are shown.
    EXPECT_EQ(package.data->portPinDisplayName(0, 6), QStringLiteral("P0[5]/P0[6] (pad: P0.6)"));
}

} // namespace
