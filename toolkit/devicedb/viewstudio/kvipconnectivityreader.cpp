/*
 * Reads IP connectivity files (root ArchIP, schema versions 1 to 5) into KvIpConnectivity records,
 * either one file or a whole folder. Each file is unpacked into memory, and a Xerces SAX2 handler
 * reads it first. Whenever that handler meets anything the QXmlStreamReader element readers would
 * report, it gives up, and those readers read the bytes again so that every message carries a
 * position. The SAX road validates on pooled schema sets, and the stream road uses the shared
 * Lodra validation. A folder is read on a few threads, and its results are filed into the map in
 * listing order.
 */
#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"

#include "shared/packeddatafile.h"
#include "shared/xercessaxreader.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdatafileresult.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

using tessaly::zel::shared_toolkit::readPackedDataFile;
using tessaly::zel::shared_toolkit::xml_utils::parseBoolAttribute;
using tessaly::zel::shared_toolkit::xml_utils::readRootNamespace;
using tessaly::zel::shared_toolkit::xml_utils::XmlParseException;

// Schema versions run from 1 to kVersions, and namespaces and schema paths are kept per version.
// clampedVersion sends any other number to the newest version.
constexpr int kVersions = 5;
// A folder load uses at most kMaxLoadThreads threads, and about one thread per kFilesPerThread
// files. For example, 20 files on an 8-core machine give min(8, 4, 3) = 3 threads.
constexpr size_t kMaxLoadThreads = 4;
constexpr size_t kFilesPerThread = 8;

QString tr(const char *text)
{
    return QCoreApplication::translate("KvIpConnectivity", text);
}

// These are the local names of elements and attributes. Every lookup below compares local names
// only, so a prefix or namespace on an attribute is ignored.
const QLatin1String kArchIp("ArchIP");
const QLatin1String kBidirectional("bidirectional");
const QLatin1String kBlock("Block");
const QLatin1String kCapacity("capacity");
const QLatin1String kConnection("Connection");
const QLatin1String kControl("Control");
const QLatin1String kControlAttribute("control");
const QLatin1String kCost("cost");
const QLatin1String kCount("count");
const QLatin1String kDefine("Define");
const QLatin1String kDefineAttribute("define");
const QLatin1String kDependentBlock("DependentBlock");
const QLatin1String kDirection("direction");
const QLatin1String kDisplayName("display_name");
const QLatin1String kDisplayPath("display_path");
const QLatin1String kExportToLookup("exportToLookup");
const QLatin1String kGenerateCode("generateCode");
const QLatin1String kInclude("Include");
const QLatin1String kInput("Input");
const QLatin1String kInputWire("inputWire");
const QLatin1String kMask("mask");
const QLatin1String kMux("Mux");
const QLatin1String kName("name");
const QLatin1String kOutput("Output");
const QLatin1String kOutputWire("outputWire");
const QLatin1String kPhysical("physical");
const QLatin1String kPort("Port");
const QLatin1String kRefName("refName");
const QLatin1String kRefPort("ref_port");
const QLatin1String kRefVer("refVer");
const QLatin1String kRegister("Register");
const QLatin1String kRegisterAttribute("register");
const QLatin1String kRequiredState("requiredState");
const QLatin1String kRole("Role");
const QLatin1String kRoutable("routable");
const QLatin1String kRouteEnable("ROUTE_ENABLE");
const QLatin1String kSasName("sas_name");
const QLatin1String kSasVersion("sas_version");
const QLatin1String kShift("shift");
const QLatin1String kSignal("signal");
const QLatin1String kSubBlock("subBlock");
const QLatin1String kSwitch("Switch");
const QLatin1String kTerm("Term");
const QLatin1String kType("type");
const QLatin1String kUsageGroup("usageGroup");
const QLatin1String kValid("valid");
const QLatin1String kValue("value");
const QLatin1String kVariable("Variable");
const QLatin1String kWidth("width");
const QLatin1String kWire("Wire");
const QLatin1String kWireAttribute("wire");

// Shared texts, so that a default costs no allocation per element.
const QString &trueText()
{
    static const QString text = QStringLiteral("true");
    return text;
}

const QString &oneText()
{
    static const QString text = QStringLiteral("1");
    return text;
}

// Out-of-range numbers mean the newest version. For example, 0 and 7 both give 5, while 2 gives 2.
int clampedVersion(int version)
{
    return version >= 1 && version <= kVersions ? version : kVersions;
}

// The attributes of the element the reader stands on, looked up by local name.
class Attributes
{
public:
    explicit Attributes(const QXmlStreamReader &reader) : m_attributes(reader.attributes()) {}
    explicit Attributes(const QXmlStreamAttributes &attributes) : m_attributes(attributes) {}

    // Scans the attributes in document order and returns the first one with that local name. The
    // pointer lives only as long as this object.
    const QXmlStreamAttribute *find(QLatin1String name) const
    {
        for (const QXmlStreamAttribute &attribute : m_attributes) {
            if (attribute.name() == name)
                return &attribute;
        }
        return nullptr;
    }
    bool has(QLatin1String name) const { return find(name) != nullptr; }
    QString text(QLatin1String name) const
    {
        const QXmlStreamAttribute *attribute = find(name);
        return attribute ? attribute->value().toString() : QString();
    }
    /// The text, or the default when the attribute is absent.
    QString textOr(QLatin1String name, const QString &defaultText) const
    {
        const QXmlStreamAttribute *attribute = find(name);
        return attribute ? attribute->value().toString() : defaultText;
    }
    /// The text, or the default when the attribute is absent or empty.
    QString nonEmptyOr(QLatin1String name, const QString &defaultText) const
    {
        QString value = text(name);
        return value.isEmpty() ? defaultText : value;
    }
    // parseBoolAttribute decides the meaning of a present attribute's text. The default is used
    // only when the attribute is absent, not when it is empty.
    bool boolean(QLatin1String name, bool defaultValue) const
    {
        const QXmlStreamAttribute *attribute = find(name);
        return attribute ? parseBoolAttribute(attribute->value()) : defaultValue;
    }
    /// An unsigned decimal number; 0 when it does not convert, the largest int
    /// when it does not fit one.
    int cost(int defaultValue) const
    {
        // Examples: no attribute gives the default, "12" gives 12, "ten" gives 0 and "3000000000"
        // gives INT_MAX.
        const QXmlStreamAttribute *attribute = find(kCost);
        if (!attribute)
            return defaultValue;
        bool ok = false;
        const uint value = attribute->value().toUInt(&ok, 10);
        if (!ok)
            return 0;
        return value > uint(INT_MAX) ? INT_MAX : int(value);
    }
    /// A signed decimal 32-bit number; 0 when it does not convert.
    int number(QLatin1String name) const
    {
        const QXmlStreamAttribute *attribute = find(name);
        if (!attribute)
            return 0;
        bool ok = false;
        const int value = attribute->value().toInt(&ok, 10);
        return ok ? value : 0;
    }

private:
    QXmlStreamAttributes m_attributes;
};

