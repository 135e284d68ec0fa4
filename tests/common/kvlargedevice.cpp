/*
 * Writes one large synthetic device: a family folder "LG0" and a part folder "LG0-LARGE" below
 * "devices". Each is marked by an info.xml and holds a studio view.xml built by studioView. The
 * family gets the second view format and the part the first. Both views grow with
 * options.peripherals, which sets their parameters, capabilities and profiles, and with
 * options.pins, which sets their features. writeBytes is shared with the other generators; it
 * creates folders and throws when a file cannot be fully written.
 */
#include "tests/common/kvlargedevice.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kvtest {

namespace {

// peripheralName cycles through these eight kinds, and the profile Includes index them with i % 8,
// which matches this array's length.
const char *const kPeripheralKinds[] = {"uart", "spi", "i2c", "timer", "sar", "dma", "crc", "can"};

QByteArray infoXml(bool part)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info>\n  <part>") + (part ? "true" : "false")
        + "</part>\n</info>\n";
}

QByteArray number(int value)
{
    return QByteArray::number(value);
}

// The kind cycles with the index and the bracket counts completed cycles: index 10 gives 10 % 8 =
// 2 and 10 / 8 = 1, so "i2c[1]".
QByteArray peripheralName(int index)
{
    const int kinds = int(std::size(kPeripheralKinds));
    return QByteArray(kPeripheralKinds[index % kinds]) + '[' + number(index / kinds) + ']';
}

/// A studio view in the first (1) or second (2) version of the format.
QByteArray studioView(int version, const LargeDeviceOptions &options)
{
    const bool first = version == 1;
    QByteArray xml;
    // Reserves 1 MiB up front to limit reallocations while the many small pieces are appended.
    xml.reserve(1 << 20);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<View xmlns=\"";
    xml += velden::config_toolkit::deviceDbSchemaNamespace(first ? QLatin1String("kvstudioview_v1")
                                                                 : QLatin1String("kvstudioview_v2"))
               .toUtf8();
    xml += "\">\n  <Parameters>\n";
    xml += "    <Param name=\"PartAvailability\" value=\"Active\"/>\n";
    for (int i = 0; i < options.peripherals; ++i) {
        const QByteArray name = peripheralName(i);
        // Base addresses step by 0x1000 from 0x40000000 and are written in lowercase hex, so i = 3
        // gives "0x40003000"; IRQ numbers start at 16.
        xml += "    <Param name=\"" + name + ".base\" value=\"0x" + QByteArray::number(0x40000000 + i * 0x1000, 16)
            + "\"/>\n";
        xml += "    <Param name=\"" + name + ".irq\" value=\"" + number(16 + i) + "\"/>\n";
    }
    xml += "  </Parameters>\n  <DeviceCapabilities>\n";
    for (int i = 0; i < options.peripherals; ++i)
        xml += "    <DevCap name=\"CAP_" + number(i) + "\" types=\"mcu, peripheral\"/>\n";
    xml += "  </DeviceCapabilities>\n  <DeviceFeatures>\n";
    for (int pin = 0; pin < options.pins; ++pin) {
        // Pins are grouped eight to a port: pin 19 gives "PIN_P2_3_PRESENT" with the type "port2".
        xml += "    <Feature name=\"PIN_P" + number(pin / 8) + "_" + number(pin % 8) + "_PRESENT\" types=\"mcu, pins, port"
            + number(pin / 8) + "\"/>\n";
    }
    xml += "  </DeviceFeatures>\n  <DeviceCategory>mcu</DeviceCategory>\n";
    xml += "  <Files>\n";
    // Only the first version lists the Clocks file entry.
    if (first)
        xml += "    <Clocks visPath=\"clocks.vis\" semPath=\"clocks.sem\" ipPath=\"clocks.ip\"/>\n";
    xml += "    <Diagram id=\"analog\" visPath=\"analog.vis\" semPath=\"analog.sem\" ipPath=\"analog.ip\"/>\n";
    xml += "    <Svd path=\"device.svd\"/>\n  </Files>\n";
    xml += "  <PadTypes>\n    <PadType value=\"VDD\" category=\"POWER\"/>\n"
           "    <PadType value=\"XRES\" category=\"DEDICATED\"/>\n    <PadType value=\"GPIO\" category=\"GPIO\"/>\n"
           "  </PadTypes>\n";
    xml += "  <PinResourceType value=\"pin$d\"/>\n  <PortResourceType value=\"port$d\"/>\n";
    xml += "  <Profiles>\n";
    for (int i = 0; i < options.peripherals; ++i) {
        const QByteArray name = peripheralName(i);
        // In the first version, odd-indexed peripherals use the "Profile2" element; the second
        // version uses "Profile" for all of them.
        const QByteArray element = first && i % 2 ? "Profile2" : "Profile";
        // The brackets are escaped so the name matches literally in the resources pattern:
        // "uart[0]" becomes "uart\[0\]", optionally followed by a dotted suffix.
        const QByteArray pattern = QByteArray(name).replace("[", "\\[").replace("]", "\\]");
        xml += "    <" + element + " displayName=\"" + name + "\" fileName=\"p" + number(i)
            + "\" description=\"Peripheral " + number(i) + "\" evalPriority=\"" + number(i) + "\" displayPriority=\""
            + number(i % 10) + "\" resources=\"" + pattern + "(\\..*)?\" diagramType=\"overview\">\n";
        const QByteArray includes = "      <Includes><Include value=\"" + QByteArray(kPeripheralKinds[i % 8])
            + "\" public=\"true\"/></Includes>\n";
        const QByteArray diagrams = "      <Diagrams><Diagram type=\"detail\" resources=\"" + pattern
            + "\\.detail\"/></Diagrams>\n";
        // The versions differ in child order: the first puts Diagrams before Includes, and the
        // second puts Includes first.
        xml += first ? diagrams + includes : includes + diagrams;
        xml += "    </" + element + ">\n";
    }
    xml += "  </Profiles>\n";
    xml += "  <types><type name=\"mcu\"/></types>\n  <provides><provide key=\"large\"/></provides>\n";
    xml += "  <requires><require key=\"pdl\"/><one-of><require key=\"gcc\"/><require key=\"armclang\"/></one-of>"
           "</requires>\n";
    xml += "</View>\n";
    return xml;
}

} // namespace

LargeDevice writeLargeDevice(const QString &folder, const LargeDeviceOptions &options)
{
    LargeDevice device;
    // The folder is made absolute, so every path returned is absolute.
    device.libraryFolder = QDir(folder).absoluteFilePath(QStringLiteral("devices"));
    device.familyFolder = device.libraryFolder + QStringLiteral("/LG0");
    device.partFolder = device.familyFolder + QStringLiteral("/LG0-LARGE");
    writeBytes(device.familyFolder + QStringLiteral("/info.xml"), infoXml(false));
    writeBytes(device.partFolder + QStringLiteral("/info.xml"), infoXml(true));
    const QString familyView = device.familyFolder + QStringLiteral("/studio/view.xml");
    const QString partView = device.partFolder + QStringLiteral("/studio/view.xml");
    // The family gets version 2 and the part version 1, in the same order as studioViews.
    writeBytes(familyView, studioView(2, options));
    writeBytes(partView, studioView(1, options));
    device.studioViews = QStringList{familyView, partView};
    return device;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // The mkpath result is not checked; a folder that could not be made shows up as a failed open
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write fails the same way as a failed open, so a partial file never passes silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace kvtest
