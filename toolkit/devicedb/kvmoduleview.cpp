/*
 * Reads a part's module view.xml on the first call of any getter and keeps what it found for the
 * view's life. load opens the file, validates it against the module view schema when asked, then
 * reads it again with a stream reader, and readView hands each known section to its reader.
 * readModule collects the module's pins and builds one component per Component element. Each
 * component gets copies of the module's parameters and device lists, plus a pin package of its
 * own. Problems go to the problem log, never to the caller.
 */
#include "toolkit/devicedb/kvmoduleview.h"

#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvlodradatafile.h"
#include "toolkit/devicedb/kvviewfolder.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewmodule {

namespace xml = tessaly::zel::shared_toolkit::xml_utils;

namespace {

const QLatin1String kName("name");
const QLatin1String kTypes("types");

// Translation context is "KvModuleView" for every message in this file.
QString tr(const char *text)
{
    return QCoreApplication::translate("KvModuleView", text);
}

QString attribute(const QXmlStreamReader &reader, QLatin1String attributeName)
{
    return reader.attributes().value(attributeName).toString();
}

/// The types attribute split and trimmed; empty when absent.
QStringList typesAttribute(const QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(kTypes))
        return QStringList();
    return splitAndTrim(attributes.value(kTypes).toString());
}

