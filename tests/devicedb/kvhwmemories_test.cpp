/*
 * Tests loadMemories on memory description files. It covers the root and version checks,
 * conversion errors with their positions, which entry is kept when ids repeat, number forms and
 * capability lists, schema validation, the writer's text form and round trips, and plain against
 * packed files. Most tests go through load, which writes the bytes to a temporary file, while
 * written turns a record into text for comparison. Further tests pin
 * KvLodraSaxReader::unsignedNumber to Qt's base-0 reading and require that loadMemories agrees
 * with readLodraContent driven by readMemories.
 */
#include "toolkit/devicedb/kvhwmemories.h"

#include "tests/common/kvlargememories.h"
#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kvxmlattributes.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <cstdint>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;
using namespace velden::config_toolkit::devicedb::viewlodra::memory;
using Cap = KvHwMemoryCapability;

namespace {

const QByteArray kHead = "<?xml version=\"1.0\"?>\n"
                         "<Memories xmlns=\"http://schemas.tessaly.example/xsd/kvdatamemories_v1\" xml_version=\"1\">\n";

QByteArray memoriesFile(const QByteArray &body)
{
    return kHead + body + "</Memories>\n";
}

// Once %1 is filled, the only "16" in this template is the size, so a later replace("16", ...)
// changes just the size.
const QByteArray kPhysical = "<PhysicalMemory memoryId=\"%1\" displayName=\"\" description=\"\" size=\"16\"/>";

QByteArray physical(const char *id)
{
    return QByteArray(kPhysical).replace("%1", id);
}

// memories stays null when loading fails; error is filled in either case.
struct Loaded
{
    std::shared_ptr<KvHwMemories> memories;
    QString error;
};

// The message is kept on success as well, where it reads "Success!".
Loaded load(const QByteArray &bytes, bool validate = false)
{
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("memories.kvdata"), bytes);
    auto result = loadMemories(path, validate);
    Loaded loaded;
    if (result.hasValue())
        loaded.memories = result.value();
    // Without the temporary path, so that the tables can state the message.
    loaded.error = QString(result.error().message()).replace(path, QStringLiteral("F"));
    return loaded;
}

// Auto formatting gives stable text, and equal text is what these tests take as equal records.
QString written(const KvHwMemories &memories)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    memories.write(writer);
    return text;
}

// Positions point just past the tag being read. "<Memories xml_version="2"/>" is 27 characters,
// hence F(1,27), and "<Memories/>" gives F(1,11) with an empty version text. Versions 0 and -1 are
// accepted, and the root name must match in case. 18446744073709551616 is 2 to the 64th, one past
// the largest unsigned 64-bit value.
TEST(KvHwMemories, ReadsTheFileFrame)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString error; // empty: success
    } cases[] = {
        {"version 0", "<Memories xml_version=\"0\"/>", {}},
        {"version -1", "<Memories xml_version=\"-1\"/>", {}},
        {"version 2", "<Memories xml_version=\"2\"/>", QStringLiteral("F(1,27): Unsupported version 2")},
        {"no version", "<Memories/>", QStringLiteral("F(1,11): Unsupported version ")},
        {"other case", "<memories xml_version=\"1\"/>", QStringLiteral("F(1,27): Unrecognized element memories")},
        {"description with a child", memoriesFile("<PhysicalMemories><Description>a<b/></Description></PhysicalMemories>"),
         QStringLiteral("F(3,36): Expected character data.")},
        {"unsigned overflow",
         memoriesFile("<PhysicalMemories><PhysicalMemory memoryId=\"m\" displayName=\"\" description=\"\" "
                      "size=\"18446744073709551616\"/></PhysicalMemories>"),
         QStringLiteral("F(3,106): Unable to convert \"18446744073709551616\" to an integer")},
        {"map with both ids",
         memoriesFile("<MemoryViews><MemoryView viewId=\"v\"><Map mapId=\"a\" memoryId=\"m\" reservationId=\"r\" "
                      "offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/></MemoryView></MemoryViews>"),
         QStringLiteral("F(3,125): <Map>: memoryId cannot be used with reservationId")},
        {"repeated map id",
         memoriesFile("<MemoryViews><MemoryView viewId=\"v\">"
                      "<Map mapId=\"a\" memoryId=\"m\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>"
                      "<Map mapId=\"a\" memoryId=\"m\" offset=\"0\" address=\"8\" size=\"1\" suffix=\"\"/>"
                      "</MemoryView></MemoryViews>"),
         QStringLiteral("F(3,178): Duplicate map ID: \"a\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(c.bytes);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(loaded.memories) << loaded.error.toStdString();
            EXPECT_EQ(loaded.error, QStringLiteral("Success!"));
        } else {
            EXPECT_FALSE(loaded.memories);
            EXPECT_EQ(loaded.error, c.error);
        }
    }
}

