/*
 * Checks how XmlParseException builds its message from plain text, a file position, a stream
 * reader or a device that failed to open. It also checks that what() returns the same text in
 * UTF-8, even when reached through std::runtime_error.
 */
#include "shared/xmlparseexception.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace tessaly::zel::shared_toolkit::xml_utils;

TEST(XmlParseException, MessagesNameFileLineAndColumn)
{
    // Opening a path that does not exist fails and leaves the device holding the error string the
    // last case expects.
    QFile missing(QStringLiteral("/nonexistent/data.xml"));
    missing.open(QIODevice::ReadOnly);

    QBuffer named;
    // The object name is what the message shows as the file name.
    named.setObjectName(QStringLiteral("named.xml"));
    named.setData("<a>\n<b></a>");
    named.open(QIODevice::ReadOnly);
    QXmlStreamReader brokenReader(&named);
    while (!brokenReader.atEnd())
        brokenReader.readNext();

    // A reader on a byte array has no device to name, so its message starts with the position
    // alone.
    QXmlStreamReader fineReader(QByteArray("<a/>"));
    fineReader.readNext();

    // In the percent case, neither the name nor the text goes through QString::arg placeholders:
    // %1 and %2 come out as written.
    struct Case
    {
        const char *name;
        XmlParseException exception;
        QString expected;
    } cases[] = {
        {"plain text", XmlParseException(QStringLiteral("plain")), QStringLiteral("plain")},
        {"position", XmlParseException(QStringLiteral("x.xml"), 12, 3, QStringLiteral("bad")),
         QStringLiteral("x.xml(12,3): bad")},
        {"percent signs stay literal", XmlParseException(QStringLiteral("%2.xml"), 1, 2, QStringLiteral("%1 100%")),
         QStringLiteral("%2.xml(1,2): %1 100%")},
        {"reader with error and message", XmlParseException(brokenReader, QStringLiteral("Failed.")),
         QStringLiteral("named.xml(2,7): Failed. %1").arg(brokenReader.errorString())},
        {"reader with error only", XmlParseException(brokenReader, QString()),
         QStringLiteral("named.xml(2,7): %1").arg(brokenReader.errorString())},
        {"reader without device or error", XmlParseException(fineReader, QStringLiteral("note")),
         QStringLiteral("(1,%1): note").arg(fineReader.columnNumber())},
        {"device that cannot be opened", XmlParseException(missing),
         QStringLiteral("Could not open file: /nonexistent/data.xml. No such file or directory")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.exception.message(), c.expected) << c.name;
        EXPECT_STREQ(c.exception.what(), c.expected.toUtf8().constData()) << c.name;
    }
}

TEST(XmlParseException, WhatIsUtf8)
{
    const QString text = QStringLiteral("Sp\u00e9cification \u2013 \u00fcber");
    const XmlParseException e(text);
    // Non-ASCII text must come back from what() unchanged.
    EXPECT_EQ(QString::fromUtf8(e.what()), text);
    const std::runtime_error &base = e;
    EXPECT_EQ(QString::fromUtf8(base.what()), text);
}
