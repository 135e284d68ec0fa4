/*
 * Reads a pins data file, meaning pads with their fixed functions and packages with their pins,
 * into a KvHwPins. Two parsers can do this: the QXmlStreamReader functions under readPins, and
 * PinsSaxReader over a SAX2 parse. loadPins hands both to loadLodraDataFileWithSax, together with
 * a format that lists the version 1 and version 2 schemas. Where the stream path raises an error
 * on the reader, the SAX reader calls giveUp instead. In both paths a repeated pad or package name
 * keeps the first entry, and pin names pass through rewritePinName.
 */
#include "toolkit/devicedb/kvhwpinpackage.h"

#include "toolkit/devicedb/kvlodradatafile.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kPins("Pins");
const QLatin1String kPads("Pads");
const QLatin1String kPad("Pad");
const QLatin1String kPackages("Packages");
const QLatin1String kPackage("Package");
const QLatin1String kPin("Pin");
const QLatin1String kFixedFunction("FixedFunction");
const QLatin1String kName("name");
const QLatin1String kDisplayPosition("displayPosition");

// Uses the same "KvHwPins" context as the QT_TRANSLATE_NOOP markers below, so the marked duplicate
// messages are found at lookup time.
QString tr(const char *text)
{
    return QCoreApplication::translate("KvHwPins", text);
}

const KvLodraFileFormat &pinsFormat()
{
    static const KvLodraFileFormat format{QString(kPins), {pinsSchemaPath(1), pinsSchemaPath(2)}, false};
    return format;
}

