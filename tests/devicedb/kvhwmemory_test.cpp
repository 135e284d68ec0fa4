/*
 * Tests reading, writing and copying of memory descriptions and the conversions between capability
 * flags and their text. The `read` helper starts at the first start element and picks the external
 * or physical reader from its name. It then records the reader's error string and whether reading
 * stopped on the matching end element. The `written` helper serializes one memory into a string.
 * Every read test passes its XML through `read`, so a reader that fails must leave the pointer
 * empty and put its message in the reader's error.
 */
#include "toolkit/devicedb/kvhwmemory.h"
#include "toolkit/devicedb/kvhwmemorycapabilitytext.h"

#include "tests/devicedb/devicedbtestfiles.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

using namespace velden::config_toolkit::devicedb::viewlodra::memory;
using Cap = KvHwMemoryCapability;

namespace {

// Result of one parse: the memory (empty on failure), the reader's error text and whether the
// reader was left on the closing tag of the element it began with.
struct Read
{
    std::unique_ptr<KvHwMemoryBase> memory;
    QString error;
    bool onEnd = false;
};

Read read(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    const QString element = reader.name().toString();
    Read result;
    // Any root other than ExternalMemory goes to the physical reader, so each physical case goes
    // through this branch.
    if (element == QLatin1String("ExternalMemory"))
        result.memory = readExternalMemory(reader);
    else
        result.memory = readPhysicalMemory(reader);
    result.error = reader.errorString();
    // A reader must consume its whole element, children included, so that a caller can continue
    // with the next sibling; `onEnd` checks this.
    result.onEnd = reader.isEndElement() && reader.name() == element;
    return result;
}

QString written(const KvHwMemoryBase &memory)
{
    QString text;
    QXmlStreamWriter writer(&text);
    memory.writeElement(writer);
    return text;
}

// The attributes every memory needs, so each case only adds or changes what it tests.
const char *const kAttributes = "memoryId=\"flash\" displayName=\"Flash\" description=\"Code\" size=\"0x8000\"";

TEST(KvHwMemory, ReadsPhysicalMemoryAttributes)
{
    struct Case
    {
        QByteArray xml;
        QString name;
        // Expected erase size; when the attribute is absent it defaults to 1.
        std::uint32_t eraseSize;
        // Empty when the parse is expected to succeed; otherwise the exact message the reader must
        // report.
        QString error;
    } cases[] = {
        {QByteArray("<PhysicalMemory ") + kAttributes + "/>", QStringLiteral("Flash"), 1, {}},
        {"<PhysicalMemory memoryId=\"m\" displayName=\"\" description=\"\" size=\"1\"/>", QStringLiteral("m"), 1, {}},
        {QByteArray("<PhysicalMemory ") + kAttributes + " eraseSize=\"0x10\"/>", QStringLiteral("Flash"), 16, {}},
        {QByteArray("<PhysicalMemory ") + kAttributes + " eraseSize=\"010\"/>", QStringLiteral("Flash"), 8, {}},
        {QByteArray("<PhysicalMemory ") + kAttributes + " eraseSize=\"4294967295\"/>", QStringLiteral("Flash"),
         4294967295u, {}},
        {QByteArray("<PhysicalMemory ") + kAttributes + " eraseSize=\"4294967296\"/>", {}, 0,
         QStringLiteral("Unable to convert \"4294967296\" to an integer")},
        {"<PhysicalMemory memoryId=\"m\" displayName=\"\" description=\"\"/>", {}, 0,
         QStringLiteral("Unable to convert \"\" to an integer")},
        {"<PhysicalMemory displayName=\"\" description=\"\" size=\"1\"/>", {}, 0,
         QStringLiteral("PhysicalMemory missing required attribute memoryId")},
        {"<PhysicalMemory memoryId=\"m\" displayName=\"\" description=\"\" size=\"1e3\"/>", {}, 0,
         QStringLiteral("Unable to convert \"1e3\" to an integer")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        const Read r = read(c.xml);
        EXPECT_EQ(r.error, c.error);
        // On an expected error the reader must return no memory, and the remaining checks do not
        // apply.
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(r.memory);
            continue;
        }
        ASSERT_TRUE(r.memory);
        EXPECT_TRUE(r.onEnd);
        EXPECT_EQ(r.memory->name, c.name);
        EXPECT_EQ(r.memory->eraseSize, c.eraseSize);
        // The physical reader must return the physical subclass, not just the base.
        EXPECT_NE(dynamic_cast<KvHwPhysicalMemory *>(r.memory.get()), nullptr);
    }
}

TEST(KvHwMemory, CapabilitiesAreTrimmedAndUnknownNamesAddNothing)
{
    // Capabilities nested inside an unknown element are ignored. Of the two direct Capabilities
    // elements only the second counts, so Executable is dropped. In that list " Writable " is
    // trimmed, while "Fast" and lower-case "readable" match no flag and add nothing.
    const Read r = read(QByteArray("<PhysicalMemory ") + kAttributes
                        + "><Other><Capabilities><Capability>Secure</Capability></Capabilities></Other>"
                          "<Capabilities><Capability>Executable</Capability></Capabilities>"
                          "<Capabilities><Capability>Readable</Capability><Capability> Writable </Capability>"
                          "<Capability>Fast</Capability><Capability>readable</Capability></Capabilities>"
                          "</PhysicalMemory>");
    ASSERT_TRUE(r.memory) << r.error.toStdString();
    // The last Capabilities element wins; the one inside Other is skipped.
    EXPECT_EQ(r.memory->capabilities, KvHwMemoryCapabilities(Cap::Readable | Cap::Writable));
}

TEST(KvHwMemory, ReadsExternalMemory)
{
    // An external memory adds reservationId and offset to the shared attributes; offset is read as
    // hex 0x40 = 64.
    const Read good = read(QByteArray("<ExternalMemory ") + kAttributes
                           + " reservationId=\"xip\" offset=\"0x40\"><Capabilities><Capability>Readable</Capability>"
                             "</Capabilities></ExternalMemory>");
    ASSERT_TRUE(good.memory) << good.error.toStdString();
    const auto *external = dynamic_cast<KvHwExternalMemory *>(good.memory.get());
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->reservationId, QStringLiteral("xip"));
    EXPECT_EQ(external->offset, 0x40u);
    EXPECT_EQ(external->capabilities, KvHwMemoryCapabilities(Cap::Readable));

