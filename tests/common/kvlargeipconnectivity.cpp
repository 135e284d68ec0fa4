/*
 * Generates a folder of IP connectivity files. largeIpConnectivityDocument builds one ArchIP
 * document for an index from the options. It keeps a running tally of elements and reports it
 * through the optional pointer. writeLargeIpConnectivity writes options.files such documents,
 * storing some packed through packDataFile as .kvdata and the rest as plain .xml, and sums their
 * tallies. Its local writeBytes creates folders and throws on a failed or short write.
 */
#include "tests/common/kvlargeipconnectivity.h"

#include "tests/shared/gzip_testutils.h"
#include "toolkit/core/kvdevicedbschemas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kvtest {

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

QByteArray largeIpConnectivityDocument(int index, const LargeIpConnectivityOptions &options, int *elements)
{
    const QByteArray ns =
        velden::config_toolkit::deviceDbSchemaNamespace(QStringLiteral("kvipconnectivity_v5")).toUtf8();
    const QByteArray n = QByteArray::number(index);
    // The tally starts at 1 for the ArchIP root, and each block below adds its own share, so any
    // change to the markup needs a matching change to the count.
    int count = 1;
    QByteArray xml;
    xml.reserve(1 << 18);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ArchIP xmlns=\"" + ns + "\" type=\"ip_" + n
        + "\" display_name=\"IP " + n + "\" display_path=\"Generated/IP " + n + "\" sas_name=\"ip_" + n
        + "\" sas_version=\"" + QByteArray::number(1 + index % 5) + "\" requiredState=\"NONE\">\n";
    xml += "  <Variable name=\"lanes\" value=\"" + QByteArray::number(options.inputsPerMux) + "\" exportToLookup=\"true\"/>\n";
    xml += "  <Register name=\"ROUTE_" + n + "\" mask=\"0x1\" type=\"ROUTE_ENABLE\"/>\n";
    xml += "  <DependentBlock type=\"clock\"/>\n";
    // These three are the Variable, Register and DependentBlock just written.
    count += 3;
    for (int p = 0; p < options.portsPerFile; ++p) {
        const QByteArray pn = QByteArray::number(p);
        xml += "  <Port name=\"port_" + pn + "\" display_name=\"Port " + pn + "\" type=\""
            + (p % 3 ? "ANALOG" : "DIGITAL") + "\" direction=\"" + (p % 2 ? "OUTPUT" : "INPUT")
            + "\" width=\"1\" routable=\"true\" cost=\"" + QByteArray::number(10 + p) + "\"/>\n";
        ++count;
    }
    for (int m = 0; m < options.muxesPerFile; ++m) {
        // The width is an expression that refers to the lanes Variable above rather than a literal
        // number.
        xml += "  <Wire name=\"bus_" + QByteArray::number(m) + "\" width=\"`${lanes}`\" cost=\"2\"/>\n";
        ++count;
    }
    for (int m = 0; m < options.muxesPerFile; ++m) {
        const QByteArray mn = QByteArray::number(m);
        xml += "  <Mux name=\"mux_" + mn + "\" count=\"1\" capacity=\"4\" type=\"ANALOG\" cost=\"30\">\n";
        for (int i = 0; i < options.inputsPerMux; ++i) {
            xml += "    <Input name=\"in_" + QByteArray::number(i) + "\" wire=\"bus_" + mn + "\" value=\""
                + QByteArray::number(i) + "\"/>\n";
        }
        // The output wire names port m % portsPerFile, so mux 30 with 24 ports uses port_6; qMax
        // keeps a zero port count from causing a modulo by zero.
        xml += "    <Output name=\"out\" wire=\"port_" + QByteArray::number(m % qMax(1, options.portsPerFile))
            + "\" register=\"MUX_" + mn + "\" shift=\"0\" mask=\"0xff\">\n"
            + "      <Define name=\"MUX_" + mn + "_SEL\" value=\"1\" generateCode=\"true\" count=\"1\"/>\n    </Output>\n";
        xml += "  </Mux>\n";
        // This covers the Mux, its inputs, the Output and the Define, which comes to 99 per mux
        // with the default 96 inputs.
        count += 1 + options.inputsPerMux + 2;
    }
    xml += "  <Switch name=\"bypass\" type=\"ANALOG\" inputWire=\"bus_0\" outputWire=\"bus_1\" count=\"1\">\n"
           "    <Control type=\"FIRMWARE\" valid=\"true\" count=\"1\"><Role name=\"owner\" valid=\"true\"/></Control>\n"
           "    <Register name=\"BYPASS\" mask=\"0x2\" generateCode=\"true\"/>\n  </Switch>\n";
    xml += "  <Block type=\"core\" display_name=\"Core\" count=\"1\">\n"
           "    <Term name=\"t0\" wire=\"bus_0\" type=\"ANALOG\" direction=\"IN_OUT\"/>\n  </Block>\n";
    xml += "  <Include refName=\"ip_0\" refVer=\"1\" subBlock=\"true\" count=\"1\">\n"
           "    <Connection wire=\"bus_0\" ref_port=\"port_0\"/>\n  </Include>\n";
    count += 10;
    xml += "</ArchIP>\n";
    if (elements)
        *elements = count;
    return xml;
}

LargeIpConnectivity writeLargeIpConnectivity(const QString &folder, const LargeIpConnectivityOptions &options)
{
    LargeIpConnectivity result;
    result.folder = QDir(folder).filePath(QStringLiteral("ipconnectivity"));
    for (int i = 0; i < options.files; ++i) {
        int elements = 0;
        const QByteArray xml = largeIpConnectivityDocument(i, options, &elements);
        // With packedEvery = 4, indices 0, 4, 8 and so on are packed; 0 or a negative value packs
        // none.
        const bool packed = options.packedEvery > 0 && i % options.packedEvery == 0;
        // Indices ending in 9 go into "more/": index 19 gives "more/ip_019.xml", and packed index
        // 8 gives "ip_008.kvdata".
        const QString name = QStringLiteral("%1ip_%2.%3")
                                 .arg(i % 10 == 9 ? QStringLiteral("more/") : QString())
                                 .arg(i, 3, 10, QLatin1Char('0'))
                                 .arg(packed ? QStringLiteral("kvdata") : QStringLiteral("xml"));
        const QString path = QDir(result.folder).filePath(name);
        // writeBytes creates the "more" subfolder when it is first needed.
        writeBytes(path, packed ? packDataFile(xml) : xml);
        result.files.append(path);
        result.elements += elements;
    }
    return result;
}

} // namespace kvtest
