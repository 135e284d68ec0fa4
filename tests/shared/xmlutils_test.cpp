/*
 * Tests the XML helpers: readRootNamespace, the boolean and integer attribute parsers, and
 * checkReaderError. readRootNamespace returns the default namespace declared on the root element
 * itself. Given a non-empty expected root name, it throws XmlParseException with the text "<device
 * name>(line,col): <message>" when that root is not found. The device-based cases check that the
 * device ends at position 0 whether the call returns or throws. The reader-based case checks that
 * the reader is left on the root's start element, so the caller can go on reading from there.
 */
#include "shared/xmlutils.h"

#include "shared/xmlparseexception.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace tessaly::zel::shared_toolkit::xml_utils;

// Only an unprefixed xmlns written on the root counts. A root with only prefixed declarations, a
// prefixed root, and a declaration that appears only on a child all give an empty string. With an
// empty expected name, none of these documents throws.
TEST(XmlUtils, ReadsTheRootsDefaultNamespace)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        QString expected;
    } cases[] = {
        {"default namespace", "<?xml version=\"1.0\"?><!-- c --><Root xmlns=\"urn:a\"><Child xmlns=\"urn:b\"/></Root>",
         QStringLiteral("urn:a")},
        {"after prefixed declarations", "<Root xmlns:p=\"urn:p\" xmlns=\"urn:a\" xmlns:q=\"urn:q\"/>", QStringLiteral("urn:a")},
        {"prefixed only", "<p:Root xmlns:p=\"urn:p\"/>", QString()},
        {"no namespace", "<Root a=\"1\"/>", QString()},
        {"only on a child", "<Root><Child xmlns=\"urn:b\"/></Root>", QString()},
    };
    for (const Case &c : cases) {
        QBuffer buffer;
        buffer.setData(c.document);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Starting at offset 5 shows two things. The helper reads the document from its beginning,
        // since reading from offset 5 could not yield these results. It also returns the device to
        // position 0, which the next line checks.
        buffer.seek(5);
        EXPECT_EQ(readRootNamespace(buffer, QString()), c.expected) << c.name;
        EXPECT_EQ(buffer.pos(), 0) << c.name;
    }

    // The reader overload takes the expected root name. It is checked to stop on the root's start
    // element rather than step past it.
    QXmlStreamReader reader(QByteArray("<Root xmlns=\"urn:a\"><Child/></Root>"));
    EXPECT_EQ(readRootNamespace(reader, QStringLiteral("Root")), QStringLiteral("urn:a"));
    EXPECT_TRUE(reader.isStartElement());
    EXPECT_EQ(reader.name(), QLatin1String("Root"));
}

TEST(XmlUtils, ThrowsWithPositionForDocumentsWithoutTheExpectedRoot)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        QString expected;
    } cases[] = {
        {"no start element", "<?xml version=\"1.0\"?>\n", QStringLiteral("root.xml(2,0): Premature end of document.")},
        {"wrong root", "<Other/>", QStringLiteral("root.xml(1,8): Expected 'Root' element.")},
        {"root name differs in case", "\n<root/>", QStringLiteral("root.xml(2,7): Expected 'Root' element.")},
        {"not well formed", "<Root", QStringLiteral("root.xml(1,5): Premature end of document.")},
    };
    for (const Case &c : cases) {
        QBuffer buffer;
        // The object name becomes the prefix of the message, as in "root.xml(1,8)" for "<Other/>".
        buffer.setObjectName(QStringLiteral("root.xml"));
        buffer.setData(c.document);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        try {
            readRootNamespace(buffer, QStringLiteral("Root"));
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const XmlParseException &e) {
            EXPECT_EQ(e.message(), c.expected) << c.name;
            // what() must give the same text as message(), encoded as UTF-8.
            EXPECT_STREQ(e.what(), c.expected.toUtf8().constData()) << c.name;
        }
        // The throwing path also leaves the device at position 0.
        EXPECT_EQ(buffer.pos(), 0) << c.name;
    }
}

