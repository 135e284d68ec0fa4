// Reading the View element of a studio view.xml into the view's members.

#include "toolkit/devicedb/viewstudio/kvstudioview.h"
#include "toolkit/devicedb/viewstudio/kvstudioviewsaxread.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvstringutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

QString attribute(const QXmlStreamReader &reader, const char *name)
{
    // An absent attribute gives an empty string.
    return reader.attributes().value(QLatin1String(name)).toString();
}

/// The types attribute split and trimmed; an empty list when the attribute is absent.
QStringList typesList(const QXmlStreamAttributes &attributes, KvTypesLists &lists)
{
    // A present but empty types attribute is not an empty list: KvTypesLists::list("") returns one
    // empty string.
    if (!attributes.hasAttribute(QLatin1String("types")))
        return QStringList();
    return lists.list(attributes.value(QLatin1String("types")));
}

/// Children named childName add key to value; the first of a key wins.
void readKeyValues(QXmlStreamReader &reader, QLatin1String childName, const char *keyName, const char *valueName,
                   std::optional<std::map<QString, QString>> &member)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == childName) {
            if (!member)
                member.emplace();
            const QXmlStreamAttributes attributes = reader.attributes();
            QString key = attributes.value(QLatin1String(keyName)).toString();
            const auto place = member->lower_bound(key);
            if (place == member->end() || place->first != key)
                member->emplace_hint(place, std::move(key), attributes.value(QLatin1String(valueName)).toString());
        }
        reader.skipCurrentElement();
    }
}

/// Children named childName add their name to their types list; the first of a name wins.
void readTypesEntries(QXmlStreamReader &reader, QLatin1String childName,
                      std::optional<std::map<QString, QStringList>> &member)
{
    // One KvTypesLists serves the whole section, so each entry's split can reuse strings from the
    // entry before it.
    KvTypesLists lists;
    while (reader.readNextStartElement()) {
        if (reader.name() == childName) {
            if (!member)
                member.emplace();
            const QXmlStreamAttributes attributes = reader.attributes();
            QString name = attributes.value(QLatin1String("name")).toString();
            const auto place = member->lower_bound(name);
            if (place == member->end() || place->first != name)
                member->emplace_hint(place, std::move(name), typesList(attributes, lists));
        }
        reader.skipCurrentElement();
    }
}

/// The non-empty attribute values of the children named childName.
void readKeys(QXmlStreamReader &reader, QLatin1String childName, const char *attributeName, std::set<QString> &keys)
{
    // Empty or absent values are dropped, and repeated values collapse into one set entry.
    while (reader.readNextStartElement()) {
        if (reader.name() == childName) {
            if (QString key = attribute(reader, attributeName); !key.isEmpty())
                keys.insert(std::move(key));
        }
        reader.skipCurrentElement();
    }
}

/// A value as QString::toInt in base 10: 0 when it is no decimal int.
int decimalInt(const QString &text)
{
    // For example "12" gives 12, while "", "0x10" and " 7" give 0.
    return text.toInt(nullptr, 10);
}

} // namespace

bool KvNaturalLess::operator()(const QString &a, const QString &b) const
{
    // Orders by the sign of naturalCompare, so keys it rates equal fall into the same map slot.
    return naturalCompare(a, b) < 0;
}