// Every structural error of the stream road leaves through this exception, which takes the
// reader's position. readWithStreamReader turns it into the file's error.
[[noreturn]] void raise(const QXmlStreamReader &reader, const QString &message)
{
    throw XmlParseException(reader, message);
}

// An absent type attribute is passed on as empty text. Whatever signalTypeFromString refuses ends
// the read, with that text in the message.
KvDcSignalType signalType(const QXmlStreamReader &reader, const Attributes &attributes)
{
    const QString text = attributes.text(kType);
    bool ok = false;
    const int value = signalTypeFromString(text, &ok);
    if (!ok)
        raise(reader, tr("Unrecognized signal type %1").arg(text));
    return KvDcSignalType(value);
}

KvDcDirection direction(const QXmlStreamReader &reader, const Attributes &attributes)
{
    const QString text = attributes.text(kDirection);
    bool ok = false;
    const int value = directionFromString(text, &ok);
    if (!ok)
        raise(reader, tr("Unrecognized direction %1").arg(text));
    return KvDcDirection(value);
}

// True when xmlns is the namespace of a version below the given one; for version 3 it checks
// versions 1 and 2. A namespace of no known version is never older.
bool isOlderThan(const QString &xmlns, int version)
{
    for (int v = 1; v < version; ++v) {
        if (xmlns == ipConnectivityNamespace(v))
            return true;
    }
    return false;
}

// The root name and all five schema paths, in version order, handed to startLodraValidation when
// the stream road validates.
const viewlodra::KvLodraFileFormat &fileFormat()
{
    static const viewlodra::KvLodraFileFormat format{
        QString(kArchIp),
        {ipConnectivitySchemaPath(1), ipConnectivitySchemaPath(2), ipConnectivitySchemaPath(3),
         ipConnectivitySchemaPath(4), ipConnectivitySchemaPath(5)},
        true};
    return format;
}

// Compares exactly against the five known namespaces, so an empty or unknown namespace is never
// supported.
bool isSupportedNamespace(const QString &xmlns)
{
    for (int version = 1; version <= kVersions; ++version) {
        if (xmlns == ipConnectivityNamespace(version))
            return true;
    }
    return false;
}

// A position message of a reader without a device starts with "(": the path goes in front.
QString withPath(const QString &path, const QString &message)
{
    // Example: path a.xml with the message "(x) y" gives "a.xml(x) y", while the message "y" gives
    // "a.xml: y" through the translatable pattern.
    return message.startsWith(QLatin1Char('(')) ? path + message : tr("%1: %2").arg(path, message);
}

} // namespace

const QString &ipConnectivitySchemaPath(int version)
{
    // Built once on first use, after ensureDeviceDbSchemaResources, because each path names a
    // ":/dtd/" resource that must be registered before a schema set loads it. A version outside 1
    // to 5 gets the newest path.
    static const std::array<QString, kVersions> paths = [] {
        ensureDeviceDbSchemaResources();
        std::array<QString, kVersions> built;
        for (int v = 1; v <= kVersions; ++v)
            built[size_t(v - 1)] = QStringLiteral(":/dtd/kvipconnectivity_v%1.xsd").arg(v);
        return built;
    }();
    return paths[size_t(clampedVersion(version) - 1)];
}

const QString &ipConnectivityNamespace(int version)
{
    // Built once from deviceDbSchemaNamespace with the names kvipconnectivity_v1 to
    // kvipconnectivity_v5. Since a version out of range answers the newest namespace, membership
    // is tested by looping over 1 to kVersions rather than by a lookup here.
    static const std::array<QString, kVersions> namespaces = [] {
        std::array<QString, kVersions> built;
        for (int v = 1; v <= kVersions; ++v)
            built[size_t(v - 1)] = deviceDbSchemaNamespace(QStringLiteral("kvipconnectivity_v%1").arg(v));
        return built;
    }();
    return namespaces[size_t(clampedVersion(version) - 1)];
}

QString readRequiredState(const QXmlStreamAttributes &attributes)
{
    // Only an absent attribute becomes "NONE"; a present but empty requiredState stays empty. The
    // root reader and the Block reader both use this.
    return Attributes(attributes).textOr(kRequiredState, QStringLiteral("NONE"));
}

KvIpVariable readVariable(QXmlStreamReader &reader)
{
    const Attributes attributes(reader);
    KvIpVariable variable{attributes.text(kName), attributes.text(kValue), attributes.boolean(kExportToLookup, false)};
    // Each leaf reader ends like this once it has taken the attributes. Children and text inside
    // the element are ignored, and the reader is left on its end tag, where the caller's
    // readNextStartElement loop goes on.
    reader.skipCurrentElement();
    return variable;
}

KvIpRegister readArchIpRegister(QXmlStreamReader &reader, const QString &xmlns)
{
    const Attributes attributes(reader);
    // Version 1 names the register's kind in "control", and later versions name it in "type". Only
    // whether the kind reads ROUTE_ENABLE is kept.
    const QString kind = attributes.text(xmlns == ipConnectivityNamespace(1) ? kControlAttribute : kType);
    KvIpRegister record{attributes.text(kName), attributes.text(kMask), kind == kRouteEnable};
    reader.skipCurrentElement();
    return record;
}

KvIpPort readPort(QXmlStreamReader &reader)
{
    const Attributes attributes(reader);
    KvIpPort port;
    port.name = attributes.text(kName);
    port.displayName = attributes.nonEmptyOr(kDisplayName, port.name);
    port.width = attributes.text(kWidth);
    // Type is read before direction, so when both are unrecognized, the message names the type.
    port.type = signalType(reader, attributes);
    port.direction = direction(reader, attributes);
    port.routable = attributes.boolean(kRoutable, false);
    port.inputWire = attributes.text(kInputWire);
    port.outputWire = attributes.text(kOutputWire);
    // A port costs 50 and a wire costs 1 when no cost is given.
    port.cost = attributes.cost(50);
    port.usageGroup = attributes.text(kUsageGroup);
    reader.skipCurrentElement();
    return port;
}

