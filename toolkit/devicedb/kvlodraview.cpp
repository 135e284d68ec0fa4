/*
 * Reads a lodra view folder's view.xml into members: the paths of the referenced data files, the
 * cores, the modules and the custom data locations. load() runs at most once, on the first
 * accessor call; it tries a SAX2 parse through ViewSaxReader first and falls back to the stream
 * reader's road (readChildren and its helpers), which reports each problem with its position. A
 * referenced path outside the library roots is left out and reported. With validation on, the
 * stream road may read while validation runs beside it, holding its problems until the
 * validation's result is known. The get* lookups then load each referenced data file once, caching
 * the record per view.
 */
#include "toolkit/devicedb/kvlodraview.h"

#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"
#include "toolkit/devicedb/kvlibrarypaths.h"
#include "toolkit/devicedb/kvlodrasaxread.h"
#include "toolkit/devicedb/kvpinpackage.h"
#include "toolkit/devicedb/kvviewfolder.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <functional>
#include <iterator>
#include <optional>
#include <utility>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace xml = tessaly::zel::shared_toolkit::xml_utils;

namespace {

// Element and attribute names for the stream reader's road; ViewSaxReader spells the same names as
// u"" literals, so a renamed name must change in both readings.
const QLatin1String kFile("file");
const QLatin1String kName("name");
const QLatin1String kLocation("location");
const QLatin1String kCore("Core");
const QLatin1String kType("type");
const QLatin1String kCount("count");
const QLatin1String kDisplayName("displayName");
const QLatin1String kDefine("define");
const QLatin1String kDefaultIndex("default-index");

// Translated in the "KvLodraView" context, so every message of this file shares one translation
// context.
QString tr(const char *text)
{
    return QCoreApplication::translate("KvLodraView", text);
}

/// "file(line,column): message", filled at once so that no part is taken for a placeholder.
QString positioned(const QString &path, qint64 line, qint64 column, const QString &message)
{
    return xml::XmlParseException(path, line, column, message).message();
}

/// The view.xml from a SAX2 parse, as readChildren reads it; gives up on a file outside the
/// libraries, which the stream reader reports with its position.
class ViewSaxReader : public KvLodraSaxReader
{
public:
    // inside decides whether a path lies within the libraries; readWithSax passes the same test
    // checkedPath uses.
    ViewSaxReader(const QString &folder, std::function<bool(const QString &)> inside)
        : m_folder(folder), m_inside(std::move(inside))
    {
    }

    // Filled while parsing; the view takes it only when the parse ran to its end and nothing was
    // given up.
    KvLodraView::Members members;

protected:
    // Depths mirror readChildren and readCores: 1 is the root, 2 its children, and 3 is reached
    // only inside Cores, since every other depth-2 element is skipped.
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        // Another root gives up, so the stream reader raises "Unrecognized element" with its
        // position.
        if (depth == 1) {
            if (name != QLatin1String("Files") && name != QLatin1String("View"))
                giveUp();
            return;
        }
        // A Core child is read, any other child is skipped, and the content of every depth-3
        // element is left out, as readCores does.
        if (depth == 3) {
            if (name == kCore)
                members.cores->push_back(readCore(attributes));
            skipElement();
            return;
        }
        // A second Cores element starts a new, empty list, as readChildren's assignment replaces
        // the first one's cores.
        if (name == QLatin1String("Cores")) {
            members.cores.emplace();
            return;
        }
        // Every other child is skipped before it is handled, like the skipCurrentElement at the
        // end of each stream-road helper.
        skipElement();
        if (std::optional<QString> *file = fileMember(name)) {
            // An absent "file" attribute gives just ".kvdata", as readFileReference does.
            const QString fileName = text(attributes, u"file") + QLatin1String(".kvdata");
            // A path outside the libraries gives up, and the member keeps its earlier value.
            if (std::optional<QString> path = checked(m_folder.filePath(fileName)))
                *file = std::move(path);
        } else if (name == QLatin1String("Module")) {
            // The map exists after the first Module even when its path is refused, matching
            // readModule.
            if (!members.modules)
                members.modules.emplace();
            QString moduleName = text(attributes, u"name");
            // The first Module of a name wins; a later one of the same name is neither checked nor
            // stored.
            if (members.modules->find(moduleName) == members.modules->end()) {
                if (std::optional<QString> path = checked(m_folder.filePath(text(attributes, u"file"))))
                    members.modules->emplace(std::move(moduleName), std::move(*path));
            }
        } else if (name == QLatin1String("CustomData")) {
            // An empty or absent location is ignored without a check; a relative location resolves
            // against the view folder.
            const QString location = text(attributes, u"location");
            if (!location.isEmpty()) {
                if (std::optional<QString> path = checked(m_folder.absoluteFilePath(location))) {
                    if (!members.customDataLocations)
                        members.customDataLocations.emplace();
                    members.customDataLocations->append(std::move(*path));
                }
            }
        }
    }

