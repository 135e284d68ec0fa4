#pragma once

#include <QString>

#include <xercesc/util/XercesDefs.hpp>

#include <stdexcept>

class QFileDevice;
class QXmlStreamReader;

XERCES_CPP_NAMESPACE_BEGIN
class SAXParseException;
class XMLException;
XERCES_CPP_NAMESPACE_END

namespace tessaly::zel::shared_toolkit::xml_utils {

/// The exception of XML reading and validation; what() is the UTF-8 form of message().
class XmlParseException : public std::runtime_error
{
public:
    explicit XmlParseException(const QString &message);
    /// "file(line,column): message".
    XmlParseException(const QString &fileName, qint64 line, qint64 column, const QString &message);
    /// The reader's device name and position with the message and the reader's own error.
    XmlParseException(const QXmlStreamReader &reader, const QString &message);
    /// A device that could not be opened.
    explicit XmlParseException(const QFileDevice &device);
    explicit XmlParseException(const XERCES_CPP_NAMESPACE::SAXParseException &e);
    explicit XmlParseException(const XERCES_CPP_NAMESPACE::XMLException &e);

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tessaly::zel::shared_toolkit::xml_utils