// Dispatches each child of View. Every branch must leave the reader at that child's end element:
// the helpers do this by looping until readNextStartElement returns false, readElementText
// consumes the element, and the rest call skipCurrentElement. A later element of the same name
// overwrites scalar members, and a repeated section adds to the maps.
void KvStudioView::readView(QXmlStreamReader &reader)
{
    Members &m = elements;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("Parameters")) {
            readParameters(reader);
        } else if (name == QLatin1String("ExposedParameterKeys")) {
            readExposedParameterKeys(reader);
        } else if (name == QLatin1String("DeviceComponents")) {
            readDeviceComponents(reader);
        } else if (name == QLatin1String("DeviceDefines")) {
            readDeviceDefines(reader);
        } else if (name == QLatin1String("DeviceCapabilities")) {
            readDeviceCapabilities(reader);
        } else if (name == QLatin1String("DeviceFeatures")) {
            readDeviceFeatures(reader);
        } else if (name == QLatin1String("DeviceCategory")) {
            // readElementText reads up to the end element, so no skip follows. It puts the reader
            // in error if the element has element children.
            m.deviceCategory = reader.readElementText();
        } else if (name == QLatin1String("TemplateAssetTag")) {
            m.templateAssetTag = reader.readElementText();
        } else if (name == QLatin1String("TemplateAssetId")) {
            m.templateAssetId = reader.readElementText();
        } else if (name == QLatin1String("MigrationGroup")) {
            m.migrationGroup = reader.readElementText();
        } else if (name == QLatin1String("MigrationTargets")) {
            m.migrationTargets = readMigrationTargets(reader);
        } else if (name == QLatin1String("Files")) {
            readFiles(reader);
        } else if (name == QLatin1String("PclkPerPeriGroup")) {
            m.pclkPerPeriGroup = decimalInt(valueAttribute(reader));
            reader.skipCurrentElement();
        } else if (name == QLatin1String("IomuxPerPin")) {
            m.iomuxPerPin = decimalInt(valueAttribute(reader));
            reader.skipCurrentElement();
        } else if (name == QLatin1String("PadsPerPort")) {
            m.padsPerPort = decimalInt(valueAttribute(reader));
            reader.skipCurrentElement();
        } else if (name == QLatin1String("PadFunctionTypes")) {
            readPadFunctionTypes(reader);
        } else if (name == QLatin1String("PadTypes")) {
            readPadTypes(reader);
        } else if (name == QLatin1String("Connectivity")) {
            // The earlier location stays when locationAttribute yields nothing.
            if (auto location = locationAttribute(reader))
                m.connectivityFile = std::move(location);
            reader.skipCurrentElement();
        } else if (name == QLatin1String("Wounding")) {
            if (auto location = locationAttribute(reader))
                m.woundingFile = std::move(location);
            reader.skipCurrentElement();
        } else if (name == QLatin1String("MpcLocations")) {
            if (auto location = locationAttribute(reader))
                m.mpcLocationsFile = std::move(location);
            reader.skipCurrentElement();
        } else if (name == QLatin1String("PinResourceType")) {
            // Every "$d" is removed, wherever it appears: "P$d_$d" becomes "P_".
            m.pinResourceType = valueAttribute(reader).remove(QLatin1String("$d"));
            reader.skipCurrentElement();
        } else if (name == QLatin1String("PortResourceType")) {
            m.portResourceType = valueAttribute(reader).remove(QLatin1String("$d"));
            reader.skipCurrentElement();
        } else if (name == QLatin1String("TrigMuxConnectTemplate")) {
            // An empty value leaves any earlier template in place.
            if (QString value = valueAttribute(reader); !value.isEmpty())
                m.trigMuxConnectTemplate = std::move(value);
            reader.skipCurrentElement();
        } else if (name == QLatin1String("TrigMuxSelectTemplate")) {
            if (QString value = valueAttribute(reader); !value.isEmpty())
                m.trigMuxSelectTemplate = std::move(value);
            reader.skipCurrentElement();
        } else if (name == QLatin1String("CodeGenPrefix")) {
            if (QString value = valueAttribute(reader); !value.isEmpty())
                m.codeGenPrefix = std::move(value);
            reader.skipCurrentElement();
        } else if (name == QLatin1String("Profiles")) {
            // Whether readProfiles succeeded is not checked here. An error it raised stays on the
            // reader, and the loop ends at the next readNextStartElement.
            readProfiles(reader);
        } else if (name == QLatin1String("types")) {
            readTypes(reader);
        } else if (name == QLatin1String("provides")) {
            readProvides(reader);
        } else if (name == QLatin1String("requires")) {
            readRequires(reader);
        } else if (name == QLatin1String("ToolIDs")) {
            m.toolIds = readToolIds(reader);
        } else if (name == QLatin1String("CustomData")) {
            readCustomData(reader);
        } else if (name == QLatin1String("HasUserControllableMcu")) {
            m.hasUserControllableMcu = parseBool(valueAttribute(reader));
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
}

void KvStudioView::readParameters(QXmlStreamReader &reader)
{
    // Param children map name to value; the first value of a name is kept.
    readKeyValues(reader, QLatin1String("Param"), "name", "value", elements.parameters);
}

void KvStudioView::readExposedParameterKeys(QXmlStreamReader &reader)
{
    readKeyValues(reader, QLatin1String("ExposedParamKey"), "id", "param_name", elements.exposedParameterKeys);
}

