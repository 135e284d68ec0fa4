/*
 * Shared steps for reading a view.xml. openViewXml checks that the file opened and lies inside the
 * library roots, then reads the root namespace, reporting each problem to a KvViewProblemLog.
 * Validation runs inline for small files. For files of at least kParallelValidationSize bytes it
 * runs on a worker thread over an in-memory copy, while the caller reads the returned buffer.
 */
#include "toolkit/devicedb/kvviewxmlsupport.h"

#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdatafileresult.h"
#include "toolkit/devicedb/kvlibrarypaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb {

namespace xml = tessaly::zel::shared_toolkit::xml_utils;

void KvViewProblemLog::report(const QString &message)
{
    // Every message goes to the development log; only the first one also becomes a warning, so a
    // log gives at most one warning.
    qCDebug(lcDevelopment).noquote() << message;
    if (!m_reported) {
        m_reported = true;
        qCWarning(lcLocal).noquote() << message;
    }
}

QString outsideLibrariesText(const QString &path)
{
    return QCoreApplication::translate("KvViewXml", "The location '%1' lies outside the device libraries and is ignored.")
        .arg(path);
}

std::optional<QString> openViewXml(KvInputFile &file, const QStringList &canonicalRoots, KvViewProblemLog &problems)
{
    if (!file.isOpen()) {
        // Nothing can be read from a file that does not open.
        problems.report(QCoreApplication::translate("KvViewXml", "%1: %2").arg(file.path(), file.reason()));
        return std::nullopt;
    }
    // Where the file really is, once opened: a link out of the libraries is not followed.
    if (!canonicalRoots.isEmpty() && !isRealPathInsideFolders(file.realPath(), canonicalRoots)) {
        problems.report(outsideLibrariesText(file.path()));
        return std::nullopt;
    }
    try {
        // A parse error becomes a reported problem, and the caller gets no namespace.
        return xml::readRootNamespace(file.device(), QString());
    } catch (const xml::XmlParseException &e) {
        problems.report(e.message());
        return std::nullopt;
    }
}

void addViewSchemas(xml::XmlSchemaSet &schemas, std::initializer_list<const QString *> schemaPaths)
{
    for (const QString *path : schemaPaths) {
        try {
            // A schema that fails to load is only logged; the remaining paths are still added.
            schemas.addSchema(*path);
        } catch (const std::exception &e) {
            qCDebug(lcDevelopment).noquote() << *path << QString::fromUtf8(e.what());
        }
    }
}

KvErrorInfo validateViewXml(QIODevice &file, const QString &path, const QString &xmlns, xml::XmlSchemaSet &schemas)
{
    if (!schemas.hasSchemaFor(xmlns)) {
        // The validator would name no position; the root element's is the one that matters.
        file.seek(0);
        QXmlStreamReader reader(&file);
        readRootElement(reader);
        const KvErrorInfo error = makeErrorInfo(
            xml::XmlParseException(path, reader.lineNumber(), reader.columnNumber(),
                                   QCoreApplication::translate("KvViewXml", "Cannot find schema file for xmlns=%1.")
                                       .arg(xmlns))
                .message());
        // Rewinds again so the caller reads the file from its start.
        file.seek(0);
        return error;
    }
    const KvErrorInfo result = schemas.validate(file, path, xmlns);
    if (result.isError())
        return makeErrorInfo(QCoreApplication::translate("KvViewXml", "%1: %2").arg(path, result.message()));
    return result;
}

QIODevice &startViewValidation(KvInputFile &file, const QString &path, const QString &xmlns,
                               xml::XmlSchemaSet &schemas, KvViewValidation &validation)
{
    // For small files no worker is started and the caller reads the file itself.
    if (file.device().size() < kParallelValidationSize)
        return file.device();
    KvResultOrError<QByteArray> content = file.readAll();
    // Rewinds so the file can still be read from its start if the copy is not used.
    file.device().seek(0);
    // If reading fails, no validation is started and the caller reads the file as usual.
    if (!content.hasValue())
        return file.device();
    validation.buffer.setData(std::move(content).value());
    validation.buffer.open(QIODevice::ReadOnly);
    // The set is made on this thread; only one validation of the kind runs at a time.
    validation.running = std::async(std::launch::async, [bytes = validation.buffer.data(), path, xmlns, &schemas] {
        // The worker reads its own QBuffer over the copied bytes, so it never moves the position
        // of the buffer the caller reads.
        QBuffer own;
        own.setData(bytes);
        own.open(QIODevice::ReadOnly);
        return validateViewXml(own, path, xmlns, schemas);
    });
    return validation.buffer;
}

} // namespace velden::config_toolkit::devicedb