// Gives "12" -> 12 but "" or "x" -> fallback. Port and port pin use it so that a missing value
// reads as -1 (no port) rather than the 0 that toInt(nullptr) gives.
int decimalOr(QStringView text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

std::shared_ptr<KvHwPins> readPinsRoot(QXmlStreamReader &reader)
{
    auto pins = std::make_shared<KvHwPins>();
    readPins(reader, *pins);
    return pins;
}

// The pins file from a SAX2 parse, as readPinsRoot reads it; gives up where that raises.
class PinsSaxReader : public KvLodraSaxReader
{
public:
    // Moves the record out, so a second call returns null; it is also null when the root was
    // rejected.
    std::shared_ptr<KvHwPins> take() { return std::move(m_pins); }

protected:
    // Dispatches by nesting depth: 1 is the root, 2 a Pads or Packages list, 3 a Pad or Package, 4
    // a FixedFunction or Pin, and deeper levels the Pad references inside a pin.
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        switch (depth) {
        case 1:
            startRoot(name, attributes);
            return;
        case 2:
            // m_list records which list is open, so deeper levels know whether a Pad element is a
            // die pad or a pin's pad reference. Opening a list empties its scratch map, so a later
            // list of the same kind replaces an earlier one, as it does in readPins.
            m_list = name == kPads ? List::Pads : name == kPackages ? List::Packages : List::None;
            if (m_list == List::None)
                skipElement();
            else if (m_list == List::Pads)
                m_pads.clear();
            else
                m_packages.clear();
            return;
        case 3:
            if (m_list == List::Pads && name == kPad)
                startPad(attributes);
            else if (m_list == List::Packages && name == kPackage)
                startPackage(attributes);
            else
                skipElement();
            return;
        case 4:
            if (m_list == List::Pads && name == kFixedFunction)
                addFunction(attributes);
            else if (m_list == List::Packages && name == kPin)
                startPin(attributes);
            // A function's content and anything else are left out.
            if (m_list == List::Pads || name != kPin)
                skipElement();
            return;
        default:
            // Within a pin: its pads by name, nothing below them.
            if (name == kPad)
                m_pin.pads.push_back(text(attributes, u"name"));
            skipElement();
            return;
        }
    }

    void end(int depth) override
    {
        switch (depth) {
        case 1:
            break;
        case 2:
            // The finished list replaces the record's map. Both scratch maps are then cleared
            // because a moved-from std::map is valid but unspecified.
            if (m_list == List::Pads)
                m_pins->pads = std::move(m_pads);
            else
                m_pins->packages = std::move(m_packages);
            m_pads.clear();
            m_packages.clear();
            break;
        case 3:
            if (m_list == List::Pads) {
                // The name is copied first because m_pad itself is moved into the map in the same
                // call. try_emplace keeps the earlier pad of the same name, and giveUp takes the
                // place of the stream path's "Duplicate pad" error.
                QString padName = m_pad.name;
                if (!m_pads.try_emplace(std::move(padName), std::move(m_pad)).second)
                    giveUp();
            } else {
                QString packageName = m_package.name;
                if (!m_packages.try_emplace(std::move(packageName), std::move(m_package)).second)
                    giveUp();
            }
            break;
        default:
            m_package.pins.push_back(std::move(m_pin));
            break;
        }
    }

private:
    enum class List { None, Pads, Packages };

    void startRoot(QStringView name, const xc::Attributes &attributes)
    {
        // The root must be "Pins" with a version of at most 2. Only then is the record created, so
        // take() yields null after a rejected root.
        if (name != kPins || !versionAtMost(attributes, 2)) {
            giveUp();
            return;
        }
        m_pins = std::make_shared<KvHwPins>();
    }

    void startPad(const xc::Attributes &attributes)
    {
        m_pad = KvHwPad();
        // An absent or non-decimal number becomes 0 here, unlike port and port_pin, which fall
        // back to -1.
        m_pad.number = view(value(attributes, u"number")).toInt(nullptr, 10);
        m_pad.name = text(attributes, u"name");
        m_pad.type = text(attributes, u"type");
        m_pad.ioSupply = text(attributes, u"io_supply");
        m_pad.port = decimalOr(view(value(attributes, u"port")), -1);
        m_pad.portPin = decimalOr(view(value(attributes, u"port_pin")), -1);
    }

    void addFunction(const xc::Attributes &attributes)
    {
        KvHwPadFunction function;
        function.type = text(attributes, u"type");
        function.sel = view(value(attributes, u"sel")).toInt(nullptr, 10);
        function.define = text(attributes, u"define");
        // The function is appended even when its signal could not be read, after giving up.
        if (!readSignal(attributes, function.signal))
            giveUp();
        m_pad.functions.push_back(std::move(function));
    }

    void startPackage(const xc::Attributes &attributes)
    {
        m_package = KvHwPinPackage();
        m_package.name = text(attributes, u"name");
        // layoutTypeValue returns -1 for an unknown name, which survives the cast to LayoutType
        // and back to int; the stream path raises "Unrecognized layout type" in the same case.
        m_package.layout = KvHwPinPackage::LayoutType(layoutTypeValue(text(attributes, u"layout")));
        if (int(m_package.layout) == -1)
            giveUp();
        m_package.x = view(value(attributes, u"x")).toInt(nullptr, 10);
        m_package.y = view(value(attributes, u"y")).toInt(nullptr, 10);
    }

    void startPin(const xc::Attributes &attributes)
    {
        m_pin = KvHwPackagePin();
        m_pin.name = rewritePinName(text(attributes, u"name"));
        m_pin.position = text(attributes, u"position");
        // Set only when the attribute exists, so a missing displayPosition stays a null QString
        // while an empty one becomes an empty string.
        if (const XMLCh *display = value(attributes, u"displayPosition"))
            m_pin.displayPosition = view(display).toString();
    }

    // The record being built, the list currently open and the pad, package and pin under
    // construction; these are carried between the start and end callbacks.
    std::shared_ptr<KvHwPins> m_pins;
    List m_list = List::None;
    std::map<QString, KvHwPad> m_pads;
    std::map<QString, KvHwPinPackage> m_packages;
    KvHwPad m_pad;
    KvHwPinPackage m_package;
    KvHwPackagePin m_pin;
};