// An unknown element is skipped with everything inside it. Its PhysicalMemory is therefore not
// read, and the record comes back non-null but empty.
TEST(KvHwMemories, EmptyRootReadsAsEmptyRecord)
{
    const Loaded loaded = load("<Memories xml_version=\"1\"><Unknown><PhysicalMemory/></Unknown></Memories>");
    ASSERT_TRUE(loaded.memories) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.memories->description.isEmpty());
    EXPECT_TRUE(loaded.memories->memories.isEmpty());
    EXPECT_TRUE(loaded.memories->memoryViews.isEmpty());
    EXPECT_TRUE(loaded.memories->busMasters.isEmpty());
}

// The description is the last one read, trimmed, so " last " gives "last". Two PhysicalMemories
// sections add up to a, b and c. The first memory of an id is kept, so ExternalMemory a leaves
// PhysicalMemory a in place, and the first reservation r keeps size 16, not 32. The later
// MemoryView v replaces the empty one, giving one window. The entries cm4 with index 0x1 and CM4
// with index 1 form one key, and the later viewId w is kept.
TEST(KvHwMemories, FirstMemoryAndReservationWinLastViewAndCoreWin)
{
    const Loaded loaded = load(memoriesFile(
        "<PhysicalMemories><Description>  first  </Description>" + physical("a") + physical("b")
        + "<ExternalMemory memoryId=\"a\" displayName=\"\" description=\"\" size=\"1\" reservationId=\"r\" offset=\"0\"/>"
          "<ExternalReservation reservationId=\"r\" size=\"16\"/><ExternalReservation reservationId=\"r\" size=\"32\"/>"
          "<Description> last </Description></PhysicalMemories>"
          "<PhysicalMemories>" + physical("c") + "</PhysicalMemories>"
          "<MemoryViews><MemoryView viewId=\"v\"/><MemoryView viewId=\"v\">"
          "<Map mapId=\"a\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/></MemoryView></MemoryViews>"
          "<BusMasters><Core type=\"cm4\" index=\"0x1\" viewId=\"v\"/><Core type=\"CM4\" index=\"1\" viewId=\"w\"/>"
          "</BusMasters>"));
    ASSERT_TRUE(loaded.memories) << loaded.error.toStdString();
    const KvHwMemories &m = *loaded.memories;
    EXPECT_EQ(m.description, QStringLiteral("last"));
    EXPECT_EQ(m.memories.ids(), (QList<QString>{"a", "b", "c"}));
    EXPECT_NE(dynamic_cast<KvHwPhysicalMemory *>(m.memories.find(QStringLiteral("a"))), nullptr);
    EXPECT_EQ(m.reservations.ids(), QList<QString>{"r"});
    EXPECT_EQ(m.reservations.find(QStringLiteral("r"))->size, 16u);
    ASSERT_EQ(m.memoryViews.size(), 1);
    EXPECT_EQ(m.memoryViews.value(QStringLiteral("v"))->windowCount(), 1);
    ASSERT_EQ(m.busMasters.size(), 1);
    EXPECT_EQ(m.busMasters.value(KvHwCoreId(QStringLiteral("CM4"), 1)), QStringLiteral("w"));
}

