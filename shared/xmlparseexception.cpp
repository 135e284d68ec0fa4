/*
 * Builds the text of XmlParseException from Qt stream readers, file devices and Xerces exceptions.
 * Each positional constructor formats through positioned into "file(line,column): message" and
 * then delegates to the message constructor, which keeps the QString and gives runtime_error its
 * UTF-8 form.
 */
#include "shared/xmlparseexception.h"

#include "shared/xercestext.h"

#include <QFileDevice>
#include <QObject>
#include <QXmlStreamReader>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace tessaly::zel::shared_toolkit::xml_utils {

namespace {

QString positioned(const QString &fileName, qint64 line, qint64 column, const QString &message)
{
    // One multi-argument arg() so that a '%' in the file name or message stays literal.
    return QObject::tr("%1(%2,%3): %4").arg(fileName, QString::number(line), QString::number(column), message);
}

// A QFileDevice is named by its file name, any other device by its object name, and no device by
// an empty string.
QString deviceDisplayName(const QIODevice *device)
{
    if (!device)
        return {};
    if (const auto *file = qobject_cast<const QFileDevice *>(device))
        return file->fileName();
    return device->objectName();
}

// Appends the reader's own error only when it has one. For example, message "bad" with error "x"
// gives "bad x", and an empty message gives just "x".
QString readerText(const QXmlStreamReader &reader, const QString &message)
{
    if (!reader.hasError())
        return message;
    if (message.isEmpty())
        return reader.errorString();
    return QObject::tr("%1 %2").arg(message, reader.errorString());
}

// Xerces may give a null source file, which becomes an empty name.
QString fromLocal(const char *text)
{
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

XmlParseException::XmlParseException(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

XmlParseException::XmlParseException(const QString &fileName, qint64 line, qint64 column, const QString &message)
    : XmlParseException(positioned(fileName, line, column, message))
{
}

XmlParseException::XmlParseException(const QXmlStreamReader &reader, const QString &message)
    : XmlParseException(positioned(deviceDisplayName(reader.device()), reader.lineNumber(), reader.columnNumber(),
                                   readerText(reader, message)))
{
}

XmlParseException::XmlParseException(const QFileDevice &device)
    : XmlParseException(QObject::tr("Could not open file: %1. %2").arg(device.fileName(), device.errorString()))
{
}

// The document's system id and its line and column, as the parser reported them.
XmlParseException::XmlParseException(const XERCES_CPP_NAMESPACE::SAXParseException &e)
    : XmlParseException(positioned(fromXmlCh(e.getSystemId()), qint64(e.getLineNumber()),
                                   qint64(e.getColumnNumber()), fromXmlCh(e.getMessage())))
{
}

// An XMLException carries the library's source file and line, not a document position, so the
// column is 0.
XmlParseException::XmlParseException(const XERCES_CPP_NAMESPACE::XMLException &e)
    : XmlParseException(positioned(fromLocal(e.getSrcFile()), qint64(e.getSrcLine()), 0, fromXmlCh(e.getMessage())))
{
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
