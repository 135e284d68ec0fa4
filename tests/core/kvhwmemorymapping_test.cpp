/*
 * Checks how `<Map>` elements are read by `readMemoryMap` and written by `writeMemoryMap`. A map
 * places a window of a memory, or of a reservation, at an address, with optional capabilities
 * added or removed. The `readMap` helper puts a reader on the first start element, calls the
 * reader function, and records the result, the reader's error string, and whether reading stopped
 * on `</Map>`; a null result means the element was refused. The `written` helper serialises one
 * map into a string. The `mapping` helper builds expected values, so the tests can compare parsed
 * results, exact output text and round trips. The last test walks a fixture file, handing each
 * `Map` and `Core` element to its reader.
 */
#include "toolkit/core/kvhwmemorymapping.h"

#include "toolkit/core/kvhwcoreref.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using Cap = KvHwMemoryCapability;

namespace {

struct ReadResult
{
    // A null pointer means the reader refused the element; the error then sits in `error`.
    std::unique_ptr<KvHwMemoryMapping> mapping;
    QString error;
    bool endsOnMapEnd = false;
};

ReadResult readMap(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    ReadResult result;
    result.mapping = readMemoryMap(reader);
    result.error = reader.errorString();
    // Only true when the reader consumed the element and all its children. A caller looping over a
    // file depends on this to resume after the map.
    result.endsOnMapEnd = reader.isEndElement() && reader.name() == QLatin1String("Map");
    return result;
}

QString written(const KvHwMemoryMapping &mapping)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writeMemoryMap(mapping, writer);
    return text;
}

// The arguments follow the brace-initialisation order of `KvHwMemoryMapping`: map id, memory id,
// reservation id, offset, address, size, suffix, capabilities added, capabilities removed. An
// empty memory or reservation id stands for none.
KvHwMemoryMapping mapping(const char *mapId, const char *memoryId, const char *reservationId, std::uint64_t offset,
                          std::uint64_t address, std::uint64_t size, const char *suffix,
                          KvHwMemoryCapabilities add = {}, KvHwMemoryCapabilities remove = {})
{
    return KvHwMemoryMapping{QString::fromLatin1(mapId), QString::fromLatin1(memoryId), QString::fromLatin1(reservationId),
                             offset, address, size, QString::fromLatin1(suffix), add, remove};
}

} // namespace

// Numbers take hex, leading-zero octal and decimal up to the full 64 bits, e.g. offset "0x1000" is
// 4096 and "010" is 8. Capability lists are read only from direct children. The `Secure` inside
// `Note` is ignored, " Writable " is trimmed, and `Bogus` is dropped without an error. A second
// `CapabilitiesAdd` replaces the first, so only `ICache` remains.
TEST(KvHwMemoryMapping, ReadsMapElements)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        KvHwMemoryMapping expected;
    } cases[] = {
        {"memory window", "<Map mapId=\"m\" memoryId=\"flash\" offset=\"0x1000\" address=\"0x10000000\" size=\"256\" suffix=\"_ns\"/>",
         mapping("m", "flash", "", 4096, 0x10000000, 256, "_ns")},
        {"reservation window with empty memory id",
         "<Map mapId=\"x\" memoryId=\"\" reservationId=\"xip\" offset=\"0\" address=\"0x60000000\" size=\"0x8000000\" suffix=\"\"/>",
         mapping("x", "", "xip", 0, 0x60000000, 0x8000000, "")},
        {"octal offset", "<Map mapId=\"o\" memoryId=\"m\" offset=\"010\" address=\"0\" size=\"1\" suffix=\"\"/>",
         mapping("o", "m", "", 8, 0, 1, "")},
        {"64-bit values",
         "<Map mapId=\"w\" memoryId=\"m\" offset=\"0xFFFFFFFF00000000\" address=\"0x100000000\" size=\"18446744073709551615\" suffix=\"s\"/>",
         mapping("w", "m", "", 0xFFFFFFFF00000000ull, 0x100000000ull, 0xFFFFFFFFFFFFFFFFull, "s")},
        {"capabilities and unknown children",
         "<Map mapId=\"c\" memoryId=\"m\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\">"
         "<Note><CapabilitiesAdd><Capability>Secure</Capability></CapabilitiesAdd></Note>"
         "<CapabilitiesRemove><Capability>Executable</Capability></CapabilitiesRemove>"
         "<CapabilitiesAdd><Capability>Readable</Capability><Capability> Writable </Capability>"
         "<Capability>Bogus</Capability></CapabilitiesAdd></Map>",
         mapping("c", "m", "", 0, 0, 1, "", Cap::Readable | Cap::Writable, Cap::Executable)},
        {"repeated child replaces the earlier one",
         "<Map mapId=\"r\" memoryId=\"m\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\">"
         "<CapabilitiesAdd><Capability>Secure</Capability></CapabilitiesAdd>"
         "<CapabilitiesAdd><Capability>ICache</Capability></CapabilitiesAdd></Map>",
         mapping("r", "m", "", 0, 0, 1, "", Cap::ICache)},
    };
    for (const Case &c : cases) {
        const ReadResult r = readMap(c.xml);
        // `ASSERT` rather than `EXPECT`, so a refused element never reaches the dereference below.
        ASSERT_TRUE(r.mapping) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(*r.mapping, c.expected) << c.name;
        EXPECT_TRUE(r.endsOnMapEnd) << c.name;
    }
}