    // reservationId is required for an external memory, and missing it fails the whole element.
    const Read missing = read(QByteArray("<ExternalMemory ") + kAttributes + " offset=\"0\"/>");
    EXPECT_FALSE(missing.memory);
    EXPECT_EQ(missing.error, QStringLiteral("ExternalMemory missing required attribute reservationId"));
}

TEST(KvHwMemory, ReadsReservations)
{
    // The unknown child X is skipped, and the reader still ends on the closing ExternalReservation
    // tag.
    QXmlStreamReader reader(QByteArray("<ExternalReservation reservationId=\"xip\" size=\"256\"><X/></ExternalReservation>"));
    reader.readNextStartElement();
    const auto reservation = readExternalReservation(reader);
    ASSERT_TRUE(reservation);
    EXPECT_EQ(reservation->reservationId, QStringLiteral("xip"));
    EXPECT_EQ(reservation->size, 256u);
    EXPECT_TRUE(reader.isEndElement());

    // Without a reservationId the reader returns nothing and reports through the reader's error
    // string.
    QXmlStreamReader bad(QByteArray("<ExternalReservation size=\"256\"/>"));
    bad.readNextStartElement();
    EXPECT_FALSE(readExternalReservation(bad));
    EXPECT_EQ(bad.errorString(), QStringLiteral("ExternalReservation missing required attribute reservationId"));
}

TEST(KvHwMemory, WritesElements)
{
    // name is set here but is not written: displayName stays empty in the output. size 0 is
    // written as 0x0, eraseSize is written in decimal, and an empty capability set is written as
    // None.
    KvHwPhysicalMemory physical;
    physical.memoryId = KvHwMemoryBase::id_type(QStringLiteral("m"));
    physical.description = QStringLiteral("d");
    physical.name = QStringLiteral("m");
    physical.size = 0;
    physical.eraseSize = 512;
    EXPECT_EQ(written(physical), QStringLiteral("<PhysicalMemory memoryId=\"m\" displayName=\"\" description=\"d\" "
                                                "size=\"0x0\" eraseSize=\"512\"><Capabilities><Capability>None"
                                                "</Capability></Capabilities></PhysicalMemory>"));

    KvHwExternalMemory external;
    external.memoryId = KvHwMemoryBase::id_type(QStringLiteral("q"));
    external.displayName = QStringLiteral("Q");
    // size is written in upper-case hex with no padding, while offset 4096 is padded to eight
    // digits (0x00001000). The default erase size 1 is still written, and capabilities are listed
    // as Executable then Readable, not in the order they were set.
    external.size = 0xabcdef;
    external.reservationId = QStringLiteral("xip");
    external.offset = 4096;
    external.capabilities = Cap::Readable | Cap::Executable;
    EXPECT_EQ(written(external),
              QStringLiteral("<ExternalMemory memoryId=\"q\" displayName=\"Q\" description=\"\" size=\"0xABCDEF\" "
                             "eraseSize=\"1\" reservationId=\"xip\" offset=\"0x00001000\"><Capabilities>"
                             "<Capability>Executable</Capability><Capability>Readable</Capability>"
                             "</Capabilities></ExternalMemory>"));

    KvHwExternalReservation reservation{QStringLiteral("xip"), 256};
    QString text;
    QXmlStreamWriter writer(&text);
    // A reservation writes its size in hex, so 256 becomes 0x100, and it has no child elements.
    reservation.write(writer);
    EXPECT_EQ(text, QStringLiteral("<ExternalReservation reservationId=\"xip\" size=\"0x100\"/>"));
}