    // Nothing is kept at an element's end: every value comes from start attributes.
    void end(int) override {}

private:
    // Maps a child name to its file member, the same ten names readChildren tests; nullptr for a
    // name that is not a file reference.
    std::optional<QString> *fileMember(QStringView name)
    {
        const std::pair<QLatin1String, std::optional<QString> KvLodraView::Members::*> files[] = {
            {QLatin1String("Clocks"), &KvLodraView::Members::clocksFile},
            {QLatin1String("DSIs"), &KvLodraView::Members::dsisFile},
            {QLatin1String("Interrupts"), &KvLodraView::Members::interruptsFile},
            {QLatin1String("IPs"), &KvLodraView::Members::ipsFile},
            {QLatin1String("Memories"), &KvLodraView::Members::memoriesFile},
            {QLatin1String("Pins"), &KvLodraView::Members::pinsFile},
            {QLatin1String("Triggers"), &KvLodraView::Members::triggersFile},
            {QLatin1String("AmuxBus"), &KvLodraView::Members::amuxBusFile},
            {QLatin1String("Features"), &KvLodraView::Members::featuresFile},
            {QLatin1String("Mpc"), &KvLodraView::Members::mpcFile},
        };
        for (const auto &[fileName, member] : files) {
            if (name == fileName)
                return &(members.*member);
        }
        return nullptr;
    }

    // Mirrors readCores: count is 0 when absent or not a decimal int, displayName falls back to
    // the type, define to defaultCoreDefine, and defaultIndex is set only when the attribute is
    // present.
    static KvHwCore readCore(const xc::Attributes &attributes)
    {
        KvHwCore core;
        core.type = text(attributes, u"type");
        core.count = view(value(attributes, u"count")).toInt(nullptr, 10);
        const XMLCh *displayName = value(attributes, u"displayName");
        core.displayName = displayName ? view(displayName).toString() : core.type;
        const XMLCh *define = value(attributes, u"define");
        core.define = define ? view(define).toString() : defaultCoreDefine(core.type);
        if (const XMLCh *defaultIndex = value(attributes, u"default-index"))
            core.defaultIndex = view(defaultIndex).toInt(nullptr, 10);
        return core;
    }

    // Gives up instead of reporting, since only the stream reader knows the position the problem
    // message needs.
    std::optional<QString> checked(const QString &path)
    {
        if (m_inside(path))
            return path;
        giveUp();
        return std::nullopt;
    }

    // Made once: each listed file is named relative to it.
    const QDir m_folder;
    // The test whether a path lies within the libraries.
    std::function<bool(const QString &)> m_inside;
};

} // namespace