// Sizes are read in base 0: "0X10" is 16, "010" is octal 8 and "16" is decimal. The three
// capability texts together give Readable|Writable, so neither "readable" nor "None" adds a flag.
// An absent eraseSize reads as 1.
TEST(KvHwMemories, NumbersAndCapabilities)
{
    const Loaded loaded = load(memoriesFile(
        "<PhysicalMemories>"
        "<PhysicalMemory memoryId=\"a\" displayName=\"\" description=\"\" size=\"0X10\"><Capabilities>"
        "<Capability>Readable|Writable</Capability><Capability>readable</Capability><Capability>None</Capability>"
        "</Capabilities></PhysicalMemory>"
        "<PhysicalMemory memoryId=\"b\" displayName=\"\" description=\"\" size=\"010\"/>"
        "<PhysicalMemory memoryId=\"c\" displayName=\"\" description=\"\" size=\"16\"/>"
        "</PhysicalMemories>"));
    ASSERT_TRUE(loaded.memories) << loaded.error.toStdString();
    const KvHwMemoryMap &memories = loaded.memories->memories;
    EXPECT_EQ(memories.find(QStringLiteral("a"))->size, 16u);
    EXPECT_EQ(memories.find(QStringLiteral("a"))->capabilities, KvHwMemoryCapabilities(Cap::Readable | Cap::Writable));
    EXPECT_EQ(memories.find(QStringLiteral("b"))->size, 8u);
    EXPECT_EQ(memories.find(QStringLiteral("c"))->size, 16u);
    EXPECT_EQ(memories.find(QStringLiteral("c"))->eraseSize, 1u);

    // Exponent notation is not an integer, and eraseSize fails at 4294967296, one past the largest
    // unsigned 32-bit value.
    const Loaded exponent = load(memoriesFile("<PhysicalMemories><PhysicalMemory memoryId=\"a\" displayName=\"\" "
                                              "description=\"\" size=\"1e3\"/></PhysicalMemories>"));
    EXPECT_TRUE(exponent.error.endsWith(QStringLiteral("Unable to convert \"1e3\" to an integer")));
    const Loaded erase = load(memoriesFile("<PhysicalMemories><PhysicalMemory memoryId=\"a\" displayName=\"\" "
                                           "description=\"\" size=\"1\" eraseSize=\"4294967296\"/></PhysicalMemories>"));
    EXPECT_TRUE(erase.error.endsWith(QStringLiteral("Unable to convert \"4294967296\" to an integer")));
}

TEST(KvHwMemories, ValidationFollowsTheSchema)
{
    // Readable without validation, but BusMasters comes before PhysicalMemories.
    const QByteArray outOfOrder = memoriesFile("<BusMasters/><PhysicalMemories/>");
    EXPECT_TRUE(load(outOfOrder).memories);
    const Loaded validated = load(outOfOrder, true);
    EXPECT_FALSE(validated.memories);
    EXPECT_TRUE(validated.error.contains(QStringLiteral("F(3,"))) << validated.error.toStdString();

    // "010" reads as octal 8 without validation but does not pass the schema.
    const QByteArray octal = memoriesFile("<PhysicalMemories>" + QByteArray(kPhysical).replace("%1", "a").replace("16", "010")
                                          + "</PhysicalMemories>");
    EXPECT_TRUE(load(octal).memories);
    EXPECT_FALSE(load(octal, true).memories);
}

// The sample must validate. Its memory view for core CortexM0p index 0 maps offset 0x10 of sram0
// to exactly one address, 0x20000010, and it locates address 0x7FFF in flash0.
TEST(KvHwMemories, SampleDeviceFileReadsValidatesAndRoundTrips)
{
    const QString path = kvtest::sampleLodraFolder() + QStringLiteral("/memories.kvdata");
    const auto validated = loadMemories(path, true);
    ASSERT_TRUE(validated.hasValue()) << validated.error().message().toStdString();
    const KvHwMemories &sample = *validated.value();
    EXPECT_EQ(sample.memories.ids(), (QList<QString>{"flash0", "sram0"}));
    EXPECT_EQ(sample.memories.find(QStringLiteral("flash0"))->size, 0x8000u);
    EXPECT_EQ(sample.memories.find(QStringLiteral("sram0"))->size, 0x1000u);

    const ZelDeviceMemoryData data = sample.toDeviceMemoryData();
    KvDcCore core;
    core.type = QStringLiteral("CortexM0p");
    core.index = 0;
    const KvHwMemoryView *view = data.memoryViewOfCore(core);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(data.mapAddress(view->viewId(), {QStringLiteral("sram0"), 0x10}), QList<std::uint64_t>{0x20000010});
    EXPECT_EQ(data.locateAddress(view->viewId(), 0x7FFF).memoryId, QStringLiteral("flash0"));

    // Written and read again, validated, it gives the same text once more.
    const QString text = written(sample);
    kvtest::DataFiles files;
    const QString again = files.write(QStringLiteral("again.kvdata"), text.toUtf8());
    const auto reread = loadMemories(again, true);
    ASSERT_TRUE(reread.hasValue()) << reread.error().message().toStdString();
    // A second write must match the first character for character, so read and write leave the
    // text unchanged.
    EXPECT_EQ(written(*reread.value()), text);
    // busMasters and description are also compared as values, beyond the text.
    EXPECT_EQ(reread.value()->busMasters, sample.busMasters);
    EXPECT_EQ(reread.value()->description, sample.description);
}

