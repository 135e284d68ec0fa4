/*
 * Tests attribute helpers that read from a QXmlStreamReader standing on a start element and report
 * failure by raising an error on that reader. The ReaderOn helper parses the text and stops on the
 * first start element, so every helper sees that element's attributes. The checks cover optional
 * lookup with a default, required lookup, unsigned 64-bit parsing in base zero with and without a
 * strict scope, and reading and writing Capability lists.
 */
#include "toolkit/core/kvxmlattributes.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <limits>

using namespace velden::config_toolkit;

namespace {

// A reader standing on the first start element of the text.
struct ReaderOn
{
    // readNextStartElement in the constructor leaves the reader on the root element, where its
    // attributes can be read.
    explicit ReaderOn(const QByteArray &xml) : reader(xml) { reader.readNextStartElement(); }
    QXmlStreamReader reader;
};

} // namespace

TEST(KvXmlAttributes, OptionalAttribute)
{
    ReaderOn on("<E present=\"value\" empty=\"\"/>");
    EXPECT_EQ(attributeValueOr(on.reader, QLatin1String("present"), u"dflt"), QStringLiteral("value"));
    // An attribute that is present but empty returns empty, not the default. Names match
    // case-sensitively, so "Present" falls back to the default.
    EXPECT_EQ(attributeValueOr(on.reader, QLatin1String("empty"), u"dflt"), QString());
    EXPECT_EQ(attributeValueOr(on.reader, QLatin1String("absent"), u"dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(attributeValueOr(on.reader, QLatin1String("Present"), u"dflt"), QStringLiteral("dflt"));
    EXPECT_FALSE(on.reader.hasError());
}

TEST(KvXmlAttributes, RequiredAttribute)
{
    struct Case
    {
        const char *xml;
        const char *name;
        QString value;
        QString error;
    } cases[] = {
        {"<Map mapId=\"m1\"/>", "mapId", QStringLiteral("m1"), QString()},
        {"<Map mapId=\"\"/>", "mapId", QString(), QString()},
        {"<Map other=\"x\"/>", "mapId", QString(), QStringLiteral("Map missing required attribute mapId")},
        {"<p:Core xmlns:p=\"urn:p\" viewId=\"v\"/>", "type", QString(), QStringLiteral("Core missing required attribute type")},
    };
    for (const Case &c : cases) {
        ReaderOn on(c.xml);
        EXPECT_EQ(requiredAttribute(on.reader, QLatin1String(c.name)), c.value) << c.xml;
        EXPECT_EQ(on.reader.hasError(), !c.error.isEmpty()) << c.xml;
        EXPECT_EQ(on.reader.errorString(), c.error) << c.xml;
    }
}

TEST(KvXmlAttributes, RequiredUnsignedNumberInBaseZero)
{
    // strict: the schemas' number form, required under a strict number scope.
    struct Case
    {
        const char *text;
        std::uint64_t value;
        bool ok;
        bool strictOk;
    } cases[] = {
        {"0", 0, true, true},
        {"16", 16, true, true},
        {"0x10", 16, true, true},
        {"0X10", 16, true, true},
        {"0x1000", 4096, true, true},
        {"010", 8, true, false},
        {"00", 0, true, false},
        {"0xFFFFFFFFFFFFFFFF", std::numeric_limits<std::uint64_t>::max(), true, true},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), true, true},
        {"0x100000000", 0x100000000ull, true, true},
        {"18446744073709551616", 0, false, false},
        {"0x10000000000000000", 0, false, false},
        {"1e3", 0, false, false},
        {"-1", 0, false, false},
        {"0x", 0, false, false},
        {"09", 0, false, false},
        {"ten", 0, false, false},
        {"", 0, false, false},
    };
    for (const bool strict : {false, true}) {
        // The scope object sets strict mode for its lifetime and is destroyed at the end of each
        // pass of the outer loop.
        const KvStrictNumberScope scope(strict);
        for (const Case &c : cases) {
            const bool ok = strict ? c.strictOk : c.ok;
            ReaderOn on(QByteArray("<Map size=\"") + c.text + "\"/>");
            // A failed conversion returns 0 and sets the reader's error.
            EXPECT_EQ(requiredUInt64Attribute(on.reader, QLatin1String("size")), ok ? c.value : 0) << c.text << strict;
            EXPECT_EQ(on.reader.hasError(), !ok) << c.text << strict;
            // isSchemaNumber is compared only for texts that parse in base zero, where it must
            // agree with strictOk.
            if (c.ok)
                EXPECT_EQ(isSchemaNumber(QString::fromLatin1(c.text)), c.strictOk) << c.text;
            if (!ok) {
                EXPECT_EQ(on.reader.errorString(), QStringLiteral("Unable to convert \"%1\" to an integer").arg(c.text));
            }
        }
    }
    // The scope ends with its owner.
    ReaderOn octal("<Map size=\"010\"/>");
    // Once the loop's scopes are gone, "010" parses as octal 8 again.
    EXPECT_EQ(requiredUInt64Attribute(octal.reader, QLatin1String("size")), 8u);

    // A missing number ends with the conversion message of an empty text.
    ReaderOn missing("<Map/>");
    EXPECT_EQ(requiredUInt64Attribute(missing.reader, QLatin1String("size")), 0u);
    EXPECT_EQ(missing.reader.errorString(), QStringLiteral("Unable to convert \"\" to an integer"));
}

TEST(KvXmlAttributes, CapabilityLists)
{
    using Cap = KvHwMemoryCapability;
    struct Case
    {
        const char *xml;
        KvHwMemoryCapabilities expected;
    } cases[] = {
        {"<L/>", {}},
        {"<L><Capability>Readable</Capability><Capability>  Writable\n </Capability><Capability>Flash</Capability></L>",
         Cap::Readable | Cap::Writable},
        {"<L><Capability>Executable|Secure</Capability><Other><Capability>ICache</Capability></Other></L>",
         Cap::Executable | Cap::Secure},
        {"<L><Capability>None</Capability><Capability>readable</Capability></L>", {}},
    };
    for (const Case &c : cases) {
        // A trailing comment gives the reader content after the root. The checks after reading
        // show that readCapabilityList stops on the end element of L.
        ReaderOn on(QByteArray(c.xml) + "<!-- after -->");
        EXPECT_EQ(readCapabilityList(on.reader), c.expected) << c.xml;
        EXPECT_FALSE(on.reader.hasError()) << c.xml;
        EXPECT_TRUE(on.reader.isEndElement()) << c.xml;
        EXPECT_EQ(on.reader.name(), QLatin1String("L")) << c.xml;
    }

    QString written;
    QXmlStreamWriter writer(&written);
    // Flags are written in a fixed order, Executable before Writable whatever order they are given
    // in, and an empty set writes a single None element.
    writeCapabilityList(writer, Cap::Writable | Cap::Executable);
    writeCapabilityList(writer, {});
    EXPECT_EQ(written, QStringLiteral("<Capability>Executable</Capability><Capability>Writable</Capability>"
                                      "<Capability>None</Capability>"));
}