void KvStudioView::readDeviceComponents(QXmlStreamReader &reader)
{
    readTypesEntries(reader, QLatin1String("DevComp"), elements.deviceComponents);
}

// std::map::emplace does not replace an existing key, so the first DevDef of a name wins here too.
// A missing value becomes the empty string.
void KvStudioView::readDeviceDefines(QXmlStreamReader &reader)
{
    KvTypesLists lists;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("DevDef")) {
            if (!elements.deviceDefines)
                elements.deviceDefines.emplace();
            const QXmlStreamAttributes attributes = reader.attributes();
            elements.deviceDefines->emplace(
                attributes.value(QLatin1String("name")).toString(),
                KvDeviceDefine{attributes.value(QLatin1String("value")).toString(), typesList(attributes, lists)});
        }
        reader.skipCurrentElement();
    }
}

void KvStudioView::readDeviceCapabilities(QXmlStreamReader &reader)
{
    readTypesEntries(reader, QLatin1String("DevCap"), elements.deviceCapabilities);
}

void KvStudioView::readDeviceFeatures(QXmlStreamReader &reader)
{
    readTypesEntries(reader, QLatin1String("Feature"), elements.deviceFeatures);
}

// Returns an empty map when there are no ToolID children. The caller then sets m.toolIds even for
// an empty section, replacing any earlier ToolIDs.
KvStudioView::TypesMap KvStudioView::readToolIds(QXmlStreamReader &reader)
{
    std::optional<TypesMap> toolIds;
    readTypesEntries(reader, QLatin1String("ToolID"), toolIds);
    return toolIds.value_or(TypesMap());
}

void KvStudioView::readCustomData(QXmlStreamReader &reader)
{
    // An empty or absent location is ignored. A non-empty one is made absolute against the view
    // folder and appended only if checkedPath returns it.
    const QString location = reader.attributes().value(QLatin1String("location")).toString();
    if (!location.isEmpty()) {
        if (auto path = checkedPath(reader, QDir(viewFolder).absoluteFilePath(location))) {
            if (!elements.customDataLocations)
                elements.customDataLocations.emplace();
            elements.customDataLocations->append(*path);
        }
    }
    reader.skipCurrentElement();
}

void KvStudioView::readFiles(QXmlStreamReader &reader)
{
    Members &m = elements;
    const QDir folder(viewFolder);
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("Clocks") || name == QLatin1String("Analog") || name == QLatin1String("Diagram")) {
            // A Diagram is keyed by its id, and Clocks and Analog by their upper-cased names,
            // "CLOCKS" and "ANALOG". emplace keeps the first entry of a key.
            const QString key = name == QLatin1String("Diagram") ? attribute(reader, "id") : name.toString().toUpper();
            if (!m.diagramFiles)
                m.diagramFiles.emplace();
            // The diagram map is made even if every path is rejected. An entry is added only when
            // all three of its paths pass.
            if (auto paths = readDiagramPaths(reader))
                m.diagramFiles->emplace(key, std::move(*paths));
        } else if (name == QLatin1String("Module")) {
            if (!m.moduleFiles)
                m.moduleFiles.emplace();
            // filePath joins the path to the view folder without making it absolute. The result is
            // relative whenever the view folder is.
            if (auto path = checkedPath(reader, folder.filePath(attribute(reader, "path"))))
                m.moduleFiles->emplace(attribute(reader, "name"), std::move(*path));
        } else if (name == QLatin1String("Svd")) {
            // The path is joined by hand, then stored relative to the root folder: a view folder
            // "/db/views/a", root "/db" and path "x.svd" give "views/a/x.svd".
            const QString joined = viewFolder + QLatin1Char('/') + attribute(reader, "path");
            if (checkedPath(reader, joined))
                m.svdFile = QDir(rootFolder).relativeFilePath(joined);
        }
        // Every Files child is skipped after its attributes are read, including the Diagram ones.
        reader.skipCurrentElement();
    }
}

std::optional<KvDiagramPaths> KvStudioView::readDiagramPaths(QXmlStreamReader &reader)
{
    const QDir folder(viewFolder);
    KvDiagramPaths paths;
    // The attributes are checked in this order. The first path checkedPath rejects ends the entry,
    // and the later paths are not checked.
    const std::pair<const char *, QString *> fields[] = {
        {"visPath", &paths.visPath}, {"semPath", &paths.semPath}, {"ipPath", &paths.ipPath}};
    for (const auto &[attributeName, field] : fields) {
        std::optional<QString> path = checkedPath(reader, folder.filePath(attribute(reader, attributeName)));
        if (!path)
            return std::nullopt;
        *field = std::move(*path);
    }
    return paths;
}

