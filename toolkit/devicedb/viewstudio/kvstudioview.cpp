/*
 * Loads the studio view of one device database folder on demand. load() reads view.xml once:
 * readWithSax first tries SAX parses (validating, then unvalidated), and only when they give no
 * members does a QXmlStreamReader pass dispatch to the element readers that fill the members.
 * Every path the file names is checked against the canonical library roots, through the folder
 * check set up for the load or through canonicalRoots afterwards. Failures go to the problem log,
 * and exceptions thrown while reading are caught and logged as well. The macro-made accessors each
 * call load() first and then return one Members field by reference.
 */
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvlibrarypaths.h"
#include "toolkit/devicedb/kvlodrasaxread.h"
#include "toolkit/devicedb/kvviewfolder.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"
#include "toolkit/devicedb/viewstudio/kvstudioviewsaxread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QXmlStreamReader>

#include <optional>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace xml = tessaly::zel::shared_toolkit::xml_utils;

namespace {

// Messages are translated in the "KvStudioView" context, the same context the header's class uses.
QString tr(const char *text)
{
    return QCoreApplication::translate("KvStudioView", text);
}

/// "file(line,column): message", filled at once so that no part is taken for a placeholder.
QString positioned(const QString &path, qint64 line, qint64 column, const QString &message)
{
    return tr("%1(%2,%3): %4").arg(path, QString::number(line), QString::number(column), message);
}

} // namespace

KvStudioView::KvStudioView(QString viewFolder, KvStudioView *nextView, QString rootFolder, bool validateDataFiles,
                           QStringList libraryRoots)
    : viewFolder(std::move(viewFolder)),
      nextView(nextView),
      rootFolder(std::move(rootFolder)),
      validateDataFiles(validateDataFiles),
      libraryRoots(std::move(libraryRoots))
{
}

KvStudioView::KvStudioView(QString viewFolder, KvStudioView *nextView, QString rootFolder, bool validateDataFiles,
                           Members members)
    : KvStudioView(std::move(viewFolder), nextView, std::move(rootFolder), validateDataFiles)
{
    // Marking the view as read makes load() return at once, so the given members are never
    // replaced by a read of view.xml.
    viewRead = true;
    elements = std::move(members);
}

KvStudioView::~KvStudioView() = default;

std::unique_ptr<KvStudioView> createStudioView(const QString &partFolder, KvStudioView *nextView,
                                               const QString &rootFolder, bool validate,
                                               const QStringList &libraryRoots)
{
    // The folder must be a "studio" view at version 5. Any lookup error yields null with nothing
    // logged, and the stored folder is made absolute.
    const KvResultOrError<QDir> folder = findViewFolder(QDir(partFolder), QStringLiteral("studio"), KvVersion(5));
    if (folder.isError())
        return nullptr;
    return std::make_unique<KvStudioView>(folder.value().absolutePath(), nextView, rootFolder, validate,
                                          libraryRoots);
}

const QString &studioViewSchemaPath(int version)
{
    // These are function statics because studioViewSchemaSet passes their addresses to
    // addViewSchemas, so the returned reference must outlive every call.
    static const QString v1 = QStringLiteral(":/dtd/kvstudioview_v1.xsd");
    static const QString v2 = QStringLiteral(":/dtd/kvstudioview_v2.xsd");
    return version == 1 ? v1 : v2;
}

xml::XmlSchemaSet &studioViewSchemaSet()
{
    static xml::XmlSchemaSet schemas;
    // The set is filled only while it is still empty. Resources are ensured before any schema is
    // added, and the path strings are static for the same address reason as in
    // studioViewSchemaPath.
    if (schemas.isEmpty()) {
        ensureDeviceDbSchemaResources();
        static const QString arch = QStringLiteral(":/dtd/kvstudiouddviewarch_v1.xsd");
        static const QString die = QStringLiteral(":/dtd/kvstudiouddviewdie_v1.xsd");
        static const QString woundings = QStringLiteral(":/dtd/kvdatawoundings_v1.xsd");
        addViewSchemas(schemas, {&arch, &die, &woundings, &studioViewSchemaPath(1), &studioViewSchemaPath(2)});
    }
    return schemas;
}

