#include "toolkit/devicedb/kvlodradatafile.h"

#include "shared/packeddatafile.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"

#include <QBuffer>
#include <QCoreApplication>

#include <map>
#include <mutex>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

using tessaly::zel::shared_toolkit::readPackedDataFile;
using tessaly::zel::shared_toolkit::xml_utils::readRootNamespace;
using tessaly::zel::shared_toolkit::xml_utils::XmlParseException;
using tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet;

QString tr(const char *text)
{
    return QCoreApplication::translate("KvLodraDataFile", text);
}

// One schema set per kind of file for the whole process, its grammars compiled
// once. The sets are not thread-safe, so every use holds the lock.
std::mutex &schemaSetMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Made on the caller's thread: the XML library is started and stopped only there.
XmlSchemaSet &schemaSetFor(const QStringList &schemaPaths)
{
    static std::map<QString, std::unique_ptr<XmlSchemaSet>> sets;
    std::lock_guard<std::mutex> lock(schemaSetMutex());
    std::unique_ptr<XmlSchemaSet> &set = sets[schemaPaths.join(QLatin1Char('\n'))];
    if (!set) {
        auto schemas = std::make_unique<XmlSchemaSet>();
        for (const QString &schemaPath : schemaPaths)
            schemas->addSchema(schemaPath);
        set = std::move(schemas);
    }
    return *set;
}

// Validates the unpacked bytes, so a packed file validates like its plain form.
KvErrorInfo validateContent(const QString &path, const QByteArray &content, XmlSchemaSet &schemas)
{
    // Only the root is read: through a device, nothing past it is decoded.
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    QString xmlns;
    try {
        xmlns = readRootNamespace(reader, QString());
    } catch (const XmlParseException &) {
        // No root element: the stream reader reports it with its position.
        return KvErrorInfo::success();
    }

    std::lock_guard<std::mutex> lock(schemaSetMutex());
    if (!schemas.hasSchemaFor(xmlns)) {
        return makeErrorInfo(XmlParseException(path, reader.lineNumber(), reader.columnNumber(),
                                               tr("Cannot find schema file for xmlns=%1.").arg(xmlns))
                                 .message());
    }
    return schemas.validateBuffer(content, path, xmlns);
}

std::future<KvErrorInfo> readyResult(KvErrorInfo result)
{
    std::promise<KvErrorInfo> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
}

} // namespace

KvErrorInfo readLodraDataFile(const QString &path, QByteArray &content, const char *openFailure)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen())
        return makeErrorInfo(tr(openFailure).arg(path, file.reason()));

    auto unpacked = readPackedDataFile(&file.device());
    if (unpacked.isError() || !unpacked.hasValue())
        return makeErrorInfo(tr("%1: %2").arg(path, unpacked.error().message()));
    content = std::move(unpacked).value();
    return KvErrorInfo::success();
}

std::future<KvErrorInfo> startLodraValidation(const QString &path, const QByteArray &content,
                                              const KvLodraFileFormat &format)
{
    // Registered on the caller's thread: the registration flag has no lock.
    ensureDeviceDbSchemaResources();
    XmlSchemaSet *schemas = nullptr;
    try {
        schemas = &schemaSetFor(format.schemaPaths);
    } catch (const XmlParseException &e) {
        return readyResult(makeErrorInfo(tr("%1: %2").arg(path, e.message())));
    }
    const auto policy = content.size() >= kParallelValidationSize ? std::launch::async : std::launch::deferred;
    return std::async(policy, [path, content, schemas] { return validateContent(path, content, *schemas); });
}

bool enterLodraRoot(QXmlStreamReader &reader, const KvLodraFileFormat &format)
{
    if (format.rootByNamespace) {
        try {
            readRootNamespace(reader, format.rootElement);
        } catch (const XmlParseException &) {
            if (!reader.hasError())
                reader.raiseError(tr("Expected '%1' element.").arg(format.rootElement));
            return false;
        }
        return true;
    }
    if (!readRootElement(reader))
        return false;
    if (reader.name() != format.rootElement) {
        reader.raiseError(tr("Unrecognized element %1").arg(reader.name().toString()));
        return false;
    }
    return true;
}

QString rootDefaultNamespace(const QXmlStreamReader &reader)
{
    const auto declarations = reader.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration &declaration : declarations) {
        if (declaration.prefix().isEmpty())
            return declaration.namespaceUri().toString();
    }
    return QString();
}

KvErrorInfo lodraReaderError(const QString &path, const QXmlStreamReader &reader)
{
    // Filled in one step, so that a path never supplies a placeholder.
    return makeErrorInfo(
        XmlParseException(path, reader.lineNumber(), reader.columnNumber(), reader.errorString()).message());
}

KvErrorInfo lodraExceptionError(const QString &path, const std::exception *exception)
{
    const QString what = exception ? QString::fromUtf8(exception->what()) : tr("unknown error");
    return makeErrorInfo(tr("%1: %2").arg(path, what));
}

bool checkXmlVersion(QXmlStreamReader &reader, int highestVersion)
{
    const QString text = reader.attributes().value(QLatin1String("xml_version")).toString();
    bool ok = false;
    const int version = text.toInt(&ok, 10);
    if (!ok || version > highestVersion) {
        reader.raiseError(tr("Unsupported version %1").arg(text));
        return false;
    }
    return true;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
