/*
 * Tests the Xerces-based reading helpers against four expectations. Xerces and Qt's stream reader
 * must decode the same XML declarations alike. Prologs with no DOCTYPE before the root must be
 * spotted. A warm-up object must leave the library started for the process. The well-formedness
 * scanner must report what the full scanner reports. Two local SAX handlers gather results.
 * ElementCounter counts start tags for elementsParsed, which returns -1 on a refused parse.
 * EventRecorder writes each event and error as one text line, so eventsOf can compare two parses
 * as plain strings. Tests that build readers first check that the library is started.
 */
#include "shared/xercessaxreader.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringEncoder>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tessaly::zel::shared_toolkit::xml_utils;

// Xerces reads XML 1.1 and encodings Qt's stream reader refuses; such files go to the stream reader.
TEST(XercesSaxReader, DeclarationsBothParsersDecodeAlike)
{
    // Each case pairs raw bytes with whether both parsers should decode them alike. The false ones
    // are an XML 1.1 declaration, one without a version, a windows-1252 encoding, an unquoted
    // encoding value and a declaration that never closes.
    const struct
    {
        const char *bytes;
        bool alike;
    } cases[] = {
        {"<View/>", true},
        {"<?xml version=\"1.0\"?><View/>", true},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><View/>", true},
        {"<?xml version = \"1.0\" encoding = \"ISO-8859-1\"?><View/>", true},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\" standalone=\"yes\"?><View/>", true},
        {"<?xml version=\"1.1\"?><View/>", false},
        {"<?xml encoding=\"UTF-8\"?><View/>", false},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><View/>", false},
        {"<?xml version=\"1.0\" encoding=UTF-8?><View/>", false},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"", false},
    };
    // Lengths come from strlen, so none of these narrow cases may hold a NUL byte.
    for (const auto &c : cases)
        EXPECT_EQ(saxDecodesLikeStreamReader(c.bytes, std::strlen(c.bytes)), c.alike) << c.bytes;
    // UTF-16 in either order, with and without its byte order mark.
    const struct
    {
        const char16_t *text;
        bool alike;
    } wide[] = {
        {u"<View/>", true},
        {u"<?xml version=\"1.0\"?><View/>", true},
        {u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><View/>", true},
        {u"<?xml version=\"1.1\" encoding=\"UTF-16\"?><View/>", false},
        {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><View/>", false},
        {u"<?xml version=\"1.0\" encoding=\"UTF-16\u00e9\"?><View/>", false},
    };
    // Each wide case is encoded four ways: little- and big-endian, each with and without a byte
    // order mark. Six cases give 24 checks. UTF-16 bytes that declare UTF-8, or an encoding name
    // with an extra letter, must not count as alike.
    for (const auto &c : wide) {
        const QString text = QString::fromUtf16(c.text);
        for (const bool bom : {false, true}) {
            for (const QStringConverter::Encoding encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
                // WriteBom puts the mark before the first character; Default writes none, so half
                // the runs give the byte order with no mark at all.
                QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
                const QByteArray bytes = encoder.encode(text);
                EXPECT_EQ(saxDecodesLikeStreamReader(bytes.constData(), size_t(bytes.size())), c.alike)
                    << text.toStdString() << " bom " << bom << " encoding " << int(encoding);
            }
        }
    }
}

namespace {

// Counts start tags only; every other event falls to DefaultHandler's empty handlers.
class ElementCounter : public xc::DefaultHandler
{
public:
    void startElement(const XMLCh *const, const XMLCh *const, const XMLCh *const, const xc::Attributes &) override
    {
        ++elements;
    }
    int elements = 0;
};

// Returns the element count, or -1 when parseUnvalidated returns false, so a refused parse is told
// apart from a parse that found elements.
int elementsParsed(const char *document)
{
    ElementCounter counter;
    if (!parseUnvalidated(counter, document, std::strlen(document), u"doc.xml"))
        return -1;
    return counter.elements;
}

} // namespace

// The warm-up starts the library for the process on its own thread: a use right after it
// waits for that start, and one long after finds the library running; the object's end
// leaves the library running.
TEST(XercesWarmUp, LibraryWorksWithAndWithoutAUseDuringTheWarmUp)
{
    {
        // Built and destroyed at once; the checks after the block show the library stays started
        // past the object's end and a parse then works.
        const XercesWarmUp warmUp;
    }
    EXPECT_TRUE(xercesStartedForProcess());
    // Three: the root a and its two b children.
    EXPECT_EQ(elementsParsed("<a><b/><b/></a>"), 3);
    {
        const XercesWarmUp warmUp;
        EXPECT_TRUE(xercesStartedForProcess());
        // An explicit start and stop nested inside a warm-up's life must not stop the library for
        // good, as this parse and the one at the end show.
        initialiseXerces();
        EXPECT_EQ(elementsParsed("<a><b/></a>"), 2);
        terminateXerces();
    }
    {
        // Two warm-ups alive together; the library must still run after both end.
        const XercesWarmUp first;
        const XercesWarmUp second;
    }
    EXPECT_TRUE(xercesStartedForProcess());
    EXPECT_EQ(elementsParsed("<a/>"), 1);
}

// The well-formedness scanner skips a DOCTYPE unread: it reads only documents with none before the root.
TEST(XercesSaxReader, PrologWithoutDoctypeOnlyBeforeARootAndInUtf8)
{
    // std::string rather than const char * because the last two cases hold NUL bytes that strlen
    // would cut short.
    const struct
    {
        std::string bytes;
        bool withoutDoctype;
    } cases[] = {
        {"<a/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", true},
        {"\xEF\xBB\xBF<a/>", true},
        {" \t\r\n<!-- c --><?pi data?>\n<a/>", true},
        {"<!-- <!DOCTYPE a> --><?pi <!DOCTYPE a>?><a/>", true},
        {"<!DOCTYPE a><a/>", false},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
        {"<!-- c --><!DOCTYPE a><a/>", false},
        {"<?pi?>\n<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", false},
        {"<![CDATA[x]]><a/>", false},
        {"text<a/>", false},
        {"", false},
        {"<!-- no root -->", false},
        {"<!-- unclosed <a/>", false},
        {"<?xml version=\"1.1\"?><a/>", false},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", false},
        {std::string("<\0a\0/\0>\0", 8), false},
        {std::string("\xFF\xFE<\0a\0/\0>\0", 10), false},
    };
    // The true cases are a bare root, a declaration, a UTF-8 byte order mark, leading whitespace,
    // comments and processing instructions. DOCTYPE text hidden inside a comment or an instruction
    // also counts as true. The false ones hold a real DOCTYPE, CDATA or text before the root, no
    // root, or an unclosed comment. The rest are an XML 1.1 or windows-1252 declaration, or UTF-16
    // bytes.
    for (const auto &c : cases)
        EXPECT_EQ(prologWithoutDoctype(c.bytes.data(), c.bytes.size()), c.withoutDoctype) << c.bytes;
}

namespace {

/// Every event and error of a parse, one a line.
class EventRecorder : public xc::DefaultHandler
{
public:
    // positions decides whether at() prints the column as well as the line. throwOnFatal makes
    // fatalError end the parse by throwing GiveUpParse.
    EventRecorder(bool positions, bool throwOnFatal) : m_positions(positions), m_throwOnFatal(throwOnFatal) {}

    // Kept for startElement, which dereferences it for the current position, so the parser must
    // hand it over before the first start tag.
    void setDocumentLocator(const xc::Locator *const locator) override { m_locator = locator; }
    void startDocument() override { line("start document"); }
    void endDocument() override { line("end document"); }
    void startPrefixMapping(const XMLCh *const prefix, const XMLCh *const uri) override
    {
        line("prefix " + text(prefix) + "=" + text(uri));
    }
    void endPrefixMapping(const XMLCh *const prefix) override { line("end prefix " + text(prefix)); }
    void startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                      const xc::Attributes &attributes) override
    {
        // The text is element {uri}localname qname, then each attribute as {uri}qname=value, then
        // the position. Namespace resolution differences therefore show up in the compared string.
        QString event = "element {" + text(uri) + "}" + text(localname) + " " + text(qname);
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            event += " {" + text(attributes.getURI(i)) + "}" + text(attributes.getQName(i)) + "="
                     + text(attributes.getValue(i));
        line(event + at(m_locator->getLineNumber(), m_locator->getColumnNumber()));
    }
    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const qname) override
    {
        line("end " + text(qname));
    }
    void characters(const XMLCh *const chars, const XMLSize_t length) override
    {
        // Takes exactly length UTF-16 units rather than reading to a terminator, as SAX hands text
        // as a counted run.
        line("text " + QString::fromUtf16(reinterpret_cast<const char16_t *>(chars), qsizetype(length)));
    }
    void processingInstruction(const XMLCh *const target, const XMLCh *const data) override
    {
        line("pi " + text(target) + " " + text(data));
    }
    void comment(const XMLCh *const chars, const XMLSize_t length) override
    {
        line("comment " + QString::fromUtf16(reinterpret_cast<const char16_t *>(chars), qsizetype(length)));
    }
    void startCDATA() override { line("cdata"); }
    void endCDATA() override { line("end cdata"); }
    void warning(const xc::SAXParseException &e) override { problem("warning", e); }
    void error(const xc::SAXParseException &e) override { problem("error", e); }
    // The fatal line is recorded before any throw, so it appears in both modes. Only with
    // throwOnFatal does the handler end the parse itself.
    void fatalError(const xc::SAXParseException &e) override
    {
        problem("fatal", e);
        if (m_throwOnFatal)
            throw GiveUpParse();
    }

    // Every recorded line, each ending in a newline, in the order the parser called the handler.
    QString events;

private:
    static QString text(const XMLCh *chars)
    {
        // A null pointer, such as an absent prefix or URI, prints as (null) instead of being read.
        return chars ? QString::fromUtf16(reinterpret_cast<const char16_t *>(chars)) : QStringLiteral("(null)");
    }
    QString at(XMLFileLoc lineNumber, XMLFileLoc column) const
    {
        return m_positions ? QStringLiteral(" @%1:%2").arg(lineNumber).arg(column) : QStringLiteral(" @%1").arg(lineNumber);
    }
    void line(const QString &event) { events += event + '\n'; }
    void problem(const char *kind, const xc::SAXParseException &e)
    {
        // One line per problem, for example fatal, the message, in doc.xml and the position.
        line(QString::fromLatin1(kind) + " " + text(e.getMessage()) + " in " + text(e.getSystemId())
             + at(e.getLineNumber(), e.getColumnNumber()));
    }

    bool m_positions;
    bool m_throwOnFatal;
    const xc::Locator *m_locator = nullptr;
};