KvIpWire readWire(QXmlStreamReader &reader)
{
    const Attributes attributes(reader);
    KvIpWire wire{attributes.text(kName), attributes.text(kWidth), attributes.cost(1)};
    reader.skipCurrentElement();
    return wire;
}

KvIpDefine readDefine(QXmlStreamReader &reader)
{
    const Attributes attributes(reader);
    // count defaults to "1" only when absent; an empty count stays empty.
    KvIpDefine define{attributes.text(kName), attributes.text(kValue), attributes.text(kGenerateCode),
                      attributes.textOr(kCount, oneText())};
    reader.skipCurrentElement();
    return define;
}

KvIpMuxArm readMuxArm(QXmlStreamReader &reader, bool isInput)
{
    KvIpMuxArm arm;
    {
        const Attributes attributes(reader);
        arm.name = attributes.text(kName);
        // count stays unset when the attribute is absent, so that an absent count and an empty one
        // can be told apart later. An absent or empty generateCode reads "true".
        if (const QXmlStreamAttribute *count = attributes.find(kCount))
            arm.count = count->value().toString();
        arm.value = attributes.text(kValue);
        arm.wire = attributes.text(kWireAttribute);
        arm.registerName = attributes.text(kRegisterAttribute);
        arm.shift = attributes.text(kShift);
        arm.mask = attributes.text(kMask);
        arm.define = attributes.text(kDefineAttribute);
        arm.generateCode = attributes.nonEmptyOr(kGenerateCode, trueText());
    }
    // Only Define children are kept. The loop ends on the arm's end tag or on a reader error,
    // which the caller sees through hasError.
    while (reader.readNextStartElement()) {
        if (reader.name() == kDefine)
            arm.defines.push_back(readDefine(reader));
        else
            reader.skipCurrentElement();
    }
    // This is checked after the children, so Define children count too. The raised position is
    // that of the arm's end tag; for example, an arm with value="1" and register="R" fails.
    if (!arm.value.isEmpty() && (!arm.registerName.isEmpty() || !arm.define.isEmpty() || !arm.defines.empty())) {
        raise(reader, tr("'%1' element of '%2' can't have both '%3' and register/define.")
                          .arg(isInput ? QString(kInput) : QString(kOutput), QString(kMux), QString(kValue)));
    }
    return arm;
}

KvIpMux readMux(QXmlStreamReader &reader)
{
    KvIpMux mux;
    {
        const Attributes attributes(reader);
        mux.name = attributes.text(kName);
        mux.count = attributes.text(kCount);
        mux.capacity = attributes.text(kCapacity);
        mux.type = signalType(reader, attributes);
        mux.bidirectional = attributes.boolean(kBidirectional, false);
        // physical is the only boolean here whose default is true.
        mux.physical = attributes.boolean(kPhysical, true);
        mux.cost = attributes.cost(50);
        mux.usageGroup = attributes.text(kUsageGroup);
    }
    // Input and Output arms keep their document order in two separate lists, and any other child
    // is skipped whole.
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kInput)
            mux.inputs.push_back(readMuxArm(reader, true));
        else if (name == kOutput)
            mux.outputs.push_back(readMuxArm(reader, false));
        else
            reader.skipCurrentElement();
    }
    return mux;
}

KvIpSwitchRole readSwitchRole(QXmlStreamReader &reader)
{
    const Attributes attributes(reader);
    KvIpSwitchRole role{attributes.text(kName), attributes.text(kValid)};
    reader.skipCurrentElement();
    return role;
}

KvIpSwitchControl readSwitchControl(QXmlStreamReader &reader)
{
    KvIpSwitchControl control;
    {
        const Attributes attributes(reader);
        control.type = attributes.text(kType);
        control.signal = attributes.text(kSignal);
        control.valid = attributes.text(kValid);
        // Unlike a Term or Block, a Control whose valid attribute is absent keeps empty text
        // rather than "true". count defaults to "1".
        control.count = attributes.textOr(kCount, oneText());
    }
    while (reader.readNextStartElement()) {
        if (reader.name() == kRole)
            control.roles.push_back(readSwitchRole(reader));
        else
            reader.skipCurrentElement();
    }
    return control;
}

// Before version 3, a register carries only name and mask plus an optional control="FIRMWARE".
// That control sets generateCode to "true" and answers a FIRMWARE control for the caller to add,
// while count stays "1". From version 3 on, or under a namespace of no known version, generateCode
// and count come from the attributes.
std::pair<KvIpSwitchRegister, std::optional<QString>> readSwitchRegister(QXmlStreamReader &reader,
                                                                         const QString &xmlns)
{
    const Attributes attributes(reader);
    KvIpSwitchRegister record{attributes.text(kName), attributes.text(kMask), QString(), oneText()};
    std::optional<QString> control;
    if (isOlderThan(xmlns, 3)) {
        if (attributes.text(kControlAttribute) == QLatin1String("FIRMWARE")) {
            record.generateCode = trueText();
            control = QStringLiteral("FIRMWARE");
        }
    } else {
        record.generateCode = attributes.text(kGenerateCode);
        record.count = attributes.textOr(kCount, oneText());
    }
    reader.skipCurrentElement();
    return {std::move(record), std::move(control)};
}

// Control, Register and Define children keep document order in their lists; count defaults to "1"
// and cost to 50.
KvIpSwitch readSwitch(QXmlStreamReader &reader, const QString &xmlns)
{
    KvIpSwitch record;
    {
        const Attributes attributes(reader);
        record.name = attributes.text(kName);
        record.count = attributes.textOr(kCount, oneText());
        record.type = signalType(reader, attributes);
        record.inputWire = attributes.text(kInputWire);
        record.outputWire = attributes.text(kOutputWire);
        record.cost = attributes.cost(50);
    }
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kControl) {
            record.controls.push_back(readSwitchControl(reader));
        } else if (name == kRegister) {
            // The FIRMWARE control made from an old register joins the controls list at the
            // register's place in document order.
            auto [switchRegister, control] = readSwitchRegister(reader, xmlns);
            if (control)
                record.controls.push_back(KvIpSwitchControl{*control, QString(), trueText(), oneText(), {}});
            record.registers.push_back(std::move(switchRegister));
        } else if (name == kDefine) {
            record.defines.push_back(readDefine(reader));
        } else {
            reader.skipCurrentElement();
        }
    }
    return record;
}

