/*
 * Writes seven hardware data files for a large view into one folder: clocks, interrupts, analog
 * mux bus, triggers, DSI, IP blocks and pins. Each generator builds a whole plain XML document
 * from the options, using header for the root element and its namespace. Cross references are
 * written through end as block, inst, signal and wire attributes. write then stores each document
 * under its fixed file name. Every value is computed from loop indices and options alone, so equal
 * options give equal bytes, and file sizes grow with each count.
 */
#include "tests/common/kvlargehwfiles.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <stdexcept>

namespace kvtest {

namespace {

QByteArray n(int value)
{
    return QByteArray::number(value);
}

// The namespace is looked up by schema name, and xml_version is the schema name's last character,
// so "kvdataclocks_v3" gives xml_version="3"; this holds only for single-digit versions.
QByteArray header(const char *root, const char *schema, bool version = true)
{
    QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + " xmlns=\""
        + velden::config_toolkit::deviceDbSchemaNamespace(QLatin1String(schema)).toUtf8() + "\"";
    if (version)
        xml += QByteArray(" xml_version=\"") + schema[qstrlen(schema) - 1] + "\"";
    return xml + ">\n";
}

// For example, end("scb", 2, "io", 1) gives block="scb" inst="2" signal="io" wire="1" with no
// surrounding spaces, so callers add them.
QByteArray end(const char *block, int inst, const char *signal, int wire)
{
    return QByteArray("block=\"") + block + "\" inst=\"" + n(inst) + "\" signal=\"" + signal + "\" wire=\"" + n(wire) + "\"";
}

// Takes a folder and a file name, creates the folder and returns the full path; a failed open or
// short write throws std::runtime_error.
QString write(const QString &folder, const char *name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QLatin1String(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QByteArray clocksXml(const LargeHwFilesOptions &o)
{
    QByteArray xml = header("ClockLayout", "kvdataclocks_v3") + "  <Roots>\n";
    // Roots pair up on a signal: r = 5 gives clk_root_2 with wire 1. Each root connects to peri
    // instances 0 to 3, with the connection's wire set to r.
    for (int r = 0; r < o.rootClocks; ++r) {
        xml += "    <Root signal=\"clk_root_" + n(r / 2) + "\" wire=\"" + n(r % 2) + "\" LPStamaxFreq=\"8000000\">\n";
        for (int c = 0; c < 4; ++c)
            xml += "      <Connection " + end("peri", c, "clk_root", r) + "/>\n";
        xml += "    </Root>\n";
    }
    xml += "  </Roots>\n";
    // There are always four peripheral clock instances, each with clockGroups groups.
    for (int inst = 0; inst < 4; ++inst) {
        xml += "  <Peri inst=\"" + n(inst) + "\">\n";
        for (int g = 0; g < o.clockGroups; ++g) {
            xml += "    <Group number=\"" + n(g) + "\">\n      <Dividers>\n";
            // The 8-bit divider count cycles from 1 to 4 with the group, so group 6 has 3.
            xml += "        <Type int_size=\"8\" fract_size=\"0\" count=\"" + n(1 + g % 4) + "\"/>\n";
            xml += "        <Type int_size=\"16\" fract_size=\"5\" count=\"1\"/>\n      </Dividers>\n      <Outputs>\n";
            // Group g drives scb instances g*4 to g*4+3, so group 2 drives 8 to 11; odd outputs
            // also carry connectionIndex 1.
            for (int out = 0; out < 4; ++out)
                xml += "        <Connection number=\"" + n(out) + "\" " + end("scb", g * 4 + out, "clock", 0)
                    + (out % 2 ? " connectionIndex=\"1\"" : "") + "/>\n";
            xml += "      </Outputs>\n    </Group>\n";
        }
        xml += "  </Peri>\n";
    }
    return xml + "</ClockLayout>\n";
}

QByteArray interruptsXml(const LargeHwFilesOptions &o)
{
    QByteArray xml = header("InterruptLayout", "kvdatainterrupts_v1");
    // Interrupt i goes to scb i/4 on wire i%4, so interrupt 9 uses scb 2 and wire 1. Indices
    // divisible by 5, including 0, are deep_sleep true.
    for (int i = 0; i < o.interrupts; ++i)
        xml += "  <Interrupt number=\"" + n(i) + "\" " + end("scb", i / 4, "interrupt", i % 4) + " deep_sleep=\""
            + (i % 5 ? "false" : "true") + "\"/>\n";
    return xml + "</InterruptLayout>\n";
}

QByteArray amuxBusXml(const LargeHwFilesOptions &o)
{
    QByteArray xml = header("AmuxBus", "kvdataamuxbus_v1") + "  <Segments>\n";
    for (int s = 0; s < o.amuxSegments; ++s) {
        // The bus letter cycles a to z, so segment 27 gets "b". Pads are numbered s*8+p, so
        // segment 3 holds pads 24 to 31, named P3.0 to P3.7.
        xml += "    <Segment name=\"amuxbus_" + n(s) + "\" bus=\"" + char('a' + s % 26) + "\" define=\"AMUXBUS_" + n(s) + "\">\n";
        for (int p = 0; p < 8; ++p)
            xml += "      <Pad number=\"" + n(s * 8 + p) + "\" name=\"P" + n(s) + "." + n(p) + "\"/>\n";
        for (int c = 0; c < 4; ++c)
            xml += "      <Connection name=\"sar" + n(c) + "_vplus\" " + end("sar", c, "vplus", s) + "/>\n";
        xml += "    </Segment>\n";
    }
    xml += "  </Segments>\n  <Switches>\n";
    // There are four switches per segment, numbered straight through with no reference to a
    // segment.
    for (int s = 0; s < o.amuxSegments * 4; ++s)
        xml += "    <Switch number=\"" + n(s) + "\" register=\"HSIOM_AMUX_SPLIT_CTL" + n(s)
            + "\" leftA=\"sw_la\" leftAMask=\"0x1\" leftB=\"sw_lb\" leftBMask=\"0x2\" rightA=\"sw_ra\" rightAMask=\"0x10\""
              " rightB=\"sw_rb\" rightBMask=\"0x20\"/>\n";
    return xml + "  </Switches>\n</AmuxBus>\n";
}

QByteArray triggersXml(const LargeHwFilesOptions &o)
{
    static const char *const types[] = {"MUX", "ONE_TO_ONE", "OTHER"};
    static const char *const on[] = {"EDGE", "LEVEL", "BOTH"};
    // The trigger file has no xml_version attribute.
    QByteArray xml = header("TriggerLayout", "kvdatatriggers_v2", false);
    for (int peri = 0; peri < 2; ++peri) {
        xml += "  <Peri inst=\"" + n(peri) + "\">\n";
        // Groups alternate between the two instances: instance 0 takes the even groups and
        // instance 1 the odd ones, so each group appears exactly once. Its type cycles by g % 3.
        for (int g = peri; g < o.triggerGroups; g += 2) {
            xml += QByteArray("    <TriggerGroup type=\"") + types[g % 3] + "\" name=\"TR_GROUP" + n(g) + "\" number=\"" + n(g)
                + "\">\n      <Inputs>\n";
            // Sixteen inputs come from tcpwm instances 0 to 15 on wire g; trigger_on cycles EDGE,
            // LEVEL, BOTH by input.
            for (int i = 0; i < 16; ++i)
                xml += "        <Input number=\"" + n(i) + "\" define=\"TRIG_IN_" + n(g) + "_" + n(i) + "\" "
                    + end("tcpwm", i, "tr_overflow", g) + " trigger_on=\"" + on[i % 3] + "\"/>\n";
            xml += "      </Inputs>\n      <Outputs>\n";
            // Eight outputs each target dma instances 0 to 7 on wire g, with trigger_on cycling by
            // output.
            for (int out = 0; out < 8; ++out)
                xml += "        <Output number=\"" + n(out) + "\">\n          <Target define=\"TRIG_OUT_" + n(g) + "_" + n(out)
                    + "\" " + end("dma", out, "tr_in", g) + " trigger_on=\"" + on[out % 3] + "\"/>\n        </Output>\n";
            xml += "      </Outputs>\n    </TriggerGroup>\n";
        }
        xml += "  </Peri>\n";
    }
    return xml + "</TriggerLayout>\n";
}

QByteArray dsisXml(const LargeHwFilesOptions &o)
{
    static const char *const types[] = {"IN_P", "OUT_P", "OUT_T", "PORT_IF", "PORT_OE"};
    QByteArray xml = header("DSILayout", "kvdatadsis_v1");
    for (int d = 0; d < o.dsis; ++d) {
        xml += "  <DSI number=\"" + n(d) + "\">\n    <Connections>\n";
        // Each DSI has ten connections: the five types appear twice, and bit is c/2, so c = 7
        // gives OUT_T with bit 3.
        for (int c = 0; c < 10; ++c)
            xml += QByteArray("      <Connection type=\"") + types[c % 5] + "\" bit=\"" + n(c / 2) + "\" "
                + end("udb", d, "dsi_io", c) + "/>\n";
        xml += "    </Connections>\n  </DSI>\n";
    }
    return xml + "</DSILayout>\n";
}

QByteArray ipBlocksXml(const LargeHwFilesOptions &o)
{
    QByteArray xml = header("IpBlocks", "kvdataipblocks_v1");
    // The version cycles 1 to 3 with the type index.
    for (int t = 0; t < o.ipBlockTypes; ++t)
        xml += "  <IpBlock type=\"ip_" + n(t) + "\" version=\"" + n(1 + t % 3) + "\" archIpType=\"arch_" + n(t) + "\"/>\n";
    xml += "  <IpParameters>\n";
    for (int t = 0; t < o.ipBlockTypes; ++t) {
        // Each type has ten instances with four parameters valued inst*4+p, so instance 3 holds 12
        // to 15.
        for (int inst = 0; inst < 10; ++inst) {
            xml += "    <IpParameter block=\"ip_" + n(t) + "\" inst=\"" + n(inst) + "\">\n";
            for (int p = 0; p < 4; ++p)
                xml += "      <Parameter name=\"PARAM_" + n(p) + "\" value=\"" + n(inst * 4 + p) + "\"/>\n";
            xml += "    </IpParameter>\n";
        }
    }
    return xml + "  </IpParameters>\n</IpBlocks>\n";
}

// Pads with a port each, most with a fixed function or two, and one package whose
// pins carry them; every fifth pin also carries the next pad.
QByteArray pinsXml(const LargeHwFilesOptions &o)
{
    QByteArray xml = header("Pins", "kvdatapins_v2") + "  <Pads>\n";
    for (int i = 0; i < o.pins; ++i) {
        const QByteArray name = "P" + n(i / 8) + "." + n(i % 8);
        xml += "    <Pad number=\"" + n(i) + "\" name=\"" + name + "\" type=\"GPIO\" io_supply=\"VDDIO" + n(i % 4)
            + "\" die=\"main\" port=\"" + n(i / 8) + "\" port_pin=\"" + n(i % 8) + "\">\n";
        // Pad i has i % 3 fixed functions, with sel starting at 8; the define swaps the dot, so
        // pad P2.5 gives P2_5_F0. Each fixed function goes to scb i/16.
        for (int f = 0; f < i % 3; ++f)
            xml += "      <FixedFunction type=\"IOMUX\" sel=\"" + n(8 + f) + "\" define=\"" + QByteArray(name).replace('.', '_') + "_F"
                + n(f) + "\" " + end("scb", i / 16, "io", (i + f) % 4) + "/>\n";
        xml += "    </Pad>\n";
    }
    // The package name follows the pin count ("BGA2000" by default), while the grid size stays 45
    // by 45 whatever the count.
    xml += "  </Pads>\n  <Packages>\n    <Package name=\"BGA" + n(o.pins) + "\" layout=\"GRID\" x=\"45\" y=\"45\">\n";
    for (int i = 0; i < o.pins; ++i) {
        const QByteArray pad = "P" + n(i / 8) + "." + n(i % 8);
        // Positions are one-based; displayPosition is the letter for i % 26 followed by i / 26, so
        // i = 27 gives "B1".
        xml += "      <Pin position=\"" + n(i + 1) + "\" name=\"" + pad + "\" displayPosition=\"" + char('A' + i % 26)
            + n(i / 26) + "\">\n        <Pad name=\"" + pad + "\" number=\"" + n(i) + "\"/>\n";
        // The check on i + 1 keeps the last pin from naming a pad past the end.
        if (i % 5 == 0 && i + 1 < o.pins)
            xml += "        <Pad name=\"P" + n((i + 1) / 8) + "." + n((i + 1) % 8) + "\" number=\"" + n(i + 1) + "\"/>\n";
        xml += "      </Pin>\n";
    }
    return xml + "    </Package>\n  </Packages>\n</Pins>\n";
}

} // namespace

LargeHwFiles writeLargeHwFiles(const QString &viewFolder, const LargeHwFilesOptions &options)
{
    LargeHwFiles files;
    // The file names are fixed, and each run overwrites earlier files because they are opened with
    // Truncate.
    files.clocks = write(viewFolder, "clocks.kvdata", clocksXml(options));
    files.interrupts = write(viewFolder, "interrupts.kvdata", interruptsXml(options));
    files.amuxBus = write(viewFolder, "amuxbus.kvdata", amuxBusXml(options));
    files.triggers = write(viewFolder, "triggers.kvdata", triggersXml(options));
    files.dsis = write(viewFolder, "dsis.kvdata", dsisXml(options));
    files.ipBlocks = write(viewFolder, "ipblocks.kvdata", ipBlocksXml(options));
    files.pins = write(viewFolder, "pins.kvdata", pinsXml(options));
    return files;
}

} // namespace kvtest