/// The events of a parse with one scanner or the other, the parse's outcome last.
QString eventsOf(const std::string &document, bool wellFormedOnly, bool positions, bool throwOnFatal)
{
    EventRecorder recorder(positions, throwOnFatal);
    // Each call makes its own security manager, recorder and reader, so nothing carries from one
    // compared run to the other.
    xc::SecurityManager security;
    // The callback given throws GiveUpParse, so whatever the reader calls it for ends the parse.
    // Only wellFormedOnly differs between the two runs being compared.
    const std::unique_ptr<xc::SAX2XMLReader> reader =
        makeUnvalidatingReader(recorder, [] { throw GiveUpParse(); }, security, wellFormedOnly);
    const bool parsed = parseBuffer(*reader, document.data(), document.size(), u"doc.xml");
    // The outcome goes last, so a run that ends early differs from one that finishes even when
    // their events match.
    return recorder.events + (parsed ? "parsed" : "not parsed");
}

} // namespace

// Without a DOCTYPE the well-formedness scanner reads a document as the full scanner does: the same
// events, and for a malformed document the same fatal error, after which the parse ends either way.
// Errors found inside a start tag come at its end from the full scanner, where they were found from
// the other: only their line is the same.
TEST(XercesSaxReader, WellFormednessScannerReadsAsTheFullScanner)
{
    // Readers are built below, which needs the library already started for the process.
    ASSERT_TRUE(xercesStartedForProcess());
    // samePositions is false for the errors found inside a start tag, which are compared by line
    // only.
    const struct
    {
        const char *document;
        bool samePositions;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><?pi data?>\n<a x=\"1\" y='&lt;&#65;'>\n"
         "  text &amp; more<![CDATA[x<y]]><b/><!-- d --><?e f?>\n</a>\n<!-- after -->",
         true},
        {"\xEF\xBB\xBF<a x=\"a\tb\nc  d\" z=\"&#9;&#10;&#13;\">\r\nline\rtwo\r\n</a>", true},
        {"<r:a xmlns:r=\"urn:r\" xmlns=\"urn:d\" xml:lang=\"en\"><b xmlns:p=\"urn:p\" p:c=\"1\" d=\"2\">"
         "<p:e xmlns:p=\"urn:q\"/></b><c xmlns=\"\"/></r:a>",
         true},
        {"<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:space=\"preserve\"/>", true},
        {"<a xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" p:x=\"1\" q:x=\"2\"/>", true},
        // Malformed.
        {"<a><b></a>", true},
        {"<a>\n&undefined;</a>", true},
        {"<a x=\"&undefined;\"/>", true},
        {"<a/><b/>", true},
        {"<a/>text", true},
        {"<a><!DOCTYPE a></a>", true},
        {"<a/><!DOCTYPE a>", true},
        {"<a>]]></a>", true},
        {"<a>\x01</a>", true},
        {"<a>&#0;</a>", true},
        {"<a>", true},
        {"<p:a/>", true},
        {"<a>\n<p:b/></a>", true},
        {"<a x=\"1\" x=\"2\"/>", false},
        {"<a x=\"<\"/>", false},
        {"<a xmlns:p=\"\"/>", false},
        // A prefix bound to a reserved namespace, or a reserved prefix to another one.
        {"<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>", true},
        {"<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>", true},
        {"<a>\n  <b xmlns:q=\"urn:q\" xmlns:p=\"http://www.w3.org/2000/xmlns/\"><c/></b></a>", true},
        {"<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"><b xmlns:p=\"http://www.w3.org/2000/xmlns/\"/></a>",
         true},
        {"<a xmlns:xml=\"urn:x\"/>", false},
        {"<a xmlns:xmlns=\"urn:x\"/>", false},
        {"<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>", false},
        {"<a xmlns=\"http://www.w3.org/2000/xmlns/\"/>", false},
    };
    for (const auto &c : cases) {
        // Each document must pass prologWithoutDoctype, since only such documents go to the
        // well-formedness scanner.
        ASSERT_TRUE(prologWithoutDoctype(c.document, std::strlen(c.document))) << c.document;
        // Compared twice: once with the handler throwing on the first fatal error, once with it
        // returning.
        for (const bool throwOnFatal : {true, false}) {
            EXPECT_EQ(eventsOf(c.document, true, c.samePositions, throwOnFatal),
                      eventsOf(c.document, false, c.samePositions, throwOnFatal))
                << c.document << (throwOnFatal ? " (the handler throws on a fatal error)" : "");
        }
    }
}

// A parse of a document with a DOCTYPE gives up, whatever comes before it; a reserved namespace
// bound to another prefix fails the parse.
TEST(XercesSaxReader, UnvalidatedParseRefusesDoctypesAndReservedNamespaceBindings)
{
    ASSERT_TRUE(xercesStartedForProcess());
    // elements is the count of parsed elements, or -1 for a refused parse. Binding the xml prefix
    // to its own namespace is accepted. Binding that namespace, or the xmlns one, to another
    // prefix is refused, even in a nested element.
    const struct
    {
        const char *document;
        int elements;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<!-- c --><a><b/></a>", 2},
        {"<!DOCTYPE a><a/>", -1},
        {"<?xml version=\"1.0\"?>\n<!-- c --><?pi?>\n<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", -1},
        {"<a><b xmlns:p=\"http://www.w3.org/2000/xmlns/\"/></a>", -1},
        {"<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>", -1},
        {"<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"><b/></a>", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(elementsParsed(c.document), c.elements) << c.document;
}
