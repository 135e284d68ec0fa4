/*
 * Validates XML files against schemas, reads the default namespace of a root element, and parses
 * attribute values. Validation opens files through KvInputFile and returns open failures and
 * schema-load failures as error info rather than throwing. Reading the root namespace and checking
 * the reader throw XmlParseException instead. The device overload of readRootNamespace rewinds the
 * device before and after reading, so a caller can run its own reader from the start afterwards.
 */
#include "shared/xmlutils.h"

#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"

#include <QFile>
#include <QFileDevice>
#include <QObject>
#include <QXmlStreamAttributes>

namespace tessaly::zel::shared_toolkit::xml_utils {

using velden::config_toolkit::KvInputFile;
using velden::config_toolkit::makeErrorInfo;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

KvErrorInfo validateXmlDevice(QFileDevice &device, const QString &schemaPath)
{
    // A fresh set is built on each call and holds only schemaPath; a schema that fails to load has
    // its exception message returned as error info.
    XmlSchemaSet schemas;
    try {
        schemas.addSchema(schemaPath);
    } catch (const XmlParseException &e) {
        return makeErrorInfo(e.message());
    }
    return schemas.validate(device, device.fileName(), QString());
}

KvErrorInfo validateXmlFile(const QString &path, const QString &schemaPath)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    // An unopenable file yields "path: reason" and no validation runs.
    if (!file.isOpen())
        return makeErrorInfo(QObject::tr("%1: %2").arg(path, file.reason()));
    return validateXmlDevice(file.device(), schemaPath);
}

// The caller's set is reused across calls, so schemas loaded once serve many files.
KvErrorInfo validateXmlFile(const QString &path, XmlSchemaSet &schemas)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen())
        return makeErrorInfo(QObject::tr("%1: %2").arg(path, file.reason()));
    return schemas.validate(file.device(), path, QString());
}

QString readRootNamespace(QIODevice &device, const QString &expectedRootName)
{
    // Seeking first makes the result independent of where an earlier reader left the device.
    device.seek(0);
    QXmlStreamReader reader(&device);
    // The destructor also runs when the other overload throws XmlParseException, so the device is
    // back at 0 on both return and throw.
    struct Rewind
    {
        QIODevice &device;
        ~Rewind() { device.seek(0); }
    } rewind{device};
    return readRootNamespace(reader, expectedRootName);
}

QString readRootNamespace(QXmlStreamReader &reader, const QString &expectedRootName)
{
    if (!velden::config_toolkit::readRootElement(reader))
        throw XmlParseException(reader, QString());
    // An empty expected name accepts any root element.
    if (!expectedRootName.isEmpty() && reader.name() != expectedRootName)
        throw XmlParseException(reader, QObject::tr("Expected '%1' element.").arg(expectedRootName));
    const auto declarations = reader.namespaceDeclarations();
    // Only an unprefixed declaration counts: for <a xmlns:x="u1" xmlns="u2"> the result is "u2",
    // and with only prefixed declarations it is an empty string.
    for (const QXmlStreamNamespaceDeclaration &declaration : declarations) {
        if (declaration.prefix().isEmpty())
            return declaration.namespaceUri().toString();
    }
    return QString();
}

bool parseBoolAttribute(QStringView value)
{
    // "TRUE" and "1" give true; "01", "yes" and an empty value give false.
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

bool isFalseAttribute(QStringView value)
{
    // This is not the negation of parseBoolAttribute: "maybe" is neither true nor false, so
    // callers can tell an explicit false from an unrecognised value.
    return value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || value == QLatin1String("0");
}

QXmlStreamReader::Error checkReaderError(const QXmlStreamReader &reader)
{
    const QXmlStreamReader::Error error = reader.error();
    // A premature end is returned, not thrown, which leaves the caller to decide whether more data
    // can follow.
    if (error != QXmlStreamReader::NoError && error != QXmlStreamReader::PrematureEndOfDocumentError)
        throw XmlParseException(reader, QObject::tr("Error encountered during parsing."));
    return error;
}

int intAttributeOrZero(const QXmlStreamAttributes &attributes, QStringView name)
{
    const QXmlStreamAttribute *attribute = nullptr;
    // The match is on the qualified name, so a prefixed attribute must be asked for as "p:n". The
    // first match wins.
    for (const QXmlStreamAttribute &candidate : attributes) {
        if (candidate.qualifiedName() == name) {
            attribute = &candidate;
            break;
        }
    }
    if (!attribute)
        return 0;
    const QStringView value = attribute->value();
    bool ok = false;
    // Base 10 only: "0x10", "12.5" and values outside int range fail here and end as 0.
    const int result = value.toInt(&ok, 10);
    if (ok)
        return result;
    // A present but non-integer value is logged only on the development category. The caller sees
    // the same 0 as for an absent attribute.
    qCDebug(lcDevelopment).noquote().nospace() << "After replacing constants, " << name << " evaluated to " << '"'
                                               << value << '"' << " which is not an integer.";
    return 0;
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