/// A decimal int; 0 when the text is none or does not fit.
int intAttribute(const QXmlStreamReader &reader, QLatin1String attributeName)
{
    // An absent attribute reads as an empty string, which fails toInt and gives 0; "12" gives 12,
    // "1.5" or "abc" give 0.
    bool ok = false;
    const int value = reader.attributes().value(attributeName).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

void KvModuleComponent::setParameters(const std::map<QString, QString> &moduleParameters)
{
    // Starts from an empty KvPartParameters, so each call replaces earlier parameters instead of
    // adding to them.
    parameters = KvPartParameters();
    for (const auto &[key, value] : moduleParameters)
        parameters.parameters.emplace(key, value);
}

KvModuleView::KvModuleView(QString viewFolder, KvModuleView *nextView, bool validate)
    : path(std::move(viewFolder)), next(nextView), validate(validate)
{
}

KvModuleView::~KvModuleView() = default;

std::unique_ptr<KvModuleView> createModuleView(const QString &partFolder, KvModuleView *nextView, bool validate)
{
    // Only a "module" view folder of version 1 is looked for; a lookup error or no folder gives
    // null with nothing logged.
    const KvResultOrError<QDir> folder = findViewFolder(QDir(partFolder), QStringLiteral("module"), KvVersion(1));
    if (folder.isError() || !folder.hasValue())
        return nullptr;
    return std::make_unique<KvModuleView>(folder.value().absolutePath(), nextView, validate);
}

const QString &moduleViewSchemaPath()
{
    static const QString schemaPath = QStringLiteral(":/dtd/kvmoduleview_v1.xsd");
    return schemaPath;
}

xml::XmlSchemaSet &moduleViewSchemaSet()
{
    static xml::XmlSchemaSet schemas;
    // Filled on the first call only; later calls return the same set.
    if (schemas.isEmpty()) {
        ensureDeviceDbSchemaResources();
        addViewSchemas(schemas, {&moduleViewSchemaPath()});
    }
    return schemas;
}

// Every getter calls load first, so the first getter reads the file and the returned references
// stay valid for the view's life.
const QString &KvModuleView::getName() const
{
    load();
    return name;
}

const std::vector<KvModuleComponent> &KvModuleView::getComponents() const
{
    load();
    return components;
}

const std::map<QString, QString> &KvModuleView::getParameters() const
{
    load();
    return parameters;
}

const TypesMap &KvModuleView::getDeviceComponents() const
{
    load();
    return deviceComponents;
}

const DefinesMap &KvModuleView::getDeviceDefines() const
{
    load();
    return deviceDefines;
}

const TypesMap &KvModuleView::getDeviceCapabilities() const
{
    load();
    return deviceCapabilities;
}

const TypesMap &KvModuleView::getDeviceFeatures() const
{
    load();
    return deviceFeatures;
}

const std::map<QString, KvModuleExternalPinEntry> &KvModuleView::getExternalPins() const
{
    load();
    return externalPins;
}

const std::set<QString> &KvModuleView::getInternalPins() const
{
    load();
    return internalPins;
}

const viewstudio::KvHwModulePinPackage::Header &KvModuleView::getPackageHeader() const
{
    load();
    return packageHeader;
}


void KvModuleView::load() const
{
    if (loaded)
        return;
    // Set before reading, so a file that fails is not read again; later getters return whatever
    // was read before the failure, possibly nothing.
    loaded = true;

    const QString viewXmlPath = QDir(path).absoluteFilePath(viewXmlFileName());
    try {
        KvInputFile file(viewXmlPath, kvinputbound::kDataFile);
        const std::optional<QString> root = openViewXml(file, QStringList(), problems);
        // With no root namespace, openViewXml has already logged the problem, and every getter
        // returns empty data.
        if (!root)
            return;
        const QString &xmlns = *root;
        xml::XmlSchemaSet &schemas = moduleViewSchemaSet();
        // An unknown schema version is only logged for development; reading goes on.
        if (!schemas.hasSchemaFor(xmlns)) {
            qCDebug(lcDevelopment).noquote()
                << tr("Unsupported module view.xml schema version (xmlns) '%1'. %2").arg(xmlns, viewXmlPath);
        }
        if (validate) {
            const KvErrorInfo validated = validateViewXml(file.device(), viewXmlPath, xmlns, schemas);
            // A validation failure stops loading before anything is read.
            if (validated.isError()) {
                problems.report(validated.message());
                return;
            }
        }

        // The device is rewound because opening and validation have already read from it.
        file.device().seek(0);
        QXmlStreamReader reader(&file.device());
        try {
            if (readRootElement(reader)) {
                if (reader.name() == QLatin1String("View"))
                    readView(reader);
                else
                    reader.raiseError(tr("Unrecognized element %1").arg(reader.name().toString()));
            }
        } catch (const xml::XmlParseException &e) {
            // Exceptions thrown by the section readers carry no position, so they are rebuilt with
            // the reader's current line and column.
            problems.report(xml::XmlParseException(viewXmlPath, reader.lineNumber(), reader.columnNumber(),
                                                   e.message())
                                .message());
            return;
        }
        // Covers both raiseError from an unknown root element and the reader's own well-formedness
        // errors.
        if (reader.hasError())
            problems.report(viewlodra::lodraReaderError(viewXmlPath, reader).message());
    } catch (const std::exception &e) {
        // Any other exception, such as a failure to open the file, is logged with the file path.
        problems.report(tr("%1: %2").arg(viewXmlPath, QString::fromUtf8(e.what())));
    }
}

// Unknown sections are skipped. Parameters and device sections copy their result into components
// already built, so they may come before or after Module.
void KvModuleView::readView(QXmlStreamReader &reader) const
{
    while (reader.readNextStartElement()) {
        const QStringView element = reader.name();
        if (element == QLatin1String("Module"))
            readModule(reader);
        else if (element == QLatin1String("Parameters"))
            readParams(reader);
        else if (element == QLatin1String("DeviceComponents"))
            readTypesList(reader, QLatin1String("DevComp"), deviceComponents, &KvModuleComponent::deviceComponents);
        else if (element == QLatin1String("DeviceDefines"))
            readDevDefs(reader);
        else if (element == QLatin1String("DeviceCapabilities"))
            readTypesList(reader, QLatin1String("DevCap"), deviceCapabilities, &KvModuleComponent::deviceCapabilities);
        else if (element == QLatin1String("DeviceFeatures"))
            readTypesList(reader, QLatin1String("Feature"), deviceFeatures, &KvModuleComponent::deviceFeatures);
        else
            reader.skipCurrentElement();
    }
}

void KvModuleView::readModule(QXmlStreamReader &reader) const
{
    // Components are rebuilt from this Module element; collected pins are not cleared.
    components.clear();
    name = attribute(reader, kName);
    packageHeader.name = attribute(reader, QLatin1String("package"));
    packageHeader.x = intAttribute(reader, QLatin1String("x"));
    packageHeader.y = intAttribute(reader, QLatin1String("y"));
    const QString layout = attribute(reader, QLatin1String("layout"));
    packageHeader.layout = viewlodra::layoutTypeValue(layout);
    // layoutTypeValue gives -1 for an unknown layout, which aborts reading through the catch in
    // load.
    if (packageHeader.layout == -1)
        throw xml::XmlParseException(tr("Unrecognized layout type %1").arg(layout));

    while (reader.readNextStartElement()) {
        const QStringView element = reader.name();
        if (element == QLatin1String("ExternalPin")) {
            KvModuleExternalPinEntry pin;
            pin.name = attribute(reader, kName);
            pin.position = attribute(reader, QLatin1String("position"));
            pin.displayPosition = attribute(reader, QLatin1String("displayPosition"));
            pin.moduleConnection = attribute(reader, QLatin1String("moduleConnection"));
            const QString position = pin.position;
            // Keyed by position; emplace keeps the first pin when two external pins share a
            // position.
            externalPins.emplace(position, std::move(pin));
            reader.skipCurrentElement();
        } else if (element == QLatin1String("InternalPin")) {
            // A set, so a repeated internal pin name is kept once.
            internalPins.insert(attribute(reader, kName));
            reader.skipCurrentElement();
        } else if (element == QLatin1String("Component")) {
            QString componentName = attribute(reader, kName);
            QString partNumber = attribute(reader, QLatin1String("partNumber"));
            InnerPinTable byExternal;
            InnerPinTable byInternal;
            readInnerPins(reader, byExternal, byInternal);
            // The component takes only the pins and sections read so far; pins listed after this
            // Component element are not in its package.
            components.push_back(makeComponent(std::move(componentName), std::move(partNumber), byExternal, byInternal));
        } else {
            reader.skipCurrentElement();
        }
    }
}

// Fills two tables: external maps an external pin's position to its inner pins, and internal maps
// an internal pin name to its inner pins.
void KvModuleView::readInnerPins(QXmlStreamReader &reader, InnerPinTable &byExternal, InnerPinTable &byInternal) const
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("InnerPin")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString position = attributes.value(QLatin1String("position")).toString();
            // An InnerPin with both attributes counts only as external; one with neither is
            // ignored.
            if (attributes.hasAttribute(QLatin1String("external"))) {
                const QString external = attributes.value(QLatin1String("external")).toString();
                byExternal[external].push_back({position, external, QString()});
            } else if (attributes.hasAttribute(QLatin1String("internal"))) {
                const QString internal = attributes.value(QLatin1String("internal")).toString();
                byInternal[internal].push_back({position, QString(), internal});
            }
        }
        // Runs for every child, InnerPin or not, so the reader always moves past the child's end
        // element.
        reader.skipCurrentElement();
    }
}