// Rows are tried in order, case-insensitively: "cortexm0plus" gives "CM0P" since the CortexM0p row
// comes before CortexM0, and "CortexM33" gives "CM33" before CortexM3 is tried.
QString defaultCoreDefine(const QString &type)
{
    // A longer prefix stands before a shorter one that begins it.
    static const std::pair<QLatin1String, QLatin1String> rows[] = {
        {QLatin1String("CortexM0p"), QLatin1String("CM0P")}, {QLatin1String("CortexM0"), QLatin1String("CM0")},
        {QLatin1String("CortexM23"), QLatin1String("CM23")}, {QLatin1String("CortexM33"), QLatin1String("CM33")},
        {QLatin1String("CortexM3"), QLatin1String("CM3")},   {QLatin1String("CortexM55"), QLatin1String("CM55")},
        {QLatin1String("CortexM4"), QLatin1String("CM4")},   {QLatin1String("CortexM7"), QLatin1String("CM7")},
    };
    for (const auto &[prefix, define] : rows) {
        if (type.startsWith(prefix, Qt::CaseInsensitive))
            return define;
    }
    // A type that no row begins, e.g. "Other", is its own define.
    return type;
}

// Nothing is read here; load() reads on first access, and an empty libraryRoots makes the folder's
// parent the one root.
KvLodraView::KvLodraView(QString folder, KvLodraView *parentView, bool validate, QStringList libraryRoots)
    : folder(std::move(folder)), parentView(parentView), validate(validate), libraryRoots(std::move(libraryRoots))
{
}

// Marked loaded, so load() returns at once and these members stand as given.
KvLodraView::KvLodraView(QString folder, KvLodraView *parentView, bool validate, Members members)
    : KvLodraView(std::move(folder), parentView, validate)
{
    loaded = true;
    this->members = std::move(members);
}

KvLodraView::~KvLodraView() = default;

std::unique_ptr<KvLodraView> createLodraView(const QString &partFolder, KvLodraView *parentView, bool validate,
                                             const QStringList &libraryRoots)
{
    // The view is the "lodra" folder found under the part folder for KvVersion(4); no view when
    // none is found.
    const KvResultOrError<QDir> folder = findViewFolder(QDir(partFolder), QStringLiteral("lodra"), KvVersion(4));
    if (folder.isError())
        return nullptr;
    return std::make_unique<KvLodraView>(folder.value().absolutePath(), parentView, validate, libraryRoots);
}

// The schemas are added on the first call that finds the set empty; if adding left it empty, the
// next call tries again.
xml::XmlSchemaSet &lodraViewSchemaSet()
{
    static xml::XmlSchemaSet schemas;
    if (schemas.isEmpty()) {
        ensureDeviceDbSchemaResources();
        static const QString die1 = QStringLiteral(":/dtd/kvlodraviewdie_v1.xsd");
        static const QString die2 = QStringLiteral(":/dtd/kvlodraviewdie_v2.xsd");
        static const QString die3 = QStringLiteral(":/dtd/kvlodraviewdie_v3.xsd");
        static const QString view1 = QStringLiteral(":/dtd/kvlodraview_v1.xsd");
        addViewSchemas(schemas, {&die1, &die2, &die3, &view1});
    }
    return schemas;
}

// While heldProblems is engaged, a parallel validation is still running, and messages wait in it
// until load knows whether the view is valid.
void KvLodraView::reportProblem(const QString &message)
{
    if (heldProblems)
        heldProblems->append(message);
    else
        problems.report(message);
}