void KvStudioView::reportProblem(const QString &message)
{
    problems.report(message);
}

void KvStudioView::load()
{
    if (viewRead)
        return;
    // The flag is set before reading, so a failed read is not retried and a nested accessor call
    // during the read returns at once.
    viewRead = true;

    viewXmlPath = QDir(viewFolder).absoluteFilePath(viewXmlFileName());
    // With no library roots given, the root folder alone bounds the locations that view.xml may
    // name.
    canonicalRoots = canonicalFolders(libraryRoots.isEmpty() ? QStringList{rootFolder} : libraryRoots);
    folderCheck.emplace(canonicalRoots);
    const KvFolderCheckScope checkScope{folderCheck};
    try {
        KvInputFile file(viewXmlPath, kvinputbound::kDataFile);
        const std::optional<QString> xmlns = openViewXml(file, canonicalRoots, problems);
        // An empty result ends the load. openViewXml is given the problem log to report into.
        if (!xmlns)
            return;
        xml::XmlSchemaSet &schemas = studioViewSchemaSet();
        // An unknown xmlns is only logged at debug level; the read goes on, and readWithSax and
        // validateViewXml receive it as is.
        if (!schemas.hasSchemaFor(*xmlns)) {
            qCDebug(lcDevelopment).noquote()
                << tr("Unsupported studio view.xml schema version (xmlns) '%1'. %2").arg(*xmlns, viewXmlPath);
        }
        const SaxRoad road = readWithSax(file, *xmlns, schemas);
        if (road == SaxRoad::Read)
            return;
        // Only NotRead is validated here. ValidatedOnly means readWithSax already validated and
        // reported, so validating again would report the same problem twice.
        if (validateDataFiles && road == SaxRoad::NotRead) {
            // An invalid file is still read as far as it goes.
            const KvErrorInfo validated = validateViewXml(file.device(), viewXmlPath, *xmlns, schemas);
            if (validated.isError())
                reportProblem(validated.message());
        }

        // Validation and the SAX roads may have consumed the device, so it is rewound before the
        // stream reader starts.
        file.device().seek(0);
        QXmlStreamReader reader(&file.device());
        // A root element of "View" or "Parameters" is read. Any other name raises a reader error,
        // which is reported just below with its position.
        if (readRootElement(reader)) {
            if (reader.name() == QLatin1String("View"))
                readView(reader);
            else if (reader.name() == QLatin1String("Parameters"))
                readParameters(reader);
            else
                reader.raiseError(tr("Unrecognized element %1").arg(reader.name().toString()));
        }
        if (reader.hasError()) {
            reportProblem(positioned(viewXmlPath, reader.lineNumber(), reader.columnNumber(), reader.errorString()));
        }
    } catch (const std::exception &e) {
        // Any std::exception from opening or reading the file becomes a logged problem, so it
        // never reaches the accessor's caller.
        reportProblem(tr("%1: %2").arg(viewXmlPath, QString::fromUtf8(e.what())));
    }
}

