#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <map>
#include <memory>

#include <xercesc/util/XercesDefs.hpp>

class QByteArray;
class QIODevice;

XERCES_CPP_NAMESPACE_BEGIN
class ContentHandler;
XERCES_CPP_NAMESPACE_END

namespace tessaly::zel::shared_toolkit::xml_utils {

using velden::config_toolkit::KvErrorInfo;

/// XML schemas by target namespace, each with its own validating parser and cached
/// grammar. Validation never throws: every failure is a result.
class XmlSchemaSet
{
public:
    class impl;

    XmlSchemaSet();
    virtual ~XmlSchemaSet();

    XmlSchemaSet(const XmlSchemaSet &) = delete;
    XmlSchemaSet &operator=(const XmlSchemaSet &) = delete;

    /// Files the schema under its default namespace; a later schema of the same
    /// namespace replaces the earlier. Throws XmlParseException when the schema is
    /// not well-formed XML or the XML library cannot start.
    void addSchema(const QString &schemaPath);
    bool hasSchemaFor(const QString &xmlns) const;
    bool isEmpty() const;

    /// Validates the open device from its current position and seeks it back to 0.
    /// An empty xmlns means the document's root namespace picks the schema.
    KvErrorInfo validate(QIODevice &device, const QString &fileName, const QString &xmlns = QString());
    /// Validates bytes in memory against the schema of xmlns (never read from the data).
    KvErrorInfo validateBuffer(const QByteArray &data, const QString &fileName, const QString &xmlns);
    /// As validateBuffer, and the same parse reports the content to the handler (from
    /// startDocument on, with the locator), so that a reader needs no second parse. The
    /// handler sees the attributes as validated: normalized by their types, defaults added.
    KvErrorInfo validateBuffer(const QByteArray &data, const QString &fileName, const QString &xmlns,
                               XERCES_CPP_NAMESPACE::ContentHandler &content);
    KvErrorInfo validateFile(const QString &path);

private:
    std::map<QString, std::unique_ptr<impl>> m_schemas;
};

} // namespace tessaly::zel::shared_toolkit::xml_utils
