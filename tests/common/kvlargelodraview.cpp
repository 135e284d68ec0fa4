/*
 * Generates a large lodra view for tests. viewXml builds the View document with its cores, one
 * element per fixed data-file name, and module and custom-data entries. featuresXml builds a
 * features document, and writeLargeLodraView writes both documents under "lodra_4.0" in the part
 * folder. Both builders read only the options and the constant tables, so repeated runs produce
 * identical bytes.
 */
#include "tests/common/kvlargelodraview.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <stdexcept>

namespace kvtest {

namespace {

// Core types are picked round-robin by index; with the default eight cores, cores 6 and 7 reuse
// CortexM0p and CortexM4.
const char *const kCoreTypes[] = {"CortexM0p", "CortexM4", "CortexM33", "CortexM7", "CortexM55", "CortexM23"};
// Feature type lists cycle with period five, so the types attribute gets several spellings,
// including irregular spacing and an empty value.
const char *const kFeatureTypes[] = {"mcu", "mcu, secure", "analog", "mcu,analog, periph", ""};
// Each pair is an element name and its file attribute; all eleven appear once in view.xml whatever
// the options are.
const char *const kDataFiles[][2] = {{"Clocks", "clocks"},     {"DSIs", "dsis"},   {"Interrupts", "interrupts"},
                                     {"IPs", "ipblocks"},      {"Pins", "pins"},   {"Triggers", "triggers"},
                                     {"AmuxBus", "amuxbus"},   {"Memories", "memories"}, {"Mpc", "mpc"},
                                     {"Features", "features"}, {"ProtectionRegions", "regions"}};

// Creates missing parent folders first, then truncates and writes; a failed open or a short write
// throws std::runtime_error naming the path.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray namespaceOf(const char *schema)
{
    // Looks up the namespace URI by schema name and encodes it as UTF-8 so it can be concatenated
    // straight into the XML.
    return velden::config_toolkit::deviceDbSchemaNamespace(QLatin1String(schema)).toUtf8();
}

QByteArray viewXml(const LargeLodraViewOptions &options)
{
    QByteArray xml;
    xml.reserve(1 << 16);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<View xmlns=\"" + namespaceOf("kvlodraview_v1") + "\">\n";
    xml += "  <Cores>\n";
    const int kinds = int(std::size(kCoreTypes));
    for (int i = 0; i < options.cores; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The count attribute alternates 1, 2, 1, ...; for example, core 3 gets type CortexM7 with
        // count 2.
        xml += QByteArray("    <Core type=\"") + kCoreTypes[i % kinds] + "\" count=\"" + QByteArray::number(1 + i % 2)
            + "\" displayName=\"Core " + n + "\"";
        // Cores whose index reaches the table size repeat an earlier type and also carry a define;
        // for example, core 6 gets define="C6".
        if (i >= kinds)
            xml += " define=\"C" + n + "\"";
        // Only the first core carries default-index; with zero cores the Cores element is written
        // empty.
        if (i == 0)
            xml += " default-index=\"0\"";
        xml += "/>\n";
    }
    xml += "  </Cores>\n";
    for (const auto &element : kDataFiles)
        xml += QByteArray("  <") + element[0] + " file=\"" + element[1] + "\"/>\n";
    for (int i = 0; i < options.modules; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "  <Module name=\"module_" + n + "\" file=\"modules/module_" + n + ".xml\"/>\n";
    }
    for (int i = 0; i < options.customData; ++i)
        xml += "  <CustomData location=\"custom/custom_" + QByteArray::number(i) + ".xml\"/>\n";
    xml += "</View>\n";
    return xml;
}

QByteArray featuresXml(const LargeLodraViewOptions &options)
{
    QByteArray xml;
    xml.reserve(options.features * 64 + 256);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceFeatures xmlns=\"" + namespaceOf("kvdatafeatures_v1")
        + "\" xml_version=\"1\">\n";
    const int kinds = int(std::size(kFeatureTypes));
    for (int i = 0; i < options.features; ++i) {
        xml += "  <Feature name=\"FEATURE_" + QByteArray::number(i) + "_PRESENT\"";
        // Every seventh feature (i = 6, 13, 20, ...) has no types attribute at all, which differs
        // from feature 4, whose table entry gives types="".
        if (i % 7 != 6)
            xml += QByteArray(" types=\"") + kFeatureTypes[i % kinds] + "\"";
        xml += "/>\n";
    }
    xml += "</DeviceFeatures>\n";
    return xml;
}

} // namespace

LargeLodraView writeLargeLodraView(const QString &partFolder, const LargeLodraViewOptions &options)
{
    LargeLodraView view;
    // The paths are built from an absolute folder, so the returned struct does not depend on the
    // working directory.
    view.viewFolder = QDir(partFolder).absoluteFilePath(QStringLiteral("lodra_4.0"));
    view.viewXml = view.viewFolder + QStringLiteral("/view.xml");
    view.featuresFile = view.viewFolder + QStringLiteral("/features.kvdata");
    // The view is written before the features file; if that first write throws, no features file
    // is written.
    writeBytes(view.viewXml, viewXml(options));
    writeBytes(view.featuresFile, featuresXml(options));
    return view;
}

} // namespace kvtest