// The writer puts sizes in hex, with 32768 as 0x8000 and 0 as 0x0. It writes the default eraseSize
// 1, and the external offset 256 as eight hex digits, 0x00000100. Views are ordered by id, a
// before b. Cores are ordered by type and then index, with types in upper case, so A 9 comes
// before B 1 and B 1 before B 2.
TEST(KvHwMemories, WriterFormsAndRoundTripWithExternalMemories)
{
    const Loaded loaded = load(memoriesFile(
        "<PhysicalMemories><Description>d</Description>"
        "<PhysicalMemory memoryId=\"z\" displayName=\"Z\" description=\"\" size=\"32768\" eraseSize=\"512\"/>"
        "<ExternalMemory memoryId=\"e\" displayName=\"\" description=\"\" size=\"0\" reservationId=\"r\" offset=\"256\"/>"
        "<ExternalReservation reservationId=\"r\" size=\"0x100\"/></PhysicalMemories>"
        "<MemoryViews><MemoryView viewId=\"b\"><Map mapId=\"x\" memoryId=\"z\" offset=\"0\" address=\"16\" size=\"1\" suffix=\"\"/>"
        "<Map mapId=\"y\" reservationId=\"r\" offset=\"0\" address=\"16\" size=\"1\" suffix=\"\"/></MemoryView>"
        "<MemoryView viewId=\"a\"/></MemoryViews>"
        "<BusMasters><Core type=\"b\" index=\"2\" viewId=\"a\"/><Core type=\"b\" index=\"1\" viewId=\"a\"/>"
        "<Core type=\"a\" index=\"9\" viewId=\"b\"/></BusMasters>"));
    ASSERT_TRUE(loaded.memories) << loaded.error.toStdString();
    const QString text = written(*loaded.memories);
    EXPECT_TRUE(text.contains(QStringLiteral("size=\"0x8000\" eraseSize=\"512\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("size=\"0x0\" eraseSize=\"1\" reservationId=\"r\" offset=\"0x00000100\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<ExternalReservation reservationId=\"r\" size=\"0x100\"/>")));
    EXPECT_LT(text.indexOf(QStringLiteral("viewId=\"a\"/>")), text.indexOf(QStringLiteral("<MemoryView viewId=\"b\"")));
    EXPECT_LT(text.indexOf(QStringLiteral("type=\"A\" index=\"9\"")), text.indexOf(QStringLiteral("type=\"B\" index=\"1\"")));
    EXPECT_LT(text.indexOf(QStringLiteral("type=\"B\" index=\"1\"")), text.indexOf(QStringLiteral("type=\"B\" index=\"2\"")));

    // The external memory carries Capabilities, which only an unvalidated read takes.
    const Loaded again = load(text.toUtf8());
    ASSERT_TRUE(again.memories) << again.error.toStdString();
    EXPECT_EQ(written(*again.memories), text);
    // View b keeps both maps at address 16, one to memory z and one to reservation r.
    EXPECT_EQ(again.memories->memoryViews.value(QStringLiteral("b"))->windowCount(), 2);
    EXPECT_FALSE(load(text.toUtf8(), true).memories);
}