// Marked loaded before reading, so a load that fails or throws is never tried again and the view
// keeps what was read.
void KvLodraView::load()
{
    if (loaded)
        return;
    loaded = true;

    viewXmlPath = QDir(folder).absoluteFilePath(viewXmlFileName());
    // Without library roots the folder's parent directory is the only root a referenced path may
    // lie in.
    canonicalRoots = canonicalFolders(libraryRoots.isEmpty() ? QStringList{QFileInfo(folder).path()} : libraryRoots);
    folderCheck.emplace(canonicalRoots);
    const KvFolderCheckScope checkScope{folderCheck};
    // Declared before the read, so that a read that throws still waits for the validation.
    KvViewValidation validation;
    try {
        // A file without any element has no namespace to read: logged, the view stays empty.
        KvInputFile file(viewXmlPath, kvinputbound::kDataFile);
        // No namespace means the view stays empty.
        const std::optional<QString> xmlns = openViewXml(file, canonicalRoots, problems);
        if (!xmlns)
            return;
        xml::XmlSchemaSet &schemas = lodraViewSchemaSet();
        // An unknown namespace is only logged; reading goes on, and readWithSax then leaves the
        // file to the stream road when validating.
        if (!schemas.hasSchemaFor(*xmlns)) {
            qCDebug(lcDevelopment).noquote()
                << tr("Unsupported lodra view.xml schema version (xmlns) '%1'. %2").arg(*xmlns, viewXmlPath);
        }
        // True when the SAX2 parse settled the view, read or invalid.
        if (readWithSax(file, *xmlns, schemas))
            return;

        QIODevice *source = &file.device();
        if (validate) {
            // The returned device is the one to read; when validation runs beside the read,
            // running holds its future result.
            source = &startViewValidation(file, viewXmlPath, *xmlns, schemas, validation);
            if (validation.running.valid()) {
                // Read meanwhile; dropped, problems and all, when the view proves invalid.
                heldProblems.emplace();
            } else {
                // Otherwise the file is validated before reading, and an invalid file leaves the
                // members empty with only the validation's message.
                const KvErrorInfo validated = validateViewXml(file.device(), viewXmlPath, *xmlns, schemas);
                if (validated.isError()) {
                    reportProblem(validated.message());
                    return;
                }
            }
        }

        // Validation or readAll may have moved the device, so reading starts again at the
        // beginning.
        source->seek(0);
        QXmlStreamReader reader(source);
        if (readRootElement(reader)) {
            if (reader.name() == QLatin1String("Files") || reader.name() == QLatin1String("View"))
                readChildren(reader);
            else
                reader.raiseError(tr("Unrecognized element %1").arg(reader.name().toString()));
        }
        // One message for the reader's first error, with line and column; members read up to that
        // point stay.
        if (reader.hasError())
            reportProblem(lodraReaderError(viewXmlPath, reader).message());
    } catch (const std::exception &e) {
        // Reported through reportProblem, so an exception's message is also dropped when the view
        // proves invalid.
        reportProblem(tr("%1: %2").arg(viewXmlPath, QString::fromUtf8(e.what())));
    }
    // Moving out of an optional leaves it engaged, so the reset is what sends later reports
    // straight to problems.
    std::optional<QStringList> held = std::move(heldProblems);
    heldProblems.reset();
    // Waits for the parallel validation even after an exception; an invalid view drops everything
    // read and every held problem, reporting only the validation's error.
    if (validation.running.valid()) {
        const KvErrorInfo validated = validation.running.get();
        if (validated.isError()) {
            members = Members();
            problems.report(validated.message());
            return;
        }
    }
    // Held problems are reported in the order they arose, only once the view proved valid.
    if (held) {
        for (const QString &message : *held)
            problems.report(message);
    }
}

