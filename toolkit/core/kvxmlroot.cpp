/*
 * Enters XML documents at their first element while refusing any document type declaration, and
 * reads one attribute of the root element from a file opened under KvInputFile's size bound.
 */
#include "toolkit/core/kvxmlroot.h"

#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit {

QString doctypeRefusalText()
{
    return QCoreApplication::translate("KvXmlRoot", "a DOCTYPE is not allowed in this document");
}

bool readRootElement(QXmlStreamReader &reader)
{
    while (!reader.atEnd()) {
        // Start of document, comments, processing instructions and whitespace are passed over
        // until the first element.
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::DTD:
            // raiseError sets CustomError, which lets callers tell this refusal apart from
            // malformed XML.
            reader.raiseError(doctypeRefusalText());
            return false;
        case QXmlStreamReader::Invalid:
            // Invalid means the reader already holds an error, such as malformed input or a
            // premature end.
            return false;
        default:
            break;
        }
    }
    return false;
}

KvResultOrError<QString> readRootAttribute(const QString &path, qint64 maxBytes, QLatin1String name)
{
    KvInputFile file(path, maxBytes);
    if (!file.isOpen())
        return file.error();
    QXmlStreamReader reader(&file.device());
    if (!readRootElement(reader)) {
        // No error with a false result means the document ended without any element.
        const QString reason = reader.hasError() ? reader.errorString()
                                                 : QCoreApplication::translate("KvXmlRoot", "no root element");
        return makeErrorInfo(QStringLiteral("%1(%2,%3): %4")
                                 .arg(path, QString::number(reader.lineNumber()), QString::number(reader.columnNumber()),
                                      reason));
    }
    // An absent attribute gives an empty view, and so empty text.
    return reader.attributes().value(name).toString();
}

} // namespace velden::config_toolkit
