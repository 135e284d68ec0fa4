#include "shared/xercessaxreader.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstring>

using namespace tessaly::zel::shared_toolkit::xml_utils;

// Xerces reads XML 1.1 and encodings Qt's stream reader refuses; such files go to the stream reader.
TEST(XercesSaxReader, DeclarationsBothParsersDecodeAlike)
{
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
    for (const auto &c : wide) {
        const QString text = QString::fromUtf16(c.text);
        for (const bool bom : {false, true}) {
            for (const QStringConverter::Encoding encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
                QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
                const QByteArray bytes = encoder.encode(text);
                EXPECT_EQ(saxDecodesLikeStreamReader(bytes.constData(), size_t(bytes.size())), c.alike)
                    << text.toStdString() << " bom " << bom << " encoding " << int(encoding);
            }
        }
    }
}

namespace {

class ElementCounter : public xc::DefaultHandler
{
public:
    void startElement(const XMLCh *const, const XMLCh *const, const XMLCh *const, const xc::Attributes &) override
    {
        ++elements;
    }
    int elements = 0;
};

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
        const XercesWarmUp warmUp;
    }
    EXPECT_TRUE(xercesStartedForProcess());
    EXPECT_EQ(elementsParsed("<a><b/><b/></a>"), 3);
    {
        const XercesWarmUp warmUp;
        EXPECT_TRUE(xercesStartedForProcess());
        initialiseXerces();
        EXPECT_EQ(elementsParsed("<a><b/></a>"), 2);
        terminateXerces();
    }
    {
        const XercesWarmUp first;
        const XercesWarmUp second;
    }
    EXPECT_TRUE(xercesStartedForProcess());
    EXPECT_EQ(elementsParsed("<a/>"), 1);
}
