#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"

#include "shared/packeddatafile.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/logcategories.h"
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
#include <system_error>
#include <vector>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

using tessaly::zel::shared_toolkit::readPackedDataFile;
using tessaly::zel::shared_toolkit::xml_utils::parseBoolAttribute;
using tessaly::zel::shared_toolkit::xml_utils::readRootNamespace;
using tessaly::zel::shared_toolkit::xml_utils::XmlParseException;

constexpr int kVersions = 5;
constexpr size_t kMaxLoadThreads = 4;
constexpr size_t kFilesPerThread = 8;

QString tr(const char *text)
{
    return QCoreApplication::translate("KvIpConnectivity", text);
}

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
    bool boolean(QLatin1String name, bool defaultValue) const
    {
        const QXmlStreamAttribute *attribute = find(name);
        return attribute ? parseBoolAttribute(attribute->value()) : defaultValue;
    }
    /// An unsigned decimal number; 0 when it does not convert, the largest int
    /// when it does not fit one.
    int cost(int defaultValue) const
    {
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

[[noreturn]] void raise(const QXmlStreamReader &reader, const QString &message)
{
    throw XmlParseException(reader, message);
}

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

bool isOlderThan(const QString &xmlns, int version)
{
    for (int v = 1; v < version; ++v) {
        if (xmlns == ipConnectivityNamespace(v))
            return true;
    }
    return false;
}

const viewlodra::KvLodraFileFormat &fileFormat()
{
    static const viewlodra::KvLodraFileFormat format{
        QString(kArchIp),
        {ipConnectivitySchemaPath(1), ipConnectivitySchemaPath(2), ipConnectivitySchemaPath(3),
         ipConnectivitySchemaPath(4), ipConnectivitySchemaPath(5)},
        true};
    return format;
}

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
    return message.startsWith(QLatin1Char('(')) ? path + message : tr("%1: %2").arg(path, message);
}

} // namespace

const QString &ipConnectivitySchemaPath(int version)
{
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
    return Attributes(attributes).textOr(kRequiredState, QStringLiteral("NONE"));
}

KvIpVariable readVariable(QXmlStreamReader &reader)
{
    const Attributes attributes(reader);
    KvIpVariable variable{attributes.text(kName), attributes.text(kValue), attributes.boolean(kExportToLookup, false)};
    reader.skipCurrentElement();
    return variable;
}

KvIpRegister readArchIpRegister(QXmlStreamReader &reader, const QString &xmlns)
{
    const Attributes attributes(reader);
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
    port.type = signalType(reader, attributes);
    port.direction = direction(reader, attributes);
    port.routable = attributes.boolean(kRoutable, false);
    port.inputWire = attributes.text(kInputWire);
    port.outputWire = attributes.text(kOutputWire);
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
    while (reader.readNextStartElement()) {
        if (reader.name() == kDefine)
            arm.defines.push_back(readDefine(reader));
        else
            reader.skipCurrentElement();
    }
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
        mux.physical = attributes.boolean(kPhysical, true);
        mux.cost = attributes.cost(50);
        mux.usageGroup = attributes.text(kUsageGroup);
    }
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
    term.direction = direction(reader, attributes);
    term.type = signalType(reader, attributes);
    term.valid = attributes.nonEmptyOr(kValid, trueText());
    reader.skipCurrentElement();
    return term;
}

namespace {

QString dependentBlockType(QXmlStreamReader &reader)
{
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
        block.requiredState = readRequiredState(reader.attributes());
        block.valid = attributes.nonEmptyOr(kValid, trueText());
    }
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
        include.refVer = attributes.number(kRefVer);
        include.count = attributes.text(kCount);
        include.subBlock = attributes.boolean(kSubBlock, false);
    }
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kConnection) {
            const Attributes attributes(reader);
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

KvResultOrError<std::shared_ptr<KvIpConnectivity>> loadIpConnectivityFile(const QString &path, bool validate)
{
    try {
        KvInputFile file(path, kvinputbound::kDataFile);
        if (!file.isOpen())
            return makeErrorInfo(QObject::tr("Could not open file: %1. %2").arg(path, file.reason()));
        auto unpacked = readPackedDataFile(&file.device());
        if (unpacked.isError() || !unpacked.hasValue())
            return makeErrorInfo(tr("%1: %2").arg(path, unpacked.error().message()));
        const QByteArray content = std::move(unpacked).value();
        file.device().close();

        // Through a device: the reader decodes a piece at a time, not a wider copy of the whole.
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&buffer);
        QString xmlns;
        try {
            xmlns = readRootNamespace(reader, QString(kArchIp));
            if (!isSupportedNamespace(xmlns))
                raise(reader, tr("Unsupported ip connectivity schema version: %1").arg(xmlns));
        } catch (const XmlParseException &e) {
            return makeErrorInfo(withPath(path, e.message()));
        }

        std::future<KvErrorInfo> validation;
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
            KvErrorInfo validated = validation.get();
            if (validated.isError())
                return validated;
        }
        if (!readError.isEmpty() || !record)
            return makeErrorInfo(withPath(path, readError));
        return KvResultOrError<std::shared_ptr<KvIpConnectivity>>(std::move(record));
    } catch (const std::exception &e) {
        return viewlodra::lodraExceptionError(path, &e);
    } catch (...) {
        return viewlodra::lodraExceptionError(path, nullptr);
    }
}

KvResultOrError<std::shared_ptr<KvIpConnectivityMap>> loadIpConnectivityMap(const QString &path, bool validate)
{
    // A folder that is missing or cannot be listed is a failure, not an empty map.
    const QFileInfo folder(path);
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
        std::vector<std::optional<FileResult>> results(size_t(paths.size()));
        std::atomic<size_t> next{0};
        const auto work = [&] {
            for (size_t i = next++; i < results.size(); i = next++)
                results[i] = loadIpConnectivityFile(paths[qsizetype(i)], validate);
        };
        if (validate)
            ipConnectivitySchemaPath(kVersions); // registers the schema resources on this thread
        const size_t threads = std::min<size_t>({size_t(std::max(1, QThread::idealThreadCount())), kMaxLoadThreads,
                                                 (results.size() + kFilesPerThread - 1) / kFilesPerThread});
        std::vector<std::future<void>> helpers;
        for (size_t t = 1; t < threads; ++t) {
            try {
                helpers.push_back(std::async(std::launch::async, work));
            } catch (const std::system_error &) {
                break; // no more threads: the others do the work
            }
        }
        work();
        for (std::future<void> &helper : helpers)
            helper.get();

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
    return KvResultOrError<std::shared_ptr<KvIpConnectivityMap>>(KvErrorInfo::success(), std::move(map));
}

} // namespace velden::config_toolkit::devicedb::viewstudio