KvIpTerm readTerm(QXmlStreamReader &reader)
{
    const Attributes attributes(reader);
    KvIpTerm term;
    term.name = attributes.text(kName);
    term.displayName = attributes.nonEmptyOr(kDisplayName, term.name);
    term.wire = attributes.text(kWireAttribute);
    // Terms read direction before type, the opposite order to ports, so a term with both wrong
    // reports its direction.
    term.direction = direction(reader, attributes);
    term.type = signalType(reader, attributes);
    // valid defaults to "true" when absent or empty, as it does for Blocks and Connections.
    term.valid = attributes.nonEmptyOr(kValid, trueText());
    reader.skipCurrentElement();
    return term;
}

namespace {

QString dependentBlockType(QXmlStreamReader &reader)
{
    // Only the type attribute of a DependentBlock is kept; one without it adds an empty entry.
    QString type = Attributes(reader).text(kType);
    reader.skipCurrentElement();
    return type;
}

} // namespace

KvIpBlock readBlock(QXmlStreamReader &reader)
{
    KvIpBlock block;
    {
        const Attributes attributes(reader);
        block.type = attributes.text(kType);
        block.displayName = attributes.text(kDisplayName);
        block.displayPath = attributes.text(kDisplayPath);
        block.count = attributes.text(kCount);
        // requiredState is read from a second attribute list of the same element, and is "NONE"
        // when absent.
        block.requiredState = readRequiredState(reader.attributes());
        block.valid = attributes.nonEmptyOr(kValid, trueText());
    }
    // Terms, DependentBlock types and Variables are kept in document order, and any other child is
    // skipped whole.
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kTerm)
            block.terms.push_back(readTerm(reader));
        else if (name == kDependentBlock)
            block.dependentBlocks.append(dependentBlockType(reader));
        else if (name == kVariable)
            block.variables.push_back(readVariable(reader));
        else
            reader.skipCurrentElement();
    }
    return block;
}

KvIpInclude readInclude(QXmlStreamReader &reader)
{
    KvIpInclude include;
    {
        const Attributes attributes(reader);
        include.refName = attributes.text(kRefName);
        // A refVer that is absent or is not a decimal int becomes 0.
        include.refVer = attributes.number(kRefVer);
        include.count = attributes.text(kCount);
        include.subBlock = attributes.boolean(kSubBlock, false);
    }
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kConnection) {
            const Attributes attributes(reader);
            // Connections are filed by their wire, so a second Connection on the same wire
            // replaces the first.
            include.connections.insert(attributes.text(kWireAttribute),
                                       KvIpConnection{attributes.text(kRefPort),
                                                      attributes.nonEmptyOr(kValid, trueText())});
            reader.skipCurrentElement();
        } else if (name == kVariable) {
            include.variables.push_back(readVariable(reader));
        } else {
            reader.skipCurrentElement();
        }
    }
    return include;
}

// Called with the reader on the ArchIP start tag; it reads the attributes, then the children up to
// the root's end tag. Malformed XML ends the loops without throwing, so the caller checks
// hasError. Unknown children are skipped.
std::shared_ptr<KvIpConnectivity> readArchIp(QXmlStreamReader &reader, const QString &xmlns)
{
    KvIpConnectivity record;
    {
        const Attributes attributes(reader);
        record.type = attributes.text(kType);
        record.displayName = attributes.text(kDisplayName);
        record.displayPath = attributes.text(kDisplayPath);
        record.sasName = attributes.text(kSasName);
        record.sasVersion = attributes.number(kSasVersion);
        record.requiredState = readRequiredState(reader.attributes());
    }
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kMux)
            record.muxes.push_back(readMux(reader));
        else if (name == kPort)
            record.ports.push_back(readPort(reader));
        else if (name == kWire)
            record.wires.push_back(readWire(reader));
        else if (name == kRegister)
            record.registers.push_back(readArchIpRegister(reader, xmlns));
        else if (name == kSwitch)
            record.switches.push_back(readSwitch(reader, xmlns));
        else if (name == kBlock)
            record.blocks.push_back(readBlock(reader));
        else if (name == kInclude)
            record.includes.push_back(readInclude(reader));
        else if (name == kVariable)
            record.variables.push_back(readVariable(reader));
        else if (name == kDependentBlock)
            record.dependentBlocks.append(dependentBlockType(reader));
        else
            reader.skipCurrentElement();
    }
    return std::make_shared<KvIpConnectivity>(std::move(record));
}

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

QStringView viewOf(const XMLCh *text)
{
    // XMLCh text is null-terminated UTF-16, so the view measures it up to the terminator and
    // points into the parser's memory. toString is needed to keep the text past the callback.
    return QStringView(reinterpret_cast<const char16_t *>(text));
}

// Thrown to leave a read that the stream reader must do instead.
using ReadWithStreamReader = tessaly::zel::shared_toolkit::xml_utils::GiveUpParse;

// The attributes of a SAX2 start tag, with the lookups of Attributes above.
class SaxAttributes
{
public:
    // Keeps a reference to the parser's attributes, which is valid only inside the startElement
    // call that made this object.
    explicit SaxAttributes(const xc::Attributes &attributes) : m_attributes(attributes) {}

    // The same lookup as Attributes::find: the first match by local name in order, or null.
    const XMLCh *find(QLatin1String name) const
    {
        const XMLSize_t count = m_attributes.getLength();
        for (XMLSize_t i = 0; i < count; ++i) {
            if (viewOf(m_attributes.getLocalName(i)) == name)
                return m_attributes.getValue(i);
        }
        return nullptr;
    }
    QString text(QLatin1String name) const
    {
        const XMLCh *const value = find(name);
        return value ? viewOf(value).toString() : QString();
    }
    QString textOr(QLatin1String name, const QString &defaultText) const
    {
        const XMLCh *const value = find(name);
        return value ? viewOf(value).toString() : defaultText;
    }
    QString nonEmptyOr(QLatin1String name, const QString &defaultText) const
    {
        QString value = text(name);
        return value.isEmpty() ? defaultText : value;
    }
    bool boolean(QLatin1String name, bool defaultValue) const
    {
        const XMLCh *const value = find(name);
        return value ? parseBoolAttribute(viewOf(value)) : defaultValue;
    }
    int cost(int defaultValue) const
    {
        const XMLCh *const value = find(kCost);
        if (!value)
            return defaultValue;
        bool ok = false;
        const uint number = viewOf(value).toUInt(&ok, 10);
        if (!ok)
            return 0;
        return number > uint(INT_MAX) ? INT_MAX : int(number);
    }
    int number(QLatin1String name) const
    {
        const XMLCh *const value = find(name);
        if (!value)
            return 0;
        bool ok = false;
        const int number = viewOf(value).toInt(&ok, 10);
        return ok ? number : 0;
    }
    // Where Attributes raises a positioned error, these give up the SAX read instead. The stream
    // road then reports the same failure with its position.
    KvDcSignalType signalType() const
    {
        bool ok = false;
        const int type = signalTypeFromString(text(kType), &ok);
        if (!ok)
            throw ReadWithStreamReader();
        return KvDcSignalType(type);
    }
    KvDcDirection direction() const
    {
        bool ok = false;
        const int direction = directionFromString(text(kDirection), &ok);
        if (!ok)
            throw ReadWithStreamReader();
        return KvDcDirection(direction);
    }

private:
    const xc::Attributes &m_attributes;
};