// Reads the named children of a list element into a map by name; the first of a
// name stays and the duplicate is raised.
template <typename T>
std::map<QString, T> readNamedList(QXmlStreamReader &reader, QLatin1String element, T (*read)(QXmlStreamReader &),
                                   const char *duplicateMessage)
{
    // For example, a second "PA1" raises "Duplicate pad PA1" and the first PA1 stays. The raised
    // error makes the next readNextStartElement return false, so the list stops there.
    std::map<QString, T> items;
    while (reader.readNextStartElement()) {
        if (reader.name() != element) {
            reader.skipCurrentElement();
            continue;
        }
        T item = read(reader);
        const QString name = item.name;
        if (!items.try_emplace(name, std::move(item)).second)
            reader.raiseError(tr(duplicateMessage).arg(name));
    }
    return items;
}

} // namespace

const QMetaEnum &layoutTypeEnum()
{
    static const QMetaEnum meta = QMetaEnum::fromType<KvHwPinPackage::LayoutType>();
    return meta;
}

int layoutTypeValue(const QString &name)
{
    bool known = false;
    // QMetaEnum takes a C string, hence the UTF-8 conversion. Matching is case-sensitive: "GRID"
    // gives 4, while "grid" or "" give -1.
    const int value = layoutTypeEnum().keyToValue(name.toUtf8().constData(), &known);
    return known ? value : -1;
}

const QString &pinsSchemaPath(int version)
{
    static const QString v1 = QStringLiteral(":/dtd/kvdatapins_v1.xsd");
    static const QString v2 = QStringLiteral(":/dtd/kvdatapins_v2.xsd");
    // Any version other than 1, such as 0 or 3, gets the version 2 path.
    return version == 1 ? v1 : v2;
}

KvResultOrError<std::shared_ptr<KvHwPins>> loadPins(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwPins, PinsSaxReader>(path, validate, pinsFormat(), readPinsRoot);
}

void readPins(QXmlStreamReader &reader, KvHwPins &pins)
{
    // When checkXmlVersion fails, pins is left exactly as the caller passed it.
    if (!checkXmlVersion(reader, 2))
        return;
    while (reader.readNextStartElement()) {
        // A repeated Pads or Packages list replaces the earlier map as a whole.
        if (reader.name() == kPads)
            pins.pads = readPads(reader);
        else if (reader.name() == kPackages)
            pins.packages = readPackages(reader);
        else
            reader.skipCurrentElement();
    }
}

std::map<QString, KvHwPad> readPads(QXmlStreamReader &reader)
{
    return readNamedList<KvHwPad>(reader, kPad, readPad, QT_TRANSLATE_NOOP("KvHwPins", "Duplicate pad %1"));
}

std::map<QString, KvHwPinPackage> readPackages(QXmlStreamReader &reader)
{
    return readNamedList<KvHwPinPackage>(reader, kPackage, readPinPackage,
                                         QT_TRANSLATE_NOOP("KvHwPins", "Duplicate package %1"));
}

KvHwPad readPad(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwPad pad;
    pad.number = attributes.value(QLatin1String("number")).toInt(nullptr, 10);
    pad.name = attributes.value(kName).toString();
    pad.type = attributes.value(QLatin1String("type")).toString();
    pad.ioSupply = attributes.value(QLatin1String("io_supply")).toString();
    pad.port = decimalOr(attributes.value(QLatin1String("port")), -1);
    pad.portPin = decimalOr(attributes.value(QLatin1String("port_pin")), -1);
    while (reader.readNextStartElement()) {
        if (reader.name() == kFixedFunction)
            pad.functions.push_back(readPadFunction(reader));
        else
            reader.skipCurrentElement();
    }
    return pad;
}

