/*
 * Loads module package files through the shared Lodra data-file loader and turns their
 * ModulePackage element into a KvHwModulePinPackage. modulePackageFormat gives that loader the
 * root element name, the v1 and v2 schema paths and the open-failure message. loadModulePackage
 * hands the loader readModulePackageElement as its element reader. That reader takes the header
 * from the root's attributes, then walks the children: each ExternalPin goes through
 * readModuleExternalPin and each InternalPin through readSignalAttributes. Both kinds of pin then
 * collect their InnerPin children through readInnerPinPositions.
 */
#include "toolkit/devicedb/viewstudio/kvmodulepackage.h"

#include "toolkit/devicedb/kvdcsignalattributes.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

const QLatin1String kModulePackage("ModulePackage");
const QLatin1String kExternalPin("ExternalPin");
const QLatin1String kInternalPin("InternalPin");
const QLatin1String kInnerPin("InnerPin");
const QLatin1String kPosition("position");
const QLatin1String kDisplayPosition("displayPosition");
const QLatin1String kModuleConnection("moduleConnection");

const viewlodra::KvLodraFileFormat &modulePackageFormat()
{
    // Built once on first use and returned by reference, so every call hands the loader the same
    // format object.
    static const viewlodra::KvLodraFileFormat format{
        QString(kModulePackage),
        {modulePackageSchemaPath(1), modulePackageSchemaPath(2)},
        false,
        QT_TRANSLATE_NOOP("KvLodraDataFile", "Could not open file %1 : %2")};
    return format;
}

} // namespace

const QString &modulePackageSchemaPath(int version)
{
    static const QString v1 = QStringLiteral(":/dtd/kvmodulepackage_v1.xsd");
    static const QString v2 = QStringLiteral(":/dtd/kvmodulepackage_v2.xsd");
    // Version 1 picks v1; 2 and any other number, zero or negative too, picks v2.
    return version == 1 ? v1 : v2;
}

KvResultOrError<std::shared_ptr<KvHwModulePinPackage>> loadModulePackage(const QString &path, bool validate)
{
    return viewlodra::loadLodraDataFile<KvHwModulePinPackage>(path, validate, modulePackageFormat(),
                                                              readModulePackageElement);
}

std::shared_ptr<KvHwModulePinPackage> readModulePackageElement(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwModulePinPackage::Header header;
    header.name = attributes.value(QLatin1String("name")).toString();
    QString innerPackage = attributes.value(QLatin1String("innerPackage")).toString();
    const QString layout = attributes.value(QLatin1String("layout")).toString();
    header.layout = viewlodra::layoutTypeValue(layout);
    // After raiseError the reader stands in error, so the child loop below ends at once and the
    // package is built from the header alone.
    if (header.layout == -1) {
        reader.raiseError(
            QCoreApplication::translate("KvModulePackage", "Unrecognized layout type %1").arg(layout));
    }
    // A missing or non-numeric x or y reads as 0.
    header.x = attributes.value(QLatin1String("x")).toInt(nullptr, 10);
    header.y = attributes.value(QLatin1String("y")).toInt(nullptr, 10);

    KvHwModulePinPackage::InternalPins internalPins;
    KvHwModulePinPackage::ExternalPins externalPins;
    while (reader.readNextStartElement()) {
        if (reader.name() == kExternalPin) {
            // readModuleExternalPin reads through the pin's end tag, so no skip is needed here.
            auto [position, pin] = readModuleExternalPin(reader);
            // The first pin of a position stays.
            externalPins.try_emplace(std::move(position), std::move(pin));
        } else if (reader.name() == kInternalPin) {
            // The pin's attributes are read first; readInnerPinPositions then consumes its
            // children up to its end tag.
            const KvDcSignalAttributes signal = readSignalAttributes(reader, reader.attributes());
            // The last InternalPin of a key wins.
            internalPins.insert(signal.connectionId(), readInnerPinPositions(reader));
        } else {
            reader.skipCurrentElement();
        }
    }
    return std::make_shared<KvHwModulePinPackage>(std::move(header), std::move(innerPackage), std::move(internalPins),
                                                  std::move(externalPins));
}

std::pair<QString, KvHwModuleExternalPin> readModuleExternalPin(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwModuleExternalPin pin;
    pin.name = attributes.value(QLatin1String("name")).toString();
    pin.position = attributes.value(kPosition).toString();
    if (attributes.hasAttribute(kDisplayPosition))
        pin.displayPosition = attributes.value(kDisplayPosition).toString();
    // An absent or empty moduleConnection leaves hasModuleConnection false, while displayPosition
    // is taken whenever present, even if empty.
    const QStringView connection = attributes.value(kModuleConnection);
    if (!connection.isEmpty()) {
        pin.hasModuleConnection = true;
        pin.moduleConnection = connection.toString();
    }
    pin.innerPins = readInnerPinPositions(reader);
    // The key is copied out so the pin can be moved whole into the pair.
    QString position = pin.position;
    return {std::move(position), std::move(pin)};
}

std::vector<QString> readInnerPinPositions(QXmlStreamReader &reader)
{
    std::vector<QString> positions;
    // Stops at the current element's end tag; an InnerPin without a position adds an empty string.
    while (reader.readNextStartElement()) {
        if (reader.name() == kInnerPin)
            positions.push_back(reader.attributes().value(kPosition).toString());
        // Skipping every child, InnerPin included, keeps nested content from being read as further
        // siblings.
        reader.skipCurrentElement();
    }
    return positions;
}

} // namespace velden::config_toolkit::devicedb::viewstudio