/// The record readArchIp gives, from a SAX2 parse. Anything the stream reader reports
/// (a defect, a DOCTYPE, another root or namespace, a value it refuses) ends the
/// parse with ReadWithStreamReader, so that it gives the message with its position.
/// Elements that the element readers read from their start tag or skip have their
/// content left out here the same way.
class IpConnectivityHandler : public xc::DefaultHandler
{
public:
    KvIpConnectivity record;
    /// The root's default namespace.
    QString xmlns;

    void startPrefixMapping(const XMLCh *const prefix, const XMLCh *const uri) override
    {
        // The declarations of the root come before its start tag; the first one counts.
        if (m_open == 0 && viewOf(prefix).isEmpty() && !m_rootNamespace)
            m_rootNamespace = viewOf(uri).toString();
    }

    // m_open counts every opened element, and while an element's content is left out nothing else
    // is done. The top frame is copied, because the pushes below can move the frame vector.
    void startElement(const XMLCh *const, const XMLCh *const localname, const XMLCh *const,
                      const xc::Attributes &attributes) override
    {
        ++m_open;
        if (m_skipBelow != 0)
            return;
        const QStringView name = viewOf(localname);
        const SaxAttributes read(attributes);
        if (m_frames.empty()) {
            startRoot(name, read);
            return;
        }
        const Frame frame = m_frames.back();
        switch (frame.kind) {
        case Kind::Root:
            startRootChild(name, read);
            return;
        case Kind::Mux:
            if (name == kInput || name == kOutput) {
                auto *mux = static_cast<KvIpMux *>(frame.target);
                std::vector<KvIpMuxArm> &arms = name == kInput ? mux->inputs : mux->outputs;
                // The arm's pointer stays valid while the arm is open. The Mux frame below it is
                // not on top, so that arm list gets no more entries.
                arms.push_back(muxArm(read));
                m_frames.push_back({Kind::MuxArm, &arms.back()});
                return;
            }
            break;
        case Kind::MuxArm:
            if (name == kDefine)
                static_cast<KvIpMuxArm *>(frame.target)->defines.push_back(define(read));
            break;
        case Kind::Switch:
            startSwitchChild(*static_cast<KvIpSwitch *>(frame.target), name, read);
            return;
        case Kind::Control:
            if (name == kRole)
                static_cast<KvIpSwitchControl *>(frame.target)->roles.push_back({read.text(kName), read.text(kValid)});
            break;
        case Kind::Block: {
            auto *block = static_cast<KvIpBlock *>(frame.target);
            if (name == kTerm)
                block->terms.push_back(term(read));
            else if (name == kDependentBlock)
                block->dependentBlocks.append(read.text(kType));
            else if (name == kVariable)
                block->variables.push_back(variable(read));
            break;
        }
        case Kind::Include: {
            auto *include = static_cast<KvIpInclude *>(frame.target);
            if (name == kConnection)
                include->connections.insert(read.text(kWireAttribute),
                                            KvIpConnection{read.text(kRefPort), read.nonEmptyOr(kValid, trueText())});
            else if (name == kVariable)
                include->variables.push_back(variable(read));
            break;
        }
        }
        // Read from its start tag, or of no interest: its content is skipped.
        m_skipBelow = m_open;
    }

    // Trace for an ArchIP holding one Port: the root opens at level 1 with a Root frame. The Port
    // opens at level 2 and sets m_skipBelow to 2. The Port's end finds level 2, clears the skip
    // and pops nothing. The root's end then pops the Root frame.
    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override
    {
        if (m_skipBelow != 0) {
            if (m_open == m_skipBelow)
                m_skipBelow = 0;
        } else {
            const Frame &frame = m_frames.back();
            // Applies the same value-versus-register/define rule as readMuxArm, once the arm's
            // Defines are in. A breach gives up, so the stream road raises the positioned message.
            if (frame.kind == Kind::MuxArm) {
                const auto *arm = static_cast<const KvIpMuxArm *>(frame.target);
                if (!arm->value.isEmpty()
                    && (!arm->registerName.isEmpty() || !arm->define.isEmpty() || !arm->defines.empty()))
                    throw ReadWithStreamReader();
            }
            m_frames.pop_back();
        }
        --m_open;
    }

    // Warnings are ignored, while errors and fatal errors give up, so the stream road reports them
    // with positions.
    void warning(const xc::SAXParseException &) override {}
    void error(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }
    void fatalError(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }

private:
    // There is one kind for each element that keeps a frame, and the kind tells what target points
    // to.
    enum class Kind { Root, Mux, MuxArm, Switch, Control, Block, Include };
    struct Frame
    {
        Kind kind;
        /// The record the element's children go to; it stays in place while the element is open.
        void *target;
    };

    // The root must be ArchIP, with a default namespace of a supported version declared on it.
    // Otherwise the stream road reads the file and names the problem.
    void startRoot(QStringView name, const SaxAttributes &read)
    {
        if (name != kArchIp || !m_rootNamespace || !isSupportedNamespace(*m_rootNamespace))
            throw ReadWithStreamReader();
        xmlns = *m_rootNamespace;
        record.type = read.text(kType);
        record.displayName = read.text(kDisplayName);
        record.displayPath = read.text(kDisplayPath);
        record.sasName = read.text(kSasName);
        record.sasVersion = read.number(kSasVersion);
        record.requiredState = read.textOr(kRequiredState, QStringLiteral("NONE"));
        m_frames.push_back({Kind::Root, &record});
    }