void KvStudioView::readPadFunctionTypes(QXmlStreamReader &reader)
{
    Members &m = elements;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (attributes.hasAttribute(QLatin1String("ipBlock")))
        m.padFunctionIpBlock = attributes.value(QLatin1String("ipBlock")).toString();
    // Each PadFunctionTypes element starts a fresh map, dropping earlier entries, while ipBlock is
    // only overwritten when present.
    m.padFunctionTypes.emplace();
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("PadFunctionType")) {
            KvPadFunctionType type;
            type.name = attribute(reader, "name");
            // An absent, negative or non-decimal connectionsPerPin gives 0.
            type.connectionsPerPin = attribute(reader, "connectionsPerPin").toUInt(nullptr, 10);
            type.port = attribute(reader, "port");
            type.inputPort = attribute(reader, "inputPort");
            type.outputPort = attribute(reader, "outputPort");
            type.definePostfix = attribute(reader, "definePostfix");
            // An empty or absent definePostfix falls back to the name.
            if (type.definePostfix.isEmpty())
                type.definePostfix = type.name;
            const QString key = type.name;
            // emplace keeps the first PadFunctionType of a name.
            m.padFunctionTypes->emplace(key, std::move(type));
        }
        reader.skipCurrentElement();
    }
}

void KvStudioView::readPadTypes(QXmlStreamReader &reader)
{
    Members &m = elements;
    m.padTypes.emplace();
    // The index counts PadType children in document order from 0 for each PadTypes element.
    int index = 0;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("PadType")) {
            KvPadType type;
            type.value = attribute(reader, "value");
            const QString category = attribute(reader, "category");
            type.category = KvPadType::categoryFromKey(category);
            // After raiseError the entry is still stored with its negative category. The error
            // then stops the loop at the next readNextStartElement.
            if (type.category < 0) {
                reader.raiseError(QCoreApplication::translate("KvStudioView", "Unrecognized pad type category %1")
                                      .arg(category));
            }
            type.index = index++;
            const QString key = type.value;
            m.padTypes->emplace(key, std::move(type));
        }
        reader.skipCurrentElement();
    }
}

void KvStudioView::readTypes(QXmlStreamReader &reader)
{
    // types, provides and requires share one KvCapabilityKeys, made by whichever of them comes
    // first.
    if (!elements.capabilityKeys)
        elements.capabilityKeys.emplace();
    readKeys(reader, QLatin1String("type"), "name", elements.capabilityKeys->types);
}

void KvStudioView::readProvides(QXmlStreamReader &reader)
{
    if (!elements.capabilityKeys)
        elements.capabilityKeys.emplace();
    readKeys(reader, QLatin1String("provide"), "key", elements.capabilityKeys->provides);
}

void KvStudioView::readRequires(QXmlStreamReader &reader)
{
    if (!elements.capabilityKeys)
        elements.capabilityKeys.emplace();
    // require keys go straight into the requires set. A one-of group is read whole by readOneOf,
    // which consumes its element, so no skip follows it.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("require")) {
            if (QString key = attribute(reader, "key"); !key.isEmpty())
                elements.capabilityKeys->requires.insert(std::move(key));
            reader.skipCurrentElement();
        } else if (reader.name() == QLatin1String("one-of")) {
            readOneOf(reader);
        } else {
            reader.skipCurrentElement();
        }
    }
}

void KvStudioView::readOneOf(QXmlStreamReader &reader)
{
    std::set<QString> keys;
    readKeys(reader, QLatin1String("require"), "key", keys);
    // An empty one-of group is dropped instead of stored.
    if (!keys.empty())
        elements.capabilityKeys->oneOfs.push_back(std::move(keys));
}

// Collects each MigrationTarget's text in document order, keeping duplicates and empty texts.
QStringList KvStudioView::readMigrationTargets(QXmlStreamReader &reader)
{
    QStringList targets;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("MigrationTarget"))
            targets.append(reader.readElementText());
        else
            reader.skipCurrentElement();
    }
    return targets;
}

} // namespace velden::config_toolkit::devicedb::viewstudio
