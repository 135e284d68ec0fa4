// Schema validation, root-namespace reading and memory-map records on arbitrary XML.
#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvhwcoreref.h"
#include "toolkit/core/kvhwmemorymapping.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::shared_toolkit::xml_utils;
using namespace velden::config_toolkit;

namespace {

// The namespace the loaded schema must cover; it is also the namespace given to validateBuffer
// below.
const QString kNamespace = QStringLiteral("http://schemas.tessaly.example/xsd/kvdatamemories_v1");

// The set is filled on the first call while it is empty; if the resource schema does not register
// kNamespace the process stops.
XmlSchemaSet &schemas()
{
    static XmlSchemaSet set;
    if (set.isEmpty()) {
        ensureDeviceDbSchemaResources();
        set.addSchema(QStringLiteral(":/dtd/kvdatamemories_v1.xsd"));
        if (!set.hasSchemaFor(kNamespace))
            std::abort();
    }
    return set;
}

// A map read from input must write out and read back to an equal map.
void checkMapRoundTrip(const KvHwMemoryMapping &map)
{
    QString text;
    {
        QXmlStreamWriter writer(&text);
        writeMemoryMap(map, writer);
    }
    QXmlStreamReader again(text);
    // Moves the reader onto the written root element, where readMemoryMap expects to start.
    again.readNextStartElement();
    const auto copy = readMemoryMap(again);
    if (!copy || *copy != map)
        std::abort();
}

void readRecords(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("Map")) {
            // A refused map must leave an error on the reader; no map and no error stops the
            // process.
            if (const auto map = readMemoryMap(reader))
                checkMapRoundTrip(*map);
            else if (!reader.hasError())
                std::abort();
        } else if (reader.name() == QLatin1String("Core")) {
            const KvHwCoreRef core = readMemoryCore(reader);
            // When reading succeeds, the core's type is expected in upper case.
            if (!reader.hasError() && core.type() != core.type().toUpper())
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    QBuffer buffer(&bytes);
    buffer.setObjectName(QStringLiteral("fuzz.xml"));
    buffer.open(QIODevice::ReadOnly);
    const KvErrorInfo viaDevice = schemas().validate(buffer, QStringLiteral("fuzz.xml"));
    // A successful validation must leave the buffer at position 0, because readRootNamespace reads
    // the same buffer next.
    if (buffer.pos() != 0 && viaDevice.isSuccess())
        std::abort();
    schemas().validateBuffer(bytes, QStringLiteral("fuzz.xml"), kNamespace);

    try {
        // Only an XmlParseException is caught here; any other exception ends the run.
        readRootNamespace(buffer, QStringLiteral("Memories"));
    } catch (const XmlParseException &) {
    }

    readRecords(bytes);
    return 0;
}