KvStudioView::SaxRoad KvStudioView::readWithSax(KvInputFile &file, const QString &xmlns, xml::XmlSchemaSet &schemas)
{
    // With streamReaderOnly set, both SAX roads are skipped, so load() validates (when asked) and
    // reads with the stream reader alone.
    if (streamReaderOnly)
        return SaxRoad::NotRead;
    const KvResultOrError<QByteArray> content = file.readAll();
    // The rewind comes straight after readAll, so whatever this function returns, load() can read
    // the device again from the start.
    file.device().seek(0);
    if (!content.hasValue())
        return SaxRoad::NotRead;
    const QByteArray &bytes = content.value();
    // This is the same containment test that checkedPath uses, handed to the SAX reader so that
    // locations are checked the same way on both roads.
    const auto inside = [this](const QString &path) {
        return folderCheck ? folderCheck->contains(path) : isInsideFolders(path, canonicalRoots);
    };
    bool validated = false;
    if (validateDataFiles) {
        // Values the schema's types could fold are read as written by the stream reader.
        if (!schemas.hasSchemaFor(xmlns) || !viewlodra::validatingParseReadsLikeStreamReader(bytes))
            return SaxRoad::NotRead;
        // One parse validates and reads.
        KvStudioViewSaxReader reader(viewFolder, rootFolder, inside);
        const KvErrorInfo result = schemas.validateBuffer(bytes, viewXmlPath, xmlns, reader);
        // On a validation error, or when take() gives nothing, control falls through to the
        // unvalidated parse. validated is then true, so a failure there returns ValidatedOnly
        // rather than NotRead.
        if (result.isError()) {
            // An invalid file is still read as far as it goes.
            reportProblem(QCoreApplication::translate("KvViewXml", "%1: %2").arg(viewXmlPath, result.message()));
        } else if (std::optional<Members> members = reader.take()) {
            elements = std::move(*members);
            return SaxRoad::Read;
        }
        validated = true;
    }
    KvStudioViewSaxReader reader(viewFolder, rootFolder, inside);
    // The unvalidated parse runs either without validation or after a validating pass that
    // produced no members. A success here returns Read even after a reported validation error.
    if (parseStudioViewUnvalidated(bytes, reader)) {
        if (std::optional<Members> members = reader.take()) {
            elements = std::move(*members);
            return SaxRoad::Read;
        }
    }
    return validated ? SaxRoad::ValidatedOnly : SaxRoad::NotRead;
}

void KvStudioView::loadPresentation()
{
    if (presentationRead)
        return;
    presentationRead = true;

    const QString path = QDir(viewFolder).absoluteFilePath(QStringLiteral("presentation"));
    KvInputFile file(path, kvinputbound::kDescription);
    // A missing or unopenable file is only logged at debug level. presentationLines stays empty,
    // so getPresentation returns nullopt.
    if (!file.isOpen()) {
        qCDebug(lcDevelopment).noquote() << tr("%1: %2").arg(path, file.reason());
        return;
    }
    // Like the view itself, read only from inside the device libraries, its links resolved.
    const QStringList roots = canonicalFolders(libraryRoots.isEmpty() ? QStringList{rootFolder} : libraryRoots);
    // With no roots, no containment check is made. With roots, the file's resolved real path must
    // lie inside one of them.
    if (!roots.isEmpty() && !isRealPathInsideFolders(file.realPath(), roots)) {
        reportProblem(outsideLibrariesText(path));
        return;
    }
    // The list is engaged before any line is read, so an existing empty file gives an empty list
    // rather than nullopt.
    presentationLines.emplace();
    QTextStream stream(&file.device());
    stream.setEncoding(QStringConverter::Utf8);
    while (!stream.atEnd())
        presentationLines->append(stream.readLine());
}

const std::optional<QStringList> &KvStudioView::getPresentation()
{
    loadPresentation();
    return presentationLines;
}

QString KvStudioView::getQspiFile() const
{
    // Existence is checked on every call and is never cached.
    const QString path = QDir(viewFolder).absoluteFilePath(QStringLiteral("qspi.xml"));
    return QFileInfo::exists(path) ? path : QString();
}

std::optional<QString> KvStudioView::checkedPath(QXmlStreamReader &reader, const QString &path)
{
    // While load() runs, the folder check answers. Afterwards canonicalRoots does, for example for
    // a reader used outside load. The reported position is wherever the reader stands at that
    // moment.
    if (folderCheck ? folderCheck->contains(path) : isInsideFolders(path, canonicalRoots))
        return path;
    reportProblem(positioned(viewXmlPath, reader.lineNumber(), reader.columnNumber(), outsideLibrariesText(path)));
    return std::nullopt;
}

std::optional<QString> KvStudioView::locationAttribute(QXmlStreamReader &reader)
{
    // A missing attribute gives an empty string, so the view folder itself is checked. An absolute
    // location is kept as is by QDir::filePath, so it too must lie inside a root.
    const QString location = reader.attributes().value(QLatin1String("location")).toString();
    return checkedPath(reader, QDir(viewFolder).filePath(location));
}