TEST(KvHwMemory, WithSizeCopiesEverythingButTheSize)
{
    // A single Capability text may join several names with |, which gives Readable and Executable
    // here.
    const Read r = read(QByteArray("<PhysicalMemory memoryId=\"ram\" displayName=\"\" description=\"RAM\" size=\"16\" "
                                   "eraseSize=\"512\"><Capabilities><Capability>Readable|Executable</Capability>"
                                   "</Capabilities></PhysicalMemory>"));
    ASSERT_TRUE(r.memory);
    const auto &original = static_cast<const KvHwPhysicalMemory &>(*r.memory);
    // withSize yields a new object with only the size changed; the original keeps its size of 16.
    const auto resized = original.withSize(0x80000);
    EXPECT_EQ(resized->size, 0x80000u);
    EXPECT_EQ(original.size, 16u);
    EXPECT_EQ(resized->memoryId, original.memoryId);
    EXPECT_EQ(resized->name, QStringLiteral("ram"));
    EXPECT_EQ(resized->displayName, QString());
    EXPECT_EQ(resized->description, QStringLiteral("RAM"));
    EXPECT_EQ(resized->eraseSize, 512u);
    EXPECT_EQ(resized->capabilities, KvHwMemoryCapabilities(Cap::Readable | Cap::Executable));
    // The copy has no owner of its own yet.
    EXPECT_TRUE(resized->weak_from_this().expired());
}

TEST(KvHwMemory, CapabilityTexts)
{
    // The numbers show the flag bits: Executable|Readable is 5 and Writable is 2 (3 minus
    // Executable), and ICache alone is 64.
    EXPECT_EQ(memoryCapabilityFromString(QStringLiteral("Executable|Readable")), KvHwMemoryCapabilities::fromInt(5));
    EXPECT_EQ(memoryCapabilityFromString(QStringLiteral("ICache")), KvHwMemoryCapabilities::fromInt(64));
    // Matching is case-sensitive ("icache" fails); unknown names, an empty string and "None" all
    // give the empty set.
    for (const char *text : {"icache", "Fast", "", "None"})
        EXPECT_EQ(memoryCapabilityFromString(QString::fromLatin1(text)), KvHwMemoryCapabilities()) << text;

    // 0x45 = 0x40|0x04|0x01 yields its flags in rising bit order. A bit with no name, such as
    // 0x80, gives an empty list.
    EXPECT_EQ(memoryCapabilityFlags(KvHwMemoryCapabilities::fromInt(0x45)),
              (QList<Cap>{Cap::Executable, Cap::Readable, Cap::ICache}));
    EXPECT_TRUE(memoryCapabilityFlags(KvHwMemoryCapabilities()).isEmpty());
    EXPECT_TRUE(memoryCapabilityFlags(KvHwMemoryCapabilities::fromInt(0x80)).isEmpty());

    // The empty set is listed as "None", but a set holding only the unnamed bit 0x80 gives an
    // empty list instead.
    EXPECT_EQ(memoryCapabilityToStringList(KvHwMemoryCapabilities()), QStringList{QStringLiteral("None")});
    EXPECT_EQ(memoryCapabilityToStringList(KvHwMemoryCapabilities::fromInt(3)),
              (QStringList{QStringLiteral("Executable"), QStringLiteral("Writable")}));
    EXPECT_TRUE(memoryCapabilityToStringList(KvHwMemoryCapabilities::fromInt(0x80)).isEmpty());

    EXPECT_EQ(memoryCapabilityToString(KvHwMemoryCapabilities::fromInt(4)), QStringLiteral("Readable"));
    EXPECT_EQ(memoryCapabilityToString(KvHwMemoryCapabilities()), QStringLiteral("None"));
    // The single-string form joins the listed names with |.
    EXPECT_EQ(memoryCapabilityToString(KvHwMemoryCapabilities::fromInt(3)), QStringLiteral("Executable|Writable"));
}

TEST(KvHwMemory, IdIsAQtMetatype)
{
    // The id type must be registered with Qt's meta-type system so it can round-trip through
    // QVariant unchanged.
    const KvHwMemoryBase::id_type id(QStringLiteral("flash"));
    const QVariant variant = QVariant::fromValue(id);
    EXPECT_EQ(variant.value<KvHwMemoryBase::id_type>(), id);
}

} // namespace