// The reference &#13; gives a carriage return, the parser turns the literal CR LF into a line
// feed, and the outer spaces are trimmed, giving "a\rb\nc". The writer has to keep the carriage
// return so that the second read gives the same description.
TEST(KvHwMemories, DescriptionKeepsCarriageReturnsThroughTheWriter)
{
    const Loaded loaded = load(memoriesFile("<PhysicalMemories><Description> a&#13;b\r\nc </Description></PhysicalMemories>"));
    ASSERT_TRUE(loaded.memories) << loaded.error.toStdString();
    EXPECT_EQ(loaded.memories->description, QStringLiteral("a\rb\nc"));
    const Loaded again = load(written(*loaded.memories).toUtf8());
    ASSERT_TRUE(again.memories) << again.error.toStdString();
    EXPECT_EQ(again.memories->description, loaded.memories->description);
}

// The same generated bytes are written once plainly and once packed, chosen by the last write
// argument. Both must load to equal text with and without validation. The 12 physical and 6
// external memories make 18.
TEST(KvHwMemories, PlainAndPackedGiveEqualRecords)
{
    kvtest::LargeMemoriesShape shape;
    shape.physicalMemories = 12;
    shape.externalMemories = 6;
    shape.views = 4;
    shape.windowsPerView = 12;
    const QByteArray bytes = kvtest::largeMemoriesDocument(shape);
    kvtest::DataFiles files;
    const QString plainPath = files.write(QStringLiteral("plain.kvdata"), bytes);
    const QString packedPath = files.write(QStringLiteral("packed.kvdata"), bytes, true);
    for (bool validate : {false, true}) {
        const auto plain = loadMemories(plainPath, validate);
        const auto packed = loadMemories(packedPath, validate);
        ASSERT_TRUE(plain.hasValue()) << plain.error().message().toStdString();
        ASSERT_TRUE(packed.hasValue()) << packed.error().message().toStdString();
        EXPECT_EQ(written(*plain.value()), written(*packed.value()));
        EXPECT_EQ(plain.value()->memories.size(), 18);
        EXPECT_EQ(plain.value()->memoryViews.size(), 4);
        EXPECT_EQ(plain.value()->busMasters.size(), 4);
    }
}

// The record's written form, or the error without the path.
QString outcome(const KvResultOrError<std::shared_ptr<KvHwMemories>> &result, const QString &path)
{
    // A null record is treated like a failed load, so both outcomes are then compared on the
    // message.
    if (!result.hasValue() || !result.value())
        return QStringLiteral("error: ") + QString(result.error().message()).replace(path, QStringLiteral("F"));
    return written(*result.value());
}