QString KvStudioView::valueAttribute(const QXmlStreamReader &reader)
{
    // A missing value attribute gives an empty string rather than an error.
    return reader.attributes().value(QLatin1String("value")).toString();
}

// Each getter triggers the one-time load and returns a reference into elements, which stays valid
// as long as the view. decltype gives the field's exact optional type.
#define KV_STUDIO_VIEW_ACCESSOR(getter, member)                                                                      \
    const decltype(KvStudioView::Members::member) &KvStudioView::getter()                                              \
    {                                                                                                                  \
        load();                                                                                                        \
        return elements.member;                                                                                        \
    }

// Getter and field names mostly match. getProvidesRequires returns capabilityKeys.
KV_STUDIO_VIEW_ACCESSOR(getParameters, parameters)
KV_STUDIO_VIEW_ACCESSOR(getExposedParameterKeys, exposedParameterKeys)
KV_STUDIO_VIEW_ACCESSOR(getDeviceComponents, deviceComponents)
KV_STUDIO_VIEW_ACCESSOR(getDeviceDefines, deviceDefines)
KV_STUDIO_VIEW_ACCESSOR(getDeviceCapabilities, deviceCapabilities)
KV_STUDIO_VIEW_ACCESSOR(getDeviceFeatures, deviceFeatures)
KV_STUDIO_VIEW_ACCESSOR(getToolIds, toolIds)
KV_STUDIO_VIEW_ACCESSOR(getCustomDataLocations, customDataLocations)
KV_STUDIO_VIEW_ACCESSOR(getDiagramFiles, diagramFiles)
KV_STUDIO_VIEW_ACCESSOR(getModuleFiles, moduleFiles)
KV_STUDIO_VIEW_ACCESSOR(getSvdFile, svdFile)
KV_STUDIO_VIEW_ACCESSOR(getHasUserControllableMcu, hasUserControllableMcu)
KV_STUDIO_VIEW_ACCESSOR(getPclkPerPeriGroup, pclkPerPeriGroup)
KV_STUDIO_VIEW_ACCESSOR(getIomuxPerPin, iomuxPerPin)
KV_STUDIO_VIEW_ACCESSOR(getPadsPerPort, padsPerPort)
KV_STUDIO_VIEW_ACCESSOR(getPadFunctionIpBlock, padFunctionIpBlock)
KV_STUDIO_VIEW_ACCESSOR(getPadFunctionTypes, padFunctionTypes)
KV_STUDIO_VIEW_ACCESSOR(getPadTypes, padTypes)
KV_STUDIO_VIEW_ACCESSOR(getConnectivityFile, connectivityFile)
KV_STUDIO_VIEW_ACCESSOR(getWoundingFile, woundingFile)
KV_STUDIO_VIEW_ACCESSOR(getPinResourceType, pinResourceType)
KV_STUDIO_VIEW_ACCESSOR(getPortResourceType, portResourceType)
KV_STUDIO_VIEW_ACCESSOR(getTrigMuxConnectTemplate, trigMuxConnectTemplate)
KV_STUDIO_VIEW_ACCESSOR(getTrigMuxSelectTemplate, trigMuxSelectTemplate)
KV_STUDIO_VIEW_ACCESSOR(getCodeGenPrefix, codeGenPrefix)
KV_STUDIO_VIEW_ACCESSOR(getProfiles, profiles)
KV_STUDIO_VIEW_ACCESSOR(getProvidesRequires, capabilityKeys)
KV_STUDIO_VIEW_ACCESSOR(getDeviceCategory, deviceCategory)
KV_STUDIO_VIEW_ACCESSOR(getTemplateAssetTag, templateAssetTag)
KV_STUDIO_VIEW_ACCESSOR(getTemplateAssetId, templateAssetId)
KV_STUDIO_VIEW_ACCESSOR(getMigrationGroup, migrationGroup)
KV_STUDIO_VIEW_ACCESSOR(getMigrationTargets, migrationTargets)

#undef KV_STUDIO_VIEW_ACCESSOR

} // namespace velden::config_toolkit::devicedb::viewstudio
