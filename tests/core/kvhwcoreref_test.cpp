/*
 * Checks how `<Core>` elements are read by `readMemoryCore` and written by `writeMemoryCore`, and
 * how `KvHwCoreKey` compares and hashes. The `readCore` helper puts a fresh reader on the first
 * start element, runs the reader function, and reports the error string and whether the reader
 * stopped on the closing `Core` tag. The read cases show several rules: the type is upper-cased;
 * the index takes `0x` hex and leading-zero octal and must fit in 0 to 2147483647; a missing
 * `type` or `viewId` is an error that yields a default `KvHwCoreRef`.
 */
#include "toolkit/core/kvhwcoreref.h"

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kvhwcorekey.h"

#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

// `error` and `onEnd` are optional outputs. `onEnd` is true only when the reader consumed the
// whole element, children included, and was left on `</Core>`.
KvHwCoreRef readCore(const QByteArray &xml, QString *error = nullptr, bool *onEnd = nullptr)
{
    QXmlStreamReader reader(xml);
    // `readMemoryCore` is given the reader already on the `Core` start element; without this step
    // the reader would still be before the document's first token.
    reader.readNextStartElement();
    const KvHwCoreRef core = readMemoryCore(reader);
    if (error)
        *error = reader.errorString();
    if (onEnd)
        *onEnd = reader.isEndElement() && reader.name() == QLatin1String("Core");
    return core;
}

} // namespace

TEST(KvHwCoreRef, ReadsCoreElements)
{
    struct Case
    {
        const char *xml;
        KvHwCoreRef expected;
        QString error;
    } cases[] = {
        {"<Core type=\"cm4\" index=\"0x1\" viewId=\"cm4_view\"/>", KvHwCoreRef(QStringLiteral("CM4"), 1, QStringLiteral("cm4_view")), {}},
        {"<Core type=\"CM33\" index=\"0\" viewId=\"v\"><Extra><Core type=\"x\"/></Extra></Core>",
         KvHwCoreRef(QStringLiteral("CM33"), 0, QStringLiteral("v")), {}},
        {"<Core type=\"m\" index=\"010\" viewId=\"v\"/>", KvHwCoreRef(QStringLiteral("M"), 8, QStringLiteral("v")), {}},
        {"<Core type=\"m\" index=\"2147483647\" viewId=\"v\"/>", KvHwCoreRef(QStringLiteral("M"), 2147483647, QStringLiteral("v")), {}},
        {"<Core type=\"m\" index=\"2147483648\" viewId=\"v\"/>", KvHwCoreRef(),
         QStringLiteral("Unable to convert \"2147483648\" to an integer")},
        {"<Core type=\"m\" index=\"-1\" viewId=\"v\"/>", KvHwCoreRef(), QStringLiteral("Unable to convert \"-1\" to an integer")},
        {"<Core type=\"m\" index=\"one\" viewId=\"v\"/>", KvHwCoreRef(), QStringLiteral("Unable to convert \"one\" to an integer")},
        {"<Core type=\"m\" index=\"1\"/>", KvHwCoreRef(), QStringLiteral("Core missing required attribute viewId")},
        {"<Core index=\"1\" viewId=\"v\"/>", KvHwCoreRef(), QStringLiteral("Core missing required attribute type")},
    };
    // Each case checks the parsed value and the exact error text together. A failed read must give
    // both the message and a default `KvHwCoreRef`.
    for (const Case &c : cases) {
        QString error;
        bool onEnd = false;
        const KvHwCoreRef core = readCore(c.xml, &error, &onEnd);
        EXPECT_EQ(core, c.expected) << c.xml;
        EXPECT_EQ(error, c.error) << c.xml;
        // Only a successful read promises where the reader stops; after an error its position is
        // not checked.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(onEnd) << c.xml;
        }
    }

    // A default `KvHwCoreRef` has an empty type, index 0 and an empty view id, the same value the
    // failing cases expect.
    const KvHwCoreRef empty;
    EXPECT_TRUE(empty.type().isEmpty());
    EXPECT_EQ(empty.index(), 0);
    EXPECT_TRUE(empty.viewId().isEmpty());
}