KvModuleComponent KvModuleView::makeComponent(QString componentName, QString partNumber,
                                              const InnerPinTable &byExternal, const InnerPinTable &byInternal) const
{
    // Inner pin positions in document order for one key, or an empty list when no InnerPin refers
    // to it.
    auto positionsOf = [](const InnerPinTable &table, const QString &key) {
        std::vector<QString> positions;
        const auto found = table.find(key);
        if (found != table.end()) {
            for (const InnerPin &pin : found->second)
                positions.push_back(pin.position);
        }
        return positions;
    };
    viewstudio::KvHwModulePinPackage::InternalPins internal;
    for (const QString &pinName : internalPins)
        internal.insert(pinName, positionsOf(byInternal, pinName));
    viewstudio::KvHwModulePinPackage::ExternalPins external;
    for (const auto &[position, entry] : externalPins) {
        viewstudio::KvHwModuleExternalPin pin;
        pin.position = position;
        pin.name = entry.name;
        pin.displayPosition = entry.displayPosition;
        pin.innerPins = positionsOf(byExternal, position);
        // The flag is true exactly when the moduleConnection attribute was non-empty.
        pin.hasModuleConnection = !entry.moduleConnection.isEmpty();
        pin.moduleConnection = entry.moduleConnection;
        external.emplace(position, std::move(pin));
    }

    KvModuleComponent component;
    component.name = std::move(componentName);
    component.partNumber = std::move(partNumber);
    component.moduleName = name;
    // Each component holds its own copies, so later sections must copy into it again, which the
    // section readers do.
    component.setParameters(parameters);
    component.deviceComponents = deviceComponents;
    component.deviceDefines = deviceDefines;
    component.deviceCapabilities = deviceCapabilities;
    // Each component gets its own package object, even though all components share the same header
    // and pins.
    component.package = std::make_shared<viewstudio::KvHwModulePinPackage>(packageHeader, QString(),
                                                                           std::move(internal), std::move(external));
    return component;
}

void KvModuleView::readParams(QXmlStreamReader &reader) const
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Param"))
            parameters.emplace(attribute(reader, kName), attribute(reader, QLatin1String("value")));
        reader.skipCurrentElement();
    }
    for (KvModuleComponent &component : components)
        component.setParameters(parameters);
}

void KvModuleView::readTypesList(QXmlStreamReader &reader, const QLatin1String &child, TypesMap &target,
                                 TypesMap KvModuleComponent::*componentCopy) const
{
    while (reader.readNextStartElement()) {
        if (reader.name() == child)
            target[attribute(reader, kName)] = typesAttribute(reader);
        reader.skipCurrentElement();
    }
    // The pointer to member picks which field of each existing component receives the copy.
    for (KvModuleComponent &component : components)
        component.*componentCopy = target;
}

void KvModuleView::readDevDefs(QXmlStreamReader &reader) const
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("DevDef"))
            deviceDefines[attribute(reader, kName)] = {attribute(reader, QLatin1String("value")), typesAttribute(reader)};
        reader.skipCurrentElement();
    }
    for (KvModuleComponent &component : components)
        component.deviceDefines = deviceDefines;
}

} // namespace velden::config_toolkit::devicedb::viewmodule