// False leaves the file to the stream road: an unreadable file, no schema to validate against, a
// defect, a given-up reading, or content a validating parse could read differently.
bool KvLodraView::readWithSax(KvInputFile &file, const QString &xmlns, xml::XmlSchemaSet &schemas)
{
    // Without a schema the stream reader's road gives the error at the root.
    if (validate && !schemas.hasSchemaFor(xmlns))
        return false;
    const KvResultOrError<QByteArray> content = file.readAll();
    // Rewound so the stream road, when it runs, reads from the start.
    file.device().seek(0);
    if (!content.hasValue())
        return false;
    // The same test checkedPath makes: the load's folder check while it exists, the canonical
    // roots otherwise.
    ViewSaxReader reader(folder, [this](const QString &path) {
        return folderCheck ? folderCheck->contains(path) : isInsideFolders(path, canonicalRoots);
    });
    if (!validate) {
        // Any outcome but Read, or a given-up reading, leaves the members untouched for the stream
        // road.
        if (parseLodraUnvalidated(content.value(), reader) != KvLodraSaxOutcome::Read || reader.gaveUp())
            return false;
        members = std::move(reader.members);
        return true;
    }
    // One parse validates and reads.
    if (!validatingParseReadsLikeStreamReader(content.value()))
        return false;
    // One parse both validates and feeds the reader, so a valid file is not parsed twice.
    const KvErrorInfo validated = schemas.validateBuffer(content.value(), viewXmlPath, xmlns, reader);
    // Invalid settles the view: nothing read is kept and the error names the view file.
    if (validated.isError()) {
        members = Members();
        problems.report(tr("%1: %2").arg(viewXmlPath, validated.message()));
        return true;
    }
    // Valid but given up: the stream road reads it, and load validates it once more on that road.
    if (reader.gaveUp())
        return false;
    members = std::move(reader.members);
    return true;
}

// Reads the root's children; a later file reference of the same name replaces an earlier one only
// when its path passes the check.
void KvLodraView::readChildren(QXmlStreamReader &reader)
{
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("Cores"))
            members.cores = readCores(reader);
        else if (name == QLatin1String("Clocks"))
            readFileReference(reader, members.clocksFile);
        else if (name == QLatin1String("DSIs"))
            readFileReference(reader, members.dsisFile);
        else if (name == QLatin1String("Interrupts"))
            readFileReference(reader, members.interruptsFile);
        else if (name == QLatin1String("IPs"))
            readFileReference(reader, members.ipsFile);
        else if (name == QLatin1String("Memories"))
            readFileReference(reader, members.memoriesFile);
        else if (name == QLatin1String("Pins"))
            readFileReference(reader, members.pinsFile);
        else if (name == QLatin1String("Triggers"))
            readFileReference(reader, members.triggersFile);
        else if (name == QLatin1String("AmuxBus"))
            readFileReference(reader, members.amuxBusFile);
        else if (name == QLatin1String("Features"))
            readFileReference(reader, members.featuresFile);
        else if (name == QLatin1String("Mpc"))
            readFileReference(reader, members.mpcFile);
        else if (name == QLatin1String("Module"))
            readModule(reader);
        else if (name == QLatin1String("CustomData"))
            readCustomData(reader);
        else
            reader.skipCurrentElement();
    }
}

std::vector<KvHwCore> KvLodraView::readCores(QXmlStreamReader &reader)
{
    std::vector<KvHwCore> cores;
    // Only Core children count; skipCurrentElement moves past each child's end, the Core elements
    // included.
    while (reader.readNextStartElement()) {
        if (reader.name() == kCore) {
            const QXmlStreamAttributes attributes = reader.attributes();
            KvHwCore core;
            core.type = attributes.value(kType).toString();
            core.count = attributes.value(kCount).toInt(nullptr, 10);
            core.displayName = attributes.hasAttribute(kDisplayName) ? attributes.value(kDisplayName).toString()
                                                                     : core.type;
            core.define = attributes.hasAttribute(kDefine) ? attributes.value(kDefine).toString()
                                                           : defaultCoreDefine(core.type);
            if (attributes.hasAttribute(kDefaultIndex))
                core.defaultIndex = attributes.value(kDefaultIndex).toInt(nullptr, 10);
            cores.push_back(std::move(core));
        }
        reader.skipCurrentElement();
    }
    return cores;
}

void KvLodraView::readFileReference(QXmlStreamReader &reader, std::optional<QString> &file)
{
    // Relative to the view folder; an absent "file" attribute names just ".kvdata".
    const QString name = reader.attributes().value(kFile).toString() + QLatin1String(".kvdata");
    if (std::optional<QString> path = checkedPath(reader, QDir(folder).filePath(name)))
        file = std::move(path);
    reader.skipCurrentElement();
}