// For each document and both validation settings, loadMemories must give the same written record
// or the same error as readLodraContent with readMemories. The cases cover comments, CDATA and
// references in texts, padded ids and numbers, and elements inside character data. They also cover
// duplicate maps, a core index of 2147483648 (one past the largest signed 32-bit value), the
// 64-bit limits, octal, and broken structure.
TEST(KvHwMemories, AnySyntaxReadsAsTheStreamReaderReadsIt)
{
    kvtest::LargeMemoriesShape shape;
    shape.physicalMemories = 5;
    shape.externalMemories = 3;
    shape.views = 2;
    shape.windowsPerView = 6;
    const QByteArray sample = kvtest::largeMemoriesDocument(shape);
    // Only the map has an offset, an address of 0x100 and "size="16" suffix", so the replace calls
    // below change the map alone and not the physical memory.
    const QByteArray map = "<Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0x100\" size=\"16\" suffix=\"\"/>";
    const QByteArray views = "<MemoryViews><MemoryView viewId=\"v\">" + map + "</MemoryView></MemoryViews>";
    const struct
    {
        const char *name;
        QByteArray document;
    } cases[] = {
        {"a generated file", sample},
        {"comments, references and CDATA in texts",
         memoriesFile("<PhysicalMemories><Description><!-- c -->a<![CDATA[<b>]]>&amp;</Description>"
                      "<PhysicalMemory memoryId=\"a\" displayName=\"A&amp;\" description=\"\" size=\"16\"><Capabilities>"
                      "<Capability> Readable<!-- c --> </Capability><Other>Writable</Other></Capabilities></PhysicalMemory>"
                      "</PhysicalMemories>")},
        {"ids and numbers padded with spaces",
         memoriesFile("<PhysicalMemories><PhysicalMemory memoryId=\" a \" displayName=\"\" description=\"\" size=\" 16\"/>"
                      "</PhysicalMemories>" + QByteArray(views).replace("viewId=\"v\"", "viewId=\"v \""))},
        {"an id from a character reference",
         memoriesFile("<PhysicalMemories>" + physical("&#x61;") + "</PhysicalMemories>")},
        {"an element inside a capability",
         memoriesFile("<PhysicalMemories><PhysicalMemory memoryId=\"a\" displayName=\"\" description=\"\" size=\"16\">"
                      "<Capabilities><Capability>Readable<b/></Capability></Capabilities></PhysicalMemory></PhysicalMemories>")},
        {"an element inside the description", memoriesFile("<PhysicalMemories><Description>a<b/></Description></PhysicalMemories>")},
        {"a duplicate map", memoriesFile("<PhysicalMemories>" + physical("a") + "</PhysicalMemories>"
                                         + QByteArray(views).replace(map, map + map))},
        {"a map with both targets", memoriesFile("<PhysicalMemories>" + physical("a") + "</PhysicalMemories>"
                                                 + QByteArray(views).replace("memoryId=\"a\"", "memoryId=\"a\" reservationId=\"r\""))},
        {"a core index that does not fit",
         memoriesFile("<PhysicalMemories/><BusMasters><Core type=\"cm4\" index=\"2147483648\" viewId=\"v\"/></BusMasters>")},
        {"a missing attribute", memoriesFile("<PhysicalMemories><ExternalReservation size=\"1\"/></PhysicalMemories>")},
        {"a number in octal", memoriesFile("<PhysicalMemories>" + QByteArray(kPhysical).replace("%1", "a").replace("16", "010")
                                           + "</PhysicalMemories>")},
        {"numbers at the ends of 64 bits",
         memoriesFile("<PhysicalMemories>" + physical("a") + "</PhysicalMemories>"
                      + QByteArray(views)
                            .replace("offset=\"0\"", "offset=\"0x00000000000000001\"")
                            .replace("0x100", "0xFFFFFFFFFFFFFFFF")
                            .replace("size=\"16\" suffix", "size=\"18446744073709551615\" suffix"))},
        {"a number past 64 bits",
         memoriesFile("<PhysicalMemories>" + QByteArray(kPhysical).replace("%1", "a").replace("16", "18446744073709551616")
                      + "</PhysicalMemories>")},
        {"repeated and padded capability lists",
         memoriesFile("<PhysicalMemories>"
                      + QByteArray("<PhysicalMemory memoryId=\"a\" displayName=\"\" description=\"\" size=\"16\">"
                                   "<Capabilities><Capability>Readable|Writable</Capability></Capabilities></PhysicalMemory>"
                                   "<PhysicalMemory memoryId=\"b\" displayName=\"\" description=\"\" size=\"16\">"
                                   "<Capabilities><Capability> Readable|Writable </Capability><Capability>Bad</Capability>"
                                   "<Capability>Readable|Writable</Capability></Capabilities></PhysicalMemory>")
                      + "</PhysicalMemories>")},
        {"an unclosed element", memoriesFile("<PhysicalMemories>" + physical("a")).replace("</Memories>", "")},
        {"an element after the root", memoriesFile("<PhysicalMemories/>") + "<Memories/>"},
    };
    const KvLodraFileFormat format{QStringLiteral("Memories"), {memoriesSchemaPath()}, false};
    kvtest::DataFiles files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.write(QStringLiteral("memories.kvdata"), c.document);
        for (const bool validate : {false, true}) {
            SCOPED_TRACE(validate ? "validated" : "not validated");
            const QString streamed =
                outcome(readLodraContent<KvHwMemories>(path, c.document, validate, validate, format, readMemories), path);
            EXPECT_EQ(outcome(loadMemories(path, validate), path).toStdString(), streamed.toStdString());
        }
    }
}

