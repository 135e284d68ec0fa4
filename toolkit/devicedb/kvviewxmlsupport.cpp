#include "toolkit/devicedb/kvviewxmlsupport.h"

#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb {

namespace xml = tessaly::zel::shared_toolkit::xml_utils;

void KvViewProblemLog::report(const QString &message)
{
    qCDebug(lcDevelopment).noquote() << message;
    if (!m_reported) {
        m_reported = true;
        qCWarning(lcLocal).noquote() << message;
    }
}

void addViewSchemas(xml::XmlSchemaSet &schemas, std::initializer_list<const QString *> schemaPaths)
{
    for (const QString *path : schemaPaths) {
        try {
            schemas.addSchema(*path);
        } catch (const std::exception &e) {
            qCDebug(lcDevelopment).noquote() << *path << QString::fromUtf8(e.what());
        }
    }
}

KvErrorInfo validateViewXml(QFile &file, const QString &path, const QString &xmlns, xml::XmlSchemaSet &schemas)
{
    if (!schemas.hasSchemaFor(xmlns)) {
        // The validator would name no position; the root element's is the one that matters.
        file.seek(0);
        QXmlStreamReader reader(&file);
        reader.readNextStartElement();
        const KvErrorInfo error = makeErrorInfo(
            xml::XmlParseException(path, reader.lineNumber(), reader.columnNumber(),
                                   QCoreApplication::translate("KvViewXml", "Cannot find schema file for xmlns=%1.")
                                       .arg(xmlns))
                .message());
        file.seek(0);
        return error;
    }
    const KvErrorInfo result = schemas.validate(file, path, xmlns);
    if (result.isError())
        return makeErrorInfo(QCoreApplication::translate("KvViewXml", "%1: %2").arg(path, result.message()));
    return result;
}

} // namespace velden::config_toolkit::devicedb