void KvLodraView::readModule(QXmlStreamReader &reader)
{
    if (!members.modules)
        members.modules.emplace();
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString name = attributes.value(kName).toString();
    // The first Module of a name wins; a later one is skipped without checking its path.
    if (members.modules->find(name) == members.modules->end()) {
        if (std::optional<QString> path = checkedPath(reader, QDir(folder).filePath(attributes.value(kFile).toString())))
            members.modules->emplace(name, std::move(*path));
    }
    reader.skipCurrentElement();
}

void KvLodraView::readCustomData(QXmlStreamReader &reader)
{
    // An empty or absent location adds nothing; an absolute one stays as given.
    const QString location = reader.attributes().value(kLocation).toString();
    if (!location.isEmpty()) {
        if (std::optional<QString> path = checkedPath(reader, QDir(folder).absoluteFilePath(location))) {
            if (!members.customDataLocations)
                members.customDataLocations.emplace();
            members.customDataLocations->append(std::move(*path));
        }
    }
    reader.skipCurrentElement();
}

// On a refused path the problem names the reader's current position and the caller keeps its
// member unchanged.
std::optional<QString> KvLodraView::checkedPath(const QXmlStreamReader &reader, const QString &path)
{
    if (folderCheck ? folderCheck->contains(path) : isInsideFolders(path, canonicalRoots))
        return path;
    reportProblem(positioned(viewXmlPath, reader.lineNumber(), reader.columnNumber(), outsideLibrariesText(path)));
    return std::nullopt;
}

// Every accessor loads first, so the members are read on the first access of any of them.
#define KV_LODRA_VIEW_ACCESSOR(type, getter, member)                                                                  \
    const type &KvLodraView::getter()                                                                                  \
    {                                                                                                                  \
        load();                                                                                                        \
        return members.member;                                                                                         \
    }

KV_LODRA_VIEW_ACCESSOR(std::optional<std::vector<KvHwCore>>, getCores, cores)
KV_LODRA_VIEW_ACCESSOR(std::optional<QStringList>, getCustomDataLocations, customDataLocations)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getClocksFile, clocksFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getDsisFile, dsisFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getInterruptsFile, interruptsFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getIpsFile, ipsFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getMemoriesFile, memoriesFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getMpcFile, mpcFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getPinsFile, pinsFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<KvLodraView::ModuleMap>, getModules, modules)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getTriggersFile, triggersFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getAmuxBusFile, amuxBusFile)
KV_LODRA_VIEW_ACCESSOR(std::optional<QString>, getFeaturesFile, featuresFile)

#undef KV_LODRA_VIEW_ACCESSOR

template <typename T>
KvLodraLookup<T> KvLodraView::cachedLookup(FileCache<T> &cache, const std::optional<QString> &(KvLodraView::*pathOf)(),
                                           const KvLodraLoader<T> &loader)
{
    // Each file is loaded once per view; later calls get the cached answer, failures included.
    if (cache.lookup)
        return *cache.lookup;
    // Stored first, so that a load is never started twice.
    cache.lookup = KvLodraLookup<T>{};
    // Calling the accessor loads the view if needed.
    const std::optional<QString> &path = (this->*pathOf)();
    KvLodraLookup<T> answer;
    // The cache owns the record, so answer.data stays valid for as long as this cache keeps it.
    cache.record = loadNamedLodraFile<T>(path, validate, loader, answer);
    answer.data = cache.record.get();
    cache.lookup = answer;
    return answer;
}

KvLodraLookup<memory::KvHwMemories> KvLodraView::getMemories()
{
    return cachedLookup<memory::KvHwMemories>(memoriesCache, &KvLodraView::getMemoriesFile, memory::loadMemories);
}

