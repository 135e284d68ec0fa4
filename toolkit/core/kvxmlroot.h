#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QLatin1String>
#include <QString>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit {

/// Moves the reader to the document's first element, refusing a document type declaration on
/// the way: it is raised on the reader (whose error then has line and column), so that no entity
/// is ever declared, let alone expanded. Every reader of XML from outside enters its document here.
/// False when no first element was reached; the reader then holds the error (a refused declaration
/// as QXmlStreamReader::CustomError) or is at its end.
bool readRootElement(QXmlStreamReader &reader);

/// The value of an attribute of the root element of an XML file from outside, read under
/// KvInputFile's rules with the bound (an absent attribute gives an empty text). A file that is
/// refused, has no root element or has a document type declaration gives an error naming it.
KvResultOrError<QString> readRootAttribute(const QString &path, qint64 maxBytes, QLatin1String name);

/// The error raised for a document type declaration.
QString doctypeRefusalText();

} // namespace velden::config_toolkit