    // Mux, Switch, Block and Include push a frame and read their children. Port, Wire, Register,
    // Variable and DependentBlock are read whole from the start tag. Any other element, known or
    // not, has its content left out.
    void startRootChild(QStringView name, const SaxAttributes &read)
    {
        if (name == kMux) {
            record.muxes.push_back(mux(read));
            m_frames.push_back({Kind::Mux, &record.muxes.back()});
            return;
        }
        if (name == kSwitch) {
            record.switches.push_back(switchOf(read));
            m_frames.push_back({Kind::Switch, &record.switches.back()});
            return;
        }
        if (name == kBlock) {
            record.blocks.push_back(block(read));
            m_frames.push_back({Kind::Block, &record.blocks.back()});
            return;
        }
        if (name == kInclude) {
            record.includes.push_back(include(read));
            m_frames.push_back({Kind::Include, &record.includes.back()});
            return;
        }
        if (name == kPort) {
            record.ports.push_back(port(read));
        } else if (name == kWire) {
            record.wires.push_back(KvIpWire{read.text(kName), read.text(kWidth), read.cost(1)});
        } else if (name == kRegister) {
            // Picks the register kind's attribute by version, as readArchIpRegister does; xmlns is
            // set by now, because the root opened first.
            const QString kind = read.text(xmlns == ipConnectivityNamespace(1) ? kControlAttribute : kType);
            record.registers.push_back(KvIpRegister{read.text(kName), read.text(kMask), kind == kRouteEnable});
        } else if (name == kVariable) {
            record.variables.push_back(variable(read));
        } else if (name == kDependentBlock) {
            record.dependentBlocks.append(read.text(kType));
        }
        m_skipBelow = m_open;
    }

    // Mirrors readSwitchControl and readSwitchRegister, including the FIRMWARE control made for
    // registers before version 3. A Control pushes a frame for its Roles.
    void startSwitchChild(KvIpSwitch &parent, QStringView name, const SaxAttributes &read)
    {
        if (name == kControl) {
            KvIpSwitchControl control;
            control.type = read.text(kType);
            control.signal = read.text(kSignal);
            control.valid = read.text(kValid);
            control.count = read.textOr(kCount, oneText());
            parent.controls.push_back(std::move(control));
            m_frames.push_back({Kind::Control, &parent.controls.back()});
            return;
        }
        if (name == kRegister) {
            KvIpSwitchRegister switchRegister{read.text(kName), read.text(kMask), QString(), oneText()};
            if (isOlderThan(xmlns, 3)) {
                if (read.text(kControlAttribute) == QLatin1String("FIRMWARE")) {
                    switchRegister.generateCode = trueText();
                    parent.controls.push_back(
                        KvIpSwitchControl{QStringLiteral("FIRMWARE"), QString(), trueText(), oneText(), {}});
                }
            } else {
                switchRegister.generateCode = read.text(kGenerateCode);
                switchRegister.count = read.textOr(kCount, oneText());
            }
            parent.registers.push_back(std::move(switchRegister));
        } else if (name == kDefine) {
            parent.defines.push_back(define(read));
        }
        m_skipBelow = m_open;
    }

    // Each helper below must change together with the stream-road reader of the same element.
    // Otherwise the two roads would build different records from one file.
    static KvIpVariable variable(const SaxAttributes &read)
    {
        return KvIpVariable{read.text(kName), read.text(kValue), read.boolean(kExportToLookup, false)};
    }

    static KvIpDefine define(const SaxAttributes &read)
    {
        return KvIpDefine{read.text(kName), read.text(kValue), read.text(kGenerateCode), read.textOr(kCount, oneText())};
    }

    static KvIpPort port(const SaxAttributes &read)
    {
        KvIpPort port;
        port.name = read.text(kName);
        port.displayName = read.nonEmptyOr(kDisplayName, port.name);
        port.width = read.text(kWidth);
        // An unrecognized type or direction throws from SaxAttributes and abandons the SAX read of
        // the whole file.
        port.type = read.signalType();
        port.direction = read.direction();
        port.routable = read.boolean(kRoutable, false);
        port.inputWire = read.text(kInputWire);
        port.outputWire = read.text(kOutputWire);
        port.cost = read.cost(50);
        port.usageGroup = read.text(kUsageGroup);
        return port;
    }

    static KvIpMuxArm muxArm(const SaxAttributes &read)
    {
        KvIpMuxArm arm;
        arm.name = read.text(kName);
        if (const XMLCh *const count = read.find(kCount))
            arm.count = viewOf(count).toString();
        arm.value = read.text(kValue);
        arm.wire = read.text(kWireAttribute);
        arm.registerName = read.text(kRegisterAttribute);
        arm.shift = read.text(kShift);
        arm.mask = read.text(kMask);
        arm.define = read.text(kDefineAttribute);
        arm.generateCode = read.nonEmptyOr(kGenerateCode, trueText());
        return arm;
    }

    static KvIpMux mux(const SaxAttributes &read)
    {
        KvIpMux mux;
        mux.name = read.text(kName);
        mux.count = read.text(kCount);
        mux.capacity = read.text(kCapacity);
        mux.type = read.signalType();
        mux.bidirectional = read.boolean(kBidirectional, false);
        mux.physical = read.boolean(kPhysical, true);
        mux.cost = read.cost(50);
        mux.usageGroup = read.text(kUsageGroup);
        return mux;
    }

    static KvIpSwitch switchOf(const SaxAttributes &read)
    {
        KvIpSwitch record;
        record.name = read.text(kName);
        record.count = read.textOr(kCount, oneText());
        record.type = read.signalType();
        record.inputWire = read.text(kInputWire);
        record.outputWire = read.text(kOutputWire);
        record.cost = read.cost(50);
        return record;
    }

    static KvIpTerm term(const SaxAttributes &read)
    {
        KvIpTerm term;
        term.name = read.text(kName);
        term.displayName = read.nonEmptyOr(kDisplayName, term.name);
        term.wire = read.text(kWireAttribute);
        term.direction = read.direction();
        term.type = read.signalType();
        term.valid = read.nonEmptyOr(kValid, trueText());
        return term;
    }

    static KvIpBlock block(const SaxAttributes &read)
    {
        KvIpBlock block;
        block.type = read.text(kType);
        block.displayName = read.text(kDisplayName);
        block.displayPath = read.text(kDisplayPath);
        block.count = read.text(kCount);
        block.requiredState = read.textOr(kRequiredState, QStringLiteral("NONE"));
        block.valid = read.nonEmptyOr(kValid, trueText());
        return block;
    }

    static KvIpInclude include(const SaxAttributes &read)
    {
        KvIpInclude include;
        include.refName = read.text(kRefName);
        include.refVer = read.number(kRefVer);
        include.count = read.text(kCount);
        include.subBlock = read.boolean(kSubBlock, false);
        return include;
    }