// unsignedNumber must accept and reject the same texts as QString::toULongLong with base 0, and
// give the same value when both accept. The list covers octal including the invalid "08", hex with
// and without digits, the 64-bit limit and one past it, signs, spaces, trailing letters,
// exponents, binary prefixes and separators.
TEST(KvLodraSaxReader, NumbersReadAsQtReadsThemInBaseZero)
{
    const char *const texts[] = {
        "0", "7", "16", "010", "08", "00", "0x", "0X1f", "0xfF", "0x0", "0xFFFFFFFFFFFFFFFF", "0x10000000000000000",
        "0x00000000000000001", "18446744073709551615", "18446744073709551616", "9999999999999999999",
        "99999999999999999999", "", " 1", "1 ", "+1", "-1", "1a", "0xg", "1e3", "0b1", "1_000",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const QString string = QString::fromLatin1(text);
        bool qtOk = false;
        const qulonglong qt = string.toULongLong(&qtOk, 0);
        // ok starts as the opposite of Qt's answer, so a reader that never sets ok fails the
        // check.
        bool ok = !qtOk;
        const std::uint64_t ours = KvLodraSaxReader::unsignedNumber(string, &ok);
        EXPECT_EQ(ok, qtOk);
        if (qtOk)
            EXPECT_EQ(ours, qt);
    }
    // Digits of other scripts are no digits to either.
    bool ok = true;
    KvLodraSaxReader::unsignedNumber(u"\u0663", &ok);
    bool qtOk = true;
    static_cast<void>(QStringView(u"\u0663").toULongLong(&qtOk, 0));
    EXPECT_EQ(ok, qtOk);
}

TEST(KvLodraSaxReader, NumbersReadByHandHaveTheSchemasForm)
{
    // The schema form is claimed only where isSchemaNumber agrees; the rest is left to it.
    const struct
    {
        const char *text;
        bool claimed;
    } cases[] = {
        {"0", true},   {"7", true},     {"16", true},    {"0X1f", true}, {"0xfF", true},  {"0x0", true},
        {"010", false}, {"08", false},  {"00", false},   {"0x", false},  {"+1", false},   {"-1", false},
        {" 1", false}, {"1a", false},   {"0x00000000000000001", false},  {"99999999999999999999", false},
    };
    // Claimed texts are plain decimals without a leading zero and 0x forms such as "0x0" or
    // "0X1f". Leading zeros, a bare "0x", signs, spaces, stray letters, a hex form padded with
    // zeros and a decimal past 64 bits are not claimed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        bool ok = false;
        bool schemaForm = false;
        KvLodraSaxReader::unsignedNumber(text, &ok, &schemaForm);
        EXPECT_EQ(schemaForm, c.claimed);
        if (schemaForm)
            EXPECT_TRUE(isSchemaNumber(text));
    }
}

// The default generated document is over 256 KiB. The broken copy is written packed and adds an
// element the schema does not allow. It must load without validation but fail with it, giving a
// nonzero code and a message that names the file followed by the opening parenthesis of a
// position.
TEST(KvHwMemories, LargeFileValidatesWhileItIsRead)
{
    const QByteArray bytes = kvtest::largeMemoriesDocument();
    ASSERT_GT(bytes.size(), 256 * 1024);
    kvtest::DataFiles files;
    const QString valid = files.write(QStringLiteral("valid.kvdata"), bytes);
    // Readable, but the schema allows no element of that name.
    QByteArray broken = bytes;
    broken.replace("<MemoryViews>", "<MemoryViews><Unknown/>");
    const QString invalid = files.write(QStringLiteral("invalid.kvdata"), broken, true);

    // Assigning loadMemories here checks that it converts to KvLodraLoader<KvHwMemories>.
    const KvLodraLoader<KvHwMemories> loader = loadMemories;
    const auto good = loader(valid, true);
    ASSERT_TRUE(good.hasValue()) << good.error().message().toStdString();
    const kvtest::LargeMemoriesShape shape;
    // The default shape gives the expected counts: physical plus external memories, and one memory
    // view per shape view.
    EXPECT_EQ(good.value()->memories.size(), shape.physicalMemories + shape.externalMemories);
    EXPECT_EQ(good.value()->memoryViews.size(), shape.views);

    EXPECT_TRUE(loader(invalid, false).hasValue());
    const auto bad = loader(invalid, true);
    EXPECT_FALSE(bad.hasValue());
    EXPECT_NE(bad.error().code(), 0);
    EXPECT_TRUE(bad.error().message().contains(invalid + QLatin1Char('('))) << bad.error().message().toStdString();
}

} // namespace
