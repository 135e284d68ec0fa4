#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

class QFileDevice;
class QIODevice;
class QXmlStreamAttributes;

namespace tessaly::zel::shared_toolkit::xml_utils {

using velden::config_toolkit::KvErrorInfo;

class XmlSchemaSet;

/// Validates the file device against the one schema.
KvErrorInfo validateXmlDevice(QFileDevice &device, const QString &schemaPath);
/// Opens the file and validates it against the one schema.
KvErrorInfo validateXmlFile(const QString &path, const QString &schemaPath);
/// Opens the file and validates it against the schema of its root namespace.
KvErrorInfo validateXmlFile(const QString &path, XmlSchemaSet &schemas);

/// The default namespace declared on the root element; the device is left at 0.
/// Throws XmlParseException when there is no root element or it is not the expected one.
QString readRootNamespace(QIODevice &device, const QString &expectedRootName);
/// The same on a reader the caller goes on using; it stays on the root's start element.
QString readRootNamespace(QXmlStreamReader &reader, const QString &expectedRootName);

/// True for "true" in any letter case and for exactly "1".
bool parseBoolAttribute(QStringView value);
/// True for "false" in any letter case and for exactly "0".
bool isFalseAttribute(QStringView value);

/// The reader's error; any error but a premature end is thrown as XmlParseException.
QXmlStreamReader::Error checkReaderError(const QXmlStreamReader &reader);

/// The attribute as a decimal int; 0 when absent or not an int.
int intAttributeOrZero(const QXmlStreamAttributes &attributes, QStringView name);

} // namespace tessaly::zel::shared_toolkit::xml_utils