// An empty id counts as absent, so two empty ids fail like none. A missing numeric attribute has
// no message of its own: it fails as the conversion of "". When several attributes are bad, the
// message reports the later one, "y" rather than "x".
TEST(KvHwMemoryMapping, RefusesBrokenMapElements)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        QString error;
    } cases[] = {
        {"neither id", "<Map mapId=\"m\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>",
         QStringLiteral("<Map>: either memoryId or reservationId is required")},
        {"both ids empty", "<Map mapId=\"m\" memoryId=\"\" reservationId=\"\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>",
         QStringLiteral("<Map>: either memoryId or reservationId is required")},
        {"both ids", "<Map mapId=\"m\" memoryId=\"a\" reservationId=\"b\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>",
         QStringLiteral("<Map>: memoryId cannot be used with reservationId")},
        {"missing size", "<Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0\" suffix=\"\"/>",
         QStringLiteral("Unable to convert \"\" to an integer")},
        {"missing suffix", "<Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\"/>",
         QStringLiteral("Map missing required attribute suffix")},
        {"missing map id", "<Map memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>",
         QStringLiteral("Map missing required attribute mapId")},
        {"number out of range", "<Map mapId=\"m\" memoryId=\"a\" offset=\"0x10000000000000000\" address=\"0\" size=\"1\" suffix=\"\"/>",
         QStringLiteral("Unable to convert \"0x10000000000000000\" to an integer")},
        {"last problem wins", "<Map mapId=\"m\" memoryId=\"a\" offset=\"x\" address=\"y\" size=\"1\" suffix=\"\"/>",
         QStringLiteral("Unable to convert \"y\" to an integer")},
        {"broken child", "<Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\">"
                         "<CapabilitiesAdd><Capability>Readable<x/></Capability></CapabilitiesAdd></Map>",
         QString()},
    };
    // The broken-child case leaves the wording to the XML reader, so only the presence of an error
    // is checked.
    for (const Case &c : cases) {
        const ReadResult r = readMap(c.xml);
        EXPECT_FALSE(r.mapping) << c.name;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(r.error, c.error) << c.name;
        } else {
            EXPECT_FALSE(r.error.isEmpty()) << c.name;
        }
    }

    // An error raised before the call also yields none.
    QXmlStreamReader reader(QByteArray("<Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>"));
    reader.readNextStartElement();
    // The error is raised after positioning, so the element itself is well formed; the call must
    // still see the earlier error and return null.
    reader.raiseError(QStringLiteral("earlier"));
    EXPECT_FALSE(readMemoryMap(reader));
}