KvLodraLookup<memory::KvHwMpcs> KvLodraView::getMpcs()
{
    return cachedLookup<memory::KvHwMpcs>(mpcCache, &KvLodraView::getMpcFile, memory::loadMpcs);
}

KvLodraLookup<KvHwFeatures> KvLodraView::getFeatures()
{
    return cachedLookup<KvHwFeatures>(featuresCache, &KvLodraView::getFeaturesFile, loadFeatures);
}

KvLodraLookup<KvHwClocks> KvLodraView::getClocks()
{
    return cachedLookup<KvHwClocks>(clocksCache, &KvLodraView::getClocksFile, loadClocks);
}

KvLodraLookup<KvHwInterrupts> KvLodraView::getInterrupts()
{
    return cachedLookup<KvHwInterrupts>(interruptsCache, &KvLodraView::getInterruptsFile, viewlodra::loadInterrupts);
}

KvLodraLookup<KvHwAmuxBus> KvLodraView::getAmuxBus()
{
    return cachedLookup<KvHwAmuxBus>(amuxBusCache, &KvLodraView::getAmuxBusFile, loadAmuxBus);
}

KvLodraLookup<KvHwTriggers> KvLodraView::getTriggers()
{
    return cachedLookup<KvHwTriggers>(triggersCache, &KvLodraView::getTriggersFile, loadTriggers);
}

KvLodraLookup<KvHwPldArray> KvLodraView::getPldArray()
{
    // The PLD array is read from the file the DSIs element names.
    return cachedLookup<KvHwPldArray>(pldArrayCache, &KvLodraView::getDsisFile, loadPldArray);
}

KvLodraLookup<KvHwIpBlocks> KvLodraView::getIpBlocks()
{
    return cachedLookup<KvHwIpBlocks>(ipBlocksCache, &KvLodraView::getIpsFile, viewlodra::loadIpBlocks);
}

KvLodraLookup<KvHwPins> KvLodraView::getPins()
{
    return cachedLookup<KvHwPins>(pinsCache, &KvLodraView::getPinsFile, loadPins);
}

KvLodraLookup<KvPinPackage> KvLodraView::getPackage(bool module, const QString &name)
{
    const KvLodraLookup<KvHwPins> pins = getPins();
    // Packages are built only from pins that were named and loaded without error; otherwise
    // pinsData is null.
    const KvHwPins *pinsData = pins.named && !pins.error.isError() ? pins.data : nullptr;
    if (module) {
        std::optional<QString> path;
        if (const std::optional<ModuleMap> &modules = getModules()) {
            if (const auto found = modules->find(name); found != modules->end())
                path = found->second;
        }
        // A module's package is looked up by the path its Module element gave; no path when the
        // module is unknown.
        return modulePackages.get(name, path, pinsData);
    }

    auto found = chipPackages.find(name);
    // A chip package is built once from the pins' package of that name and cached; a name not
    // found is not cached, so each call searches again.
    if (found == chipPackages.end() && pinsData) {
        if (const auto package = pinsData->packages.find(name); package != pinsData->packages.end())
            found = chipPackages.emplace(name, std::make_shared<KvPinPackage>(&package->second, pinsData->pads)).first;
    }
    KvLodraLookup<KvPinPackage> answer;
    // Not found leaves named false and data null.
    if (found != chipPackages.end()) {
        answer.named = true;
        answer.data = found->second.get();
    }
    return answer;
}

// Loaded anew on each call, bypassing ipBlocksCache; the caller shares ownership of the record,
// and the lookup's other details are dropped.
std::shared_ptr<KvHwIpBlocks> KvLodraView::loadIpBlocks()
{
    KvLodraLookup<KvHwIpBlocks> answer;
    return loadNamedLodraFile<KvHwIpBlocks>(getIpsFile(), validate, viewlodra::loadIpBlocks, answer);
}

} // namespace velden::config_toolkit::devicedb::viewlodra