// Truthy values are "true" in the letter cases tested, or exactly "1". Falsy values are "false" in
// the cases tested, or exactly "0". Surrounding spaces, "01", "00", "yes", "no" and the empty
// string match neither, so a value can fail both checks.
TEST(XmlUtils, BooleanAttributes)
{
    struct Case
    {
        const char *value;
        bool isTrue;
        bool isFalse;
    } cases[] = {
        {"true", true, false},  {"TRUE", true, false},  {"tRuE", true, false},  {"1", true, false},
        {"false", false, true}, {"False", false, true}, {"0", false, true},     {"yes", false, false},
        {" 1", false, false},   {"01", false, false},   {"", false, false},     {"true ", false, false},
        {"00", false, false},   {"no", false, false},
    };
    for (const Case &c : cases) {
        const QString value = QString::fromLatin1(c.value);
        EXPECT_EQ(parseBoolAttribute(value), c.isTrue) << '"' << c.value << '"';
        EXPECT_EQ(isFalseAttribute(value), c.isFalse) << '"' << c.value << '"';
    }
}

// A decimal value is returned as is; an absent attribute gives 0 with no message. A present value
// that is not a plain decimal int gives 0 and exactly one debug message. The tested cases are a
// hex value, "2147483648" (one past the int maximum), text, and an empty string.
TEST(XmlUtils, IntAttributeOrZero)
{
    // The variable is static because qInstallMessageHandler takes a plain function pointer, so the
    // lambda below cannot capture anything and must reach a static instead.
    static QStringList messages;
    messages.clear();
    // Enables debug output for the "development" category; without this, the expected messages
    // would be filtered out before reaching the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        messages.append(text);
    });

    QXmlStreamReader reader(QByteArray(
        "<E ten=\"10\" negative=\"-7\" hex=\"0x10\" big=\"2147483648\" word=\"abc\" empty=\"\" spaced=\" 5\"/>"));
    reader.readNextStartElement();
    const QXmlStreamAttributes attributes = reader.attributes();
    struct Case
    {
        const char *name;
        int expected;
        bool logged;
    } cases[] = {
        {"ten", 10, false}, {"negative", -7, false}, {"absent", 0, false}, {"hex", 0, true},
        {"big", 0, true},   {"word", 0, true},       {"empty", 0, true},
    };
    for (const Case &c : cases) {
        messages.clear();
        EXPECT_EQ(intAttributeOrZero(attributes, QString::fromLatin1(c.name)), c.expected) << c.name;
        EXPECT_EQ(messages.size(), c.logged ? 1 : 0) << c.name;
    }
    // One more lookup of "word", with the name passed as a UTF-16 literal, captures a single
    // message so its exact text can be compared.
    messages.clear();
    intAttributeOrZero(attributes, u"word");

    // The previous handler and filter rules are restored before the ASSERT below. This way a
    // failing assertion cannot leave them installed for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("After replacing constants, word evaluated to \"abc\" which is not an integer."));
}

// checkReaderError returns the reader's error code when there is no error or only a premature end
// of document. For other errors it throws XmlParseException. A reader built on a byte array has no
// device name, so the message begins directly with "(line,col)", here (1,14) after the mismatched
// end tag.
TEST(XmlUtils, CheckReaderErrorThrowsOnlyForRealErrors)
{
    QXmlStreamReader premature(QByteArray("<Root>"));
    while (!premature.atEnd())
        premature.readNext();
    EXPECT_EQ(checkReaderError(premature), QXmlStreamReader::PrematureEndOfDocumentError);

    QXmlStreamReader fine(QByteArray("<Root/>"));
    EXPECT_EQ(checkReaderError(fine), QXmlStreamReader::NoError);

    QXmlStreamReader broken(QByteArray("<Root></Other>"));
    while (!broken.atEnd())
        broken.readNext();
    try {
        checkReaderError(broken);
        ADD_FAILURE() << "no exception";
    } catch (const XmlParseException &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("(1,14): Error encountered during parsing. ")))
            << e.message().toStdString();
    }
}