// Offset and address are written as upper-case hex padded to at least 8 digits, e.g. 0xABCDEF
// becomes "0x00ABCDEF". Size uses the fewest digits ("0x100", "0x0"). Only the id in use is
// written. Capabilities appear in bit order (Writable 2 before Readable 4), with `CapabilitiesAdd`
// before `CapabilitiesRemove`; an empty set writes no element.
TEST(KvHwMemoryMapping, WritesMapElements)
{
    struct Case
    {
        const char *name;
        KvHwMemoryMapping mapping;
        QString expected;
    } cases[] = {
        {"memory window", mapping("m", "flash", "", 0x1000, 0x10000000, 256, "_ns"),
         QStringLiteral("<Map mapId=\"m\" memoryId=\"flash\" offset=\"0x00001000\" address=\"0x10000000\" size=\"0x100\" "
                        "suffix=\"_ns\"/>")},
        {"reservation window", mapping("x", "", "xip", 0, 0xABCDEF, 0, ""),
         QStringLiteral("<Map mapId=\"x\" reservationId=\"xip\" offset=\"0x00000000\" address=\"0x00ABCDEF\" size=\"0x0\" "
                        "suffix=\"\"/>")},
        {"64-bit values", mapping("w", "m", "", 0xFFFFFFFF00000000ull, 0x100000000ull, 0xFFFFFFFFFFFFFFFFull, "s"),
         QStringLiteral("<Map mapId=\"w\" memoryId=\"m\" offset=\"0xFFFFFFFF00000000\" address=\"0x100000000\" "
                        "size=\"0xFFFFFFFFFFFFFFFF\" suffix=\"s\"/>")},
        {"capabilities", mapping("c", "m", "", 0, 0, 1, "", Cap::Writable | Cap::Readable, Cap::Executable),
         QStringLiteral("<Map mapId=\"c\" memoryId=\"m\" offset=\"0x00000000\" address=\"0x00000000\" size=\"0x1\" suffix=\"\">"
                        "<CapabilitiesAdd><Capability>Writable</Capability><Capability>Readable</Capability></CapabilitiesAdd>"
                        "<CapabilitiesRemove><Capability>Executable</Capability></CapabilitiesRemove></Map>")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(written(c.mapping), c.expected) << c.name;
}

// Each text is already in the written form, so a read followed by a write must reproduce it
// exactly. The second check compares values: reading the written text again must give an equal
// mapping. The third map's address, 0xFFFFFFFFF0000000, shows that values wider than 8 digits are
// written in full.
TEST(KvHwMemoryMapping, WrittenMapsReadBackUnchanged)
{
    // Maps in the written form: reading and writing again gives the same text.
    const QString maps[] = {
        QStringLiteral("<Map mapId=\"flash_ns\" memoryId=\"flash\" offset=\"0x00000000\" address=\"0x10000000\" "
                       "size=\"0x100000\" suffix=\"_ns\"/>"),
        QStringLiteral("<Map mapId=\"xip_ns\" reservationId=\"xip\" offset=\"0x00000000\" address=\"0x60000000\" "
                       "size=\"0x8000000\" suffix=\"_xip\"/>"),
        QStringLiteral("<Map mapId=\"sram_ns\" memoryId=\"sram\" offset=\"0x00001000\" address=\"0xFFFFFFFFF0000000\" "
                       "size=\"0x40000\" suffix=\"\"><CapabilitiesAdd><Capability>ICache</Capability></CapabilitiesAdd>"
                       "<CapabilitiesRemove><Capability>Executable</Capability><Capability>Secure</Capability>"
                       "</CapabilitiesRemove></Map>"),
    };
    for (const QString &text : maps) {
        const ReadResult r = readMap(text.toUtf8());
        ASSERT_TRUE(r.mapping) << r.error.toStdString();
        EXPECT_EQ(written(*r.mapping), text);
        EXPECT_EQ(*readMap(written(*r.mapping).toUtf8()).mapping, *r.mapping);
    }
}

// `KV_FIXTURES_DIR` is joined to the relative path at compile time. The loop visits every start
// element. `Map` and `Core` go to their readers, which consume their children, so the loop never
// sees a map's `Capability` elements. Other elements are stepped into by `readNext`.
TEST(KvHwMemoryMapping, ReadsTheMapsAndCoresOfAMemoriesFile)
{
    QFile file(QStringLiteral(KV_FIXTURES_DIR "/memories/valid.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    QStringList mapIds;
    QStringList cores;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("Map")) {
            const auto map = readMemoryMap(reader);
            ASSERT_TRUE(map) << reader.errorString().toStdString();
            mapIds.append(map->mapId);
            // Each record survives a write and a second read.
            EXPECT_EQ(*readMap(written(*map).toUtf8()).mapping, *map) << map->mapId.toStdString();
        } else if (reader.name() == QLatin1String("Core")) {
            const KvHwCoreRef core = readMemoryCore(reader);
            cores.append(QStringLiteral("%1/%2/%3").arg(core.type()).arg(core.index()).arg(core.viewId()));
        }
    }
    // The readers report problems on the shared reader, so one check after the loop covers the
    // whole file.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The ids are expected in document order, which also shows that no `Map` was skipped or read
    // twice.
    EXPECT_EQ(mapIds, (QStringList{QStringLiteral("flash_ns"), QStringLiteral("flash_s"), QStringLiteral("sram_ns"),
                                   QStringLiteral("xip_ns"), QStringLiteral("sram0")}));
    // Each core is formatted as type/index/viewId, so the upper-cased types and parsed indices are
    // checked as they come from the file.
    EXPECT_EQ(cores, (QStringList{QStringLiteral("CM33/0/cm33_view"), QStringLiteral("CM0P/1/cm0_view")}));
}