    // Unset when the root declares no default namespace, in which case startRoot gives up.
    std::optional<QString> m_rootNamespace;
    // The open elements that take children, innermost last; each target points into record.
    std::vector<Frame> m_frames;
    /// Open elements, the root included.
    int m_open = 0;
    /// While not 0, the level of an element whose content is left out.
    int m_skipBelow = 0;
};

/// The record of a document read with Xerces SAX2, and the root's default namespace;
/// null when the stream reader must read it instead (see IpConnectivityHandler), or
/// the XML library does not run.
std::shared_ptr<KvIpConnectivity> readWithSax(const QByteArray &content, QString &xmlns)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    // Without a started XML library, the SAX road is skipped and the stream road reads the file.
    if (!xu::xercesStartedForProcess())
        return nullptr;
    IpConnectivityHandler handler;
    static const XMLCh systemId[] = {u'i', u'p', 0};
    // A parse that gives up or fails answers null; the half-filled handler is dropped and nothing
    // it read is kept.
    if (!xu::parseUnvalidated(handler, content.constData(), size_t(content.size()), systemId))
        return nullptr;
    // xmlns is written only on success.
    xmlns = std::move(handler.xmlns);
    return std::make_shared<KvIpConnectivity>(std::move(handler.record));
}

} // namespace

namespace {

using tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet;

// Schema sets of the IP connectivity schemas, each used by one thread at a time and
// kept for the process: a set compiles a grammar once, on its first validation
// against it, and validations on several threads take no turns on one lock.
class SchemaSetPool
{
public:
    // There is one pool for the process, made on first use, and sets given back stay in it for
    // later loads.
    static SchemaSetPool &instance()
    {
        static SchemaSetPool pool;
        return pool;
    }

    /// A free set, or a new one made on this thread (the XML library is started on the
    /// thread that makes a set). Throws XmlParseException when a schema does not load.
    std::unique_ptr<XmlSchemaSet> take()
    {
        {
            // The lock covers only the list. A new set is built outside it, so threads that build
            // sets do not wait on each other.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<XmlSchemaSet> set = std::move(m_free.back());
                m_free.pop_back();
                return set;
            }
        }
        ensureDeviceDbSchemaResources();
        auto set = std::make_unique<XmlSchemaSet>();
        // A new set gets the schemas of all five versions, so any supported namespace finds its
        // schema.
        for (int version = 1; version <= kVersions; ++version)
            set->addSchema(ipConnectivitySchemaPath(version));
        return set;
    }

    // A set given back may later be taken by any thread, by one at a time.
    void give(std::unique_ptr<XmlSchemaSet> set)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(set));
    }

    /// Makes sets on this thread until count are free, so that as many threads find one.
    void fill(size_t count)
    {
        // Example: with one set free and count 3, two sets are made on this thread and then both
        // are given back, leaving three free. All are made before any is given, so that take does
        // not hand a just-given set back.
        std::vector<std::unique_ptr<XmlSchemaSet>> made;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_free.size() >= count)
                return;
            count -= m_free.size();
        }
        for (size_t i = 0; i < count; ++i)
            made.push_back(take());
        for (std::unique_ptr<XmlSchemaSet> &set : made)
            give(std::move(set));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<XmlSchemaSet>> m_free;
};

/// The schema validation of the unpacked bytes against the schema of xmlns, on a set of
/// the pool; nothing when no set has that schema (the reader's road then says so with
/// the position).
std::optional<KvErrorInfo> validateWithPool(const QString &path, const QByteArray &content, const QString &xmlns)
{
    // A set that cannot be made ends in an error naming the path. Otherwise the set goes back to
    // the pool after one validation.
    SchemaSetPool &pool = SchemaSetPool::instance();
    std::unique_ptr<XmlSchemaSet> set;
    try {
        set = pool.take();
    } catch (const XmlParseException &e) {
        return makeErrorInfo(tr("%1: %2").arg(path, e.message()));
    }
    std::optional<KvErrorInfo> verdict;
    // No schema for xmlns gives no verdict, which loadFile reads as leaving the decision to the
    // stream road.
    if (set->hasSchemaFor(xmlns))
        verdict = set->validateBuffer(content, path, xmlns);
    pool.give(std::move(set));
    return verdict;
}

/// The root's default namespace as the reader's road reads it; empty when it has none
/// or the root is not reached.
QString rootNamespaceOf(const QByteArray &content)
{
    // Reads only as far as the root, apart from the full read, so that the early validation knows
    // its schema before the SAX road starts.
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    try {
        // Any parse failure before the root gives empty text, which matches no supported
        // namespace, so no early validation starts.
        return readRootNamespace(reader, QString(kArchIp));
    } catch (const XmlParseException &) {
        return QString();
    }
}

/// The reader's road: the stream reader reads the file and gives every message with its
/// position; the validation, when asked, runs as before (its verdict first).
KvResultOrError<std::shared_ptr<KvIpConnectivity>> readWithStreamReader(const QString &path, const QByteArray &content,
                                                                        bool validate)
{
    // Through a device: the reader decodes a piece at a time, not a wider copy of the whole.
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    QString xmlns;
    try {
        // A missing or wrong root, or a namespace of no supported version, fails at once with its
        // position, before any validation starts.
        xmlns = readRootNamespace(reader, QString(kArchIp));
        if (!isSupportedNamespace(xmlns))
            raise(reader, tr("Unsupported ip connectivity schema version: %1").arg(xmlns));
    } catch (const XmlParseException &e) {
        return makeErrorInfo(withPath(path, e.message()));
    }

    std::future<KvErrorInfo> validation;
    // The validation starts before the element read, and its future is collected after it.
    if (validate)
        validation = viewlodra::startLodraValidation(path, content, fileFormat());

    std::shared_ptr<KvIpConnectivity> record;
    QString readError;
    try {
        record = readArchIp(reader, xmlns);
        // Broken XML after the root's start tag fails the file instead of giving part of it.
        if (reader.hasError())
            readError = XmlParseException(reader, QString()).message();
    } catch (const XmlParseException &e) {
        readError = e.message();
    }
    // The validation's verdict comes first, as if it had run before the read.
    if (validation.valid()) {
        // get waits for the validation. An error there wins over any read error, and a success
        // lets the read's own outcome decide.
        KvErrorInfo validated = validation.get();
        if (validated.isError())
            return validated;
    }
    // A read error keeps its position, because withPath puts the path in front or as "path:
    // message".
    if (!readError.isEmpty() || !record)
        return makeErrorInfo(withPath(path, readError));
    return KvResultOrError<std::shared_ptr<KvIpConnectivity>>(std::move(record));
}