KvHwPadFunction readPadFunction(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwPadFunction function;
    function.type = attributes.value(QLatin1String("type")).toString();
    function.sel = attributes.value(QLatin1String("sel")).toInt(nullptr, 10);
    function.define = attributes.value(QLatin1String("define")).toString();
    function.signal = readSignalAttributes(reader, attributes);
    // Moves the reader to the FixedFunction end element so readPad's loop continues with the next
    // sibling; child content is ignored.
    reader.skipCurrentElement();
    return function;
}

KvHwPinPackage readPinPackage(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwPinPackage package;
    package.name = attributes.value(kName).toString();
    const QString layout = attributes.value(QLatin1String("layout")).toString();
    package.layout = KvHwPinPackage::LayoutType(layoutTypeValue(layout));
    // After this error the loop below reads no pins, because readNextStartElement returns false.
    // The package still comes back, with layout LayoutType(-1).
    if (int(package.layout) == -1)
        reader.raiseError(tr("Unrecognized layout type %1").arg(layout));
    package.x = attributes.value(QLatin1String("x")).toInt(nullptr, 10);
    package.y = attributes.value(QLatin1String("y")).toInt(nullptr, 10);
    while (reader.readNextStartElement()) {
        if (reader.name() == kPin)
            package.pins.push_back(readPackagePin(reader));
        else
            reader.skipCurrentElement();
    }
    return package;
}

KvHwPackagePin readPackagePin(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwPackagePin pin;
    pin.name = rewritePinName(attributes.value(kName).toString());
    pin.position = attributes.value(QLatin1String("position")).toString();
    if (attributes.hasAttribute(kDisplayPosition))
        pin.displayPosition = attributes.value(kDisplayPosition).toString();
    while (reader.readNextStartElement()) {
        // Only the name attribute of a Pad matters. Every child, Pad or not, is skipped to its end
        // so the loop moves to the next sibling.
        if (reader.name() == kPad)
            pin.pads.push_back(reader.attributes().value(kName).toString());
        reader.skipCurrentElement();
    }
    return pin;
}

QString indexedPinName(const QString &name, int number)
{
    return name + QLatin1Char('[') + QString::number(number) + QLatin1Char(']');
}

namespace {

// One "/"-part: "X.N" with a decimal N becomes "X[N]"; any other part stays.
void appendRewrittenPart(QString &result, QStringView part)
{
    // Exactly one dot is required: "A.B.3" stays as it is. The number is written back in canonical
    // form, so "P.07" becomes "P[7]" and "P.-1" becomes "P[-1]". "P." and "P.x" fail toInt and
    // stay unchanged.
    const qsizetype dot = part.indexOf(QLatin1Char('.'));
    if (dot >= 0 && part.indexOf(QLatin1Char('.'), dot + 1) < 0) {
        bool ok = false;
        const int number = part.mid(dot + 1).toInt(&ok, 10);
        if (ok) {
            result += part.left(dot);
            result += QLatin1Char('[');
            result += QString::number(number);
            result += QLatin1Char(']');
            return;
        }
    }
    result += part;
}

} // namespace

QString rewritePinName(const QString &name)
{
    // Without a dot no part can change, so the name is returned as is.
    if (!name.contains(QLatin1Char('.')))
        return name;
    QString result;
    result.reserve(name.size() + 8);
    qsizetype start = 0;
    while (true) {
        // Splits on '/' and rewrites each part. "PA.1/PB.2" becomes "PA[1]/PB[2]", and "A.1/"
        // keeps its trailing slash with an empty last part.
        const qsizetype slash = name.indexOf(QLatin1Char('/'), start);
        // A length of -1 takes the rest of the name when no further slash exists.
        appendRewrittenPart(result, QStringView(name).mid(start, slash < 0 ? -1 : slash - start));
        if (slash < 0)
            break;
        result += QLatin1Char('/');
        start = slash + 1;
    }
    return result;
}

} // namespace velden::config_toolkit::devicedb::viewlodra

#include "moc_kvhwpinpackage.cpp"