TEST(KvHwCoreRef, WritesAndReadsBackUnchanged)
{
    // The second core is built from lower-case "cm0p", yet the expected text holds "CM0P", and
    // reading that text back must still compare equal to the object.
    const KvHwCoreRef cores[] = {
        KvHwCoreRef(QStringLiteral("CM33"), 0, QStringLiteral("cm33_view")),
        KvHwCoreRef(QStringLiteral("cm0p"), 12, QStringLiteral("cm0_view")),
    };
    const QString expected[] = {
        QStringLiteral("<Core type=\"CM33\" index=\"0\" viewId=\"cm33_view\"/>"),
        QStringLiteral("<Core type=\"CM0P\" index=\"12\" viewId=\"cm0_view\"/>"),
    };
    for (int i = 0; i < 2; ++i) {
        QString text;
        // With no `writeStartDocument`, the writer emits only the element itself. A core has no
        // children, so the element comes out self-closing.
        QXmlStreamWriter writer(&text);
        writeMemoryCore(cores[i], writer);
        EXPECT_EQ(text, expected[i]);
        EXPECT_EQ(readCore(text.toUtf8()), cores[i]);
    }
}

// The key upper-cases its type, so "cm4"/1 and "CM4"/1 are one key. The second insert replaces "a"
// with "b", leaving two entries, and "Cm4"/1 finds "b".
TEST(KvHwCoreKey, KeysByUpperCasedTypeAndIndex)
{
    QHash<KvHwCoreKey, QString> views;
    views.insert(KvHwCoreKey(QStringLiteral("cm4"), 1), QStringLiteral("a"));
    views.insert(KvHwCoreKey(QStringLiteral("CM4"), 1), QStringLiteral("b"));
    views.insert(KvHwCoreKey(QStringLiteral("CM4"), 0), QStringLiteral("c"));
    EXPECT_EQ(views.size(), 2);
    EXPECT_EQ(views.value(KvHwCoreKey(QStringLiteral("Cm4"), 1)), QStringLiteral("b"));
    EXPECT_EQ(KvHwCoreKey(), KvHwCoreKey(QString(), 0));
    EXPECT_EQ(KvHwCoreKey(QStringLiteral("cm0p"), 3).type(), QStringLiteral("CM0P"));
}

// `coreIdFromDefinition` takes the type from the definition, upper-cased, and the index from the
// trailing number of a `CORE_NAME_` define. "CORE_NAME_CM33_SECURE_12" gives 12. A define with no
// trailing number gives -1, and so does one that does not start with `CORE_NAME_`, even with a
// number at the end.
TEST(KvHwCoreKey, FromCoreDefinition)
{
    struct Case
    {
        const char *type;
        const char *define;
        KvHwCoreKey expected;
    } cases[] = {
        {"cm4", "CORE_NAME_CM4_0", KvHwCoreKey(QStringLiteral("CM4"), 0)},
        {"Cm33", "CORE_NAME_CM33_SECURE_12", KvHwCoreKey(QStringLiteral("CM33"), 12)},
        {"cm0p", "CORE_NAME_CM0P", KvHwCoreKey(QStringLiteral("CM0P"), -1)},
        {"cm4", "OTHER_CM4_1", KvHwCoreKey(QStringLiteral("CM4"), -1)},
    };
    for (const Case &c : cases) {
        const KvDcCoreDefinition definition(QString::fromLatin1(c.type), QStringLiteral("Core"),
                                            QString::fromLatin1(c.define), false);
        const KvHwCoreKey key = coreIdFromDefinition(definition);
        EXPECT_EQ(key, c.expected) << c.define;
    }
}