/// loadIpConnectivityFile; overlap validates a large file on a second thread while it is
/// read (the folder loader reads several files at once instead).
KvResultOrError<std::shared_ptr<KvIpConnectivity>> loadFile(const QString &path, bool validate, bool overlap)
{
    try {
        // A file that does not open answers "Could not open file" with the path and the file's
        // reason.
        KvInputFile file(path, kvinputbound::kDataFile);
        if (!file.isOpen())
            return makeErrorInfo(QObject::tr("Could not open file: %1. %2").arg(path, file.reason()));
        // A failed unpack, or one that gives no bytes, is an error that names the path.
        auto unpacked = readPackedDataFile(&file.device());
        if (unpacked.isError() || !unpacked.hasValue())
            return makeErrorInfo(tr("%1: %2").arg(path, unpacked.error().message()));
        const QByteArray content = std::move(unpacked).value();
        // The device is closed once the bytes are in memory, and every later step reads content.
        file.device().close();

        // SAX2 first: it reads the common, sound file at a fraction of the stream reader's cost.
        std::future<std::optional<KvErrorInfo>> early;
        // Only a large file, with validation asked and overlap allowed, is validated on a second
        // thread during the SAX read. The lambda holds path and content by reference; both stay
        // alive because a std::async future waits in its destructor.
        if (validate && overlap && content.size() >= kParallelValidationSize) {
            const QString xmlns = rootNamespaceOf(content);
            if (isSupportedNamespace(xmlns)) {
                try {
                    early = std::async(std::launch::async,
                                       [&path, &content, xmlns] { return validateWithPool(path, content, xmlns); });
                } catch (const std::system_error &) {
                    // No thread: validated after the read.
                }
            }
        }
        QString xmlns;
        // A SAX read with a failed validation gives the validation's error. A SAX read with no
        // validation asked, or with a passing verdict, gives the record. A SAX read with
        // validation asked but no verdict (no schema for the namespace) falls to the stream road,
        // as does a SAX read that gave up.
        if (std::shared_ptr<KvIpConnectivity> record = readWithSax(content, xmlns)) {
            std::optional<KvErrorInfo> verdict;
            if (early.valid())
                verdict = early.get();
            else if (validate)
                verdict = validateWithPool(path, content, xmlns);
            if (verdict && verdict->isError())
                return *verdict;
            if (!validate || verdict)
                return KvResultOrError<std::shared_ptr<KvIpConnectivity>>(std::move(record));
        }
        // The early validation is waited for and its result dropped before the stream road, which
        // runs its own validation.
        if (early.valid())
            early.wait();
        return readWithStreamReader(path, content, validate);
    } catch (const std::exception &e) {
        return viewlodra::lodraExceptionError(path, &e);
    } catch (...) {
        return viewlodra::lodraExceptionError(path, nullptr);
    }
}

} // namespace

KvResultOrError<std::shared_ptr<KvIpConnectivity>> loadIpConnectivityFile(const QString &path, bool validate)
{
    // A single file may overlap validation with reading. The folder loader passes false because
    // its files already run on several threads.
    return loadFile(path, validate, true);
}

KvResultOrError<std::shared_ptr<KvIpConnectivityMap>> loadIpConnectivityMap(const QString &path, bool validate)
{
    // A folder that is missing or cannot be listed is a failure, not an empty map.
    const QFileInfo folder(path);
    // An empty path fails here as well.
    if (path.isEmpty() || !folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return makeErrorInfo(tr("Cannot read the IP connectivity folder '%1'.").arg(path));
    auto map = std::make_shared<KvIpConnectivityMap>();
    try {
        // Files only: hidden files and folders are left out, and linked folders are not followed.
        QStringList paths;
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());

        // The files are read on a few threads (validations take turns on the one
        // schema set); they are filed and logged afterwards in the folder's order.
        using FileResult = KvResultOrError<std::shared_ptr<KvIpConnectivity>>;
        // There is one slot per path, filled by whichever thread takes its index; an empty slot
        // means the file was never reached.
        std::vector<std::optional<FileResult>> results(size_t(paths.size()));
        std::atomic<size_t> next{0};
        // Each thread takes the next unclaimed index from the atomic counter until none are left,
        // so each file is loaded once and each slot has one writer. With three threads and five
        // files, indexes 0, 1 and 2 go out first, then 3 and 4 go to whichever threads finish
        // first.
        const auto work = [&] {
            for (size_t i = next++; i < results.size(); i = next++)
                results[i] = loadFile(paths[qsizetype(i)], validate, false);
        };
        // No files give zero threads: no helper starts and work() returns at once.
        const size_t threads = std::min<size_t>({size_t(std::max(1, QThread::idealThreadCount())), kMaxLoadThreads,
                                                 (results.size() + kFilesPerThread - 1) / kFilesPerThread});
        if (validate) {
            ipConnectivitySchemaPath(kVersions); // registers the schema resources on this thread
            // A schema set for each thread, made here: the XML library starts on this thread.
            try {
                // A schema that does not load stops the fill. Each file's validateWithPool then
                // tries take again and reports the error with its path.
                SchemaSetPool::instance().fill(threads);
            } catch (const XmlParseException &) {
                // Each file reports it.
            }
        }
        std::vector<std::future<void>> helpers;
        // Helpers start at 1 because the calling thread also runs work().
        for (size_t t = 1; t < threads; ++t) {
            try {
                helpers.push_back(std::async(std::launch::async, work));
            } catch (const std::system_error &) {
                break; // no more threads: the others do the work
            }
        }
        work();
        // get waits for each helper and rethrows whatever escaped it, which the catch below logs
        // before any record is filed.
        for (std::future<void> &helper : helpers)
            helper.get();

        // Results are filed in listing order, so for a duplicate name and version the first file
        // listed keeps its place. Failed files are only logged on the development category.
        for (std::optional<FileResult> &result : results) {
            if (!result || result->isError() || !result->hasValue() || !result->value()) {
                if (result)
                    qCDebug(lcDevelopment).noquote() << result->error().message();
                continue;
            }
            map->insert(std::move(*result).value());
        }
    } catch (const std::exception &e) {
        qCDebug(lcDevelopment).noquote() << viewlodra::lodraExceptionError(path, &e).message();
    }
    // The load always reports success, even when every file failed or an exception cut it short.
    // The map then holds whatever was filed, possibly nothing.
    return KvResultOrError<std::shared_ptr<KvIpConnectivityMap>>(KvErrorInfo::success(), std::move(map));
}

} // namespace velden::config_toolkit::devicedb::viewstudio
