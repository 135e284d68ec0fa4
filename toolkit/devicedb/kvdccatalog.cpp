/*
 * Finds the parts of the device libraries and builds each one when it is first asked for. The
 * first lookup fills an index of part names. A library's props.json devicedb index is used where
 * there is one; otherwise the library's folders are walked for info.xml files that declare a part.
 * findPart builds the named entry by climbing from the part's folder toward its library. Each
 * indexed or supplemental folder on the way is offered to the studio, lodra, qspi and module view
 * searches, the missing views are made top-down as a parent chain, and a device, memory or module
 * is registered depending on which chain heads exist. A built entry's keys leave the index, and
 * the catalog keeps the views and any replaced parts alive so that pointers into them stay valid.
 */
#include "toolkit/devicedb/kvdccatalog.h"

#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvjson.h"
#include "toolkit/core/kvjsonexception.h"
#include "toolkit/core/kvlibraryfolder.h"
#include "toolkit/core/kvpathutils.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcmemory.h"
#include "toolkit/devicedb/kvdcmodule.h"
#include "toolkit/devicedb/kvlibrarypaths.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/kvqspiview.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringBuilder>
#include <QXmlStreamReader>

#include <deque>
#include <functional>
#include <utility>

namespace velden::config_toolkit::devicedb {

namespace {

/// Nested single-component modules are followed this deep at most.
constexpr int maxModuleDepth = 16;

/// One text per folder: absolute and clean.
QString cleanFolder(const QString &path)
{
    // A relative path resolves against the current directory. cleanPath drops "." and ".."
    // components and a trailing slash, so two spellings of one folder give the same map key.
    return QDir::cleanPath(QDir(path).absolutePath());
}

/// The folder above a clean absolute folder; "/" above "/" (and above anything else
/// without a slash), so that every climb ends.
QString parentFolder(const QString &folder)
{
    // Examples: "/a/b" has its last slash at 2 and gives "/a"; "/a" has it at 0 and gives "/";
    // "C:" has none and also gives "/".
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// True for the root itself or any path below it. The added slash keeps "/lib/ab" from counting as
// inside "/lib/a"; a root that already ends in a slash, such as "/", is used as it is.
bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

/// A relative path with no component that is empty or starts with a dot, and no backslash or
/// colon: joined to a clean root it stays clean and inside that root. One pass, no allocation.
bool isCleanRelative(QStringView path)
{
    // An empty path would join to the root itself, and a trailing slash would leave the joined
    // text unclean.
    if (path.isEmpty() || path.back() == u'/')
        return false;
    // Starting as if just after a slash makes a leading "/" or "." fail, exactly as at the start
    // of any later component. So "a//b", "a/./b", "a/../b" and "a/.hidden" are all refused.
    QChar previous = u'/';
    for (const QChar c : path) {
        if (c == u'\\' || c == u':' || (previous == u'/' && (c == u'/' || c == u'.')))
            return false;
        previous = c;
    }
    return true;
}

/// The path joined to the root and cleaned; a path that is clean already is only joined.
QString joinedClean(const QString &root, const QString &path)
{
    // An absolute path ignores the root and is only cleaned, so it may lie outside the root; the
    // index reader checks containment itself.
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    const QString joined = root % QLatin1Char('/') % path; // one allocation
    // "a/b" becomes "root/a/b" without a cleanPath pass, while "a/../b" goes through cleanPath and
    // becomes "root/b".
    return isCleanRelative(path) ? joined : QDir::cleanPath(joined);
}

QString lastComponent(const QString &folder)
{
    // Gives the name of a part found by walking: "/lib/devices/X1" gives "X1".
    return QFileInfo(folder).fileName();
}

/// The search of one view kind during a part's climb.
template <typename View>
struct FolderSearch
{
    // Folders met during the climb that have no view of this kind yet, lowest first.
    QStringList pending;
    // Set by the first folder that already has a view. Folders above it are no longer collected,
    // because that view becomes the base of the chain.
    bool stopped = false;
    // The known view found by the climb, or null when the climb ended without one.
    View *start = nullptr;

    void offer(const KvDcViewStore<View> &store, const QString &folder)
    {
        if (stopped)
            return;
        const auto known = store.byFolder.find(folder);
        if (known != store.byFolder.end()) {
            stopped = true;
            start = known->second;
        } else {
            pending.append(folder);
        }
    }
};

// Makes the view of a folder under the given parent view. A null result skips that folder, and the
// chain goes on from the previous view.
template <typename View>
using ViewFactory = std::function<std::unique_ptr<View>(const QString &, View *)>;

/// Makes the pending folders' views from the highest level down; the last made is the head.
template <typename View>
View *resolveViewChain(FolderSearch<View> &search, KvDcViewStore<View> &store, const ViewFactory<View> &factory,
                       const QString &partFolder)
{
    // takeLast yields the highest folder first, because pending was filled while climbing up, so
    // each view is made under a parent that already exists. Example: pending [part, mid, top] with
    // start S gives top under S, then mid under top, then part under mid.
    View *current = search.start;
    while (!search.pending.isEmpty()) {
        const QString folder = search.pending.takeLast();
        if (std::unique_ptr<View> view = factory(folder, current)) {
            current = view.get();
            store.views.push_back(std::move(view));
            // A folder whose view failed gets no mapping, so a later climb collects it and tries
            // again.
            store.byFolder.emplace(folder, current);
        }
    }
    // The part folder maps to the head even when the head is null. A later climb that offers this
    // folder therefore stops there at once.
    store.byFolder.emplace(partFolder, current);
    return current;
}

/// The JSON type check of a member read through the CBOR view of parsed JSON.
bool hasJsonType(const QCborValueConstRef &value, QJsonValue::Type type)
{
    // String and Bool are checked on the CBOR value directly; only the other types pay for a
    // conversion to JSON.
    switch (type) {
    case QJsonValue::String:
        return value.isString();
    case QJsonValue::Bool:
        return value.isBool();
    default:
        return value.toJsonValue().type() == type;
    }
}

void logReaderError(const QXmlStreamReader &reader, const QString &path)
{
    // Written in "path:line:column: message" form, in the development category at debug level
    // only.
    qCDebug(lcDevelopment).noquote() << QStringLiteral("%1:%2:%3: %4")
                                            .arg(path)
                                            .arg(reader.lineNumber())
                                            .arg(reader.columnNumber())
                                            .arg(reader.errorString());
}

/// Examines the children of the element the reader stands in; an "info" child is
/// entered (without recursion, so deep nesting costs no stack). Returns the decision
/// of the first "part" element, or none.
std::optional<bool> findPartElement(QXmlStreamReader &reader)
{
    // Counts the info elements entered. An end element closes one info level, or, when the count
    // is zero, closes the element the reader started in.
    int enteredInfos = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The first part element decides, even one nested inside info children. Its text
            // includes the text of any child elements.
            if (reader.name() == QLatin1String("part"))
                return parseBool(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            if (reader.name() == QLatin1String("info"))
                ++enteredInfos;
            else
                reader.skipCurrentElement();
        } else if (token == QXmlStreamReader::EndElement) {
            if (enteredInfos == 0)
                return std::nullopt;
            --enteredInfos;
        }
    }
    // Reached at the end of input, or on a reader error, which atEnd also reports.
    return std::nullopt;
}

/// readInfoXml of a file already opened (or refused) by the bounded reader.
bool readInfoXmlFile(KvInputFile &file, const QStringList &canonicalRoots)
{
    const QString &filePath = file.path();
    // A file that was refused or did not open is treated as not a part, and only a debug message
    // is written.
    if (!file.isOpen()) {
        qCDebug(lcDevelopment).noquote() << QStringLiteral("Cannot open file '%1': %2").arg(filePath, file.reason());
        return false;
    }
    // When no roots are given, the containment check is left out.
    if (!canonicalRoots.isEmpty() && !isRealPathInsideFolders(file.realPath(), canonicalRoots)) {
        qCWarning(lcLocal).noquote() << outsideLibrariesText(filePath);
        return false;
    }
    QXmlStreamReader reader(&file.device());
    if (!readRootElement(reader)) {
        logReaderError(reader, filePath);
        return false;
    }
    // A part element alone decides the result; a false answer is returned without logging.
    if (const std::optional<bool> part = findPartElement(reader))
        return *part;
    // With no part element found, an error is logged only when the reader stopped on one.
    if (reader.hasError())
        logReaderError(reader, filePath);
    return false;
}

} // namespace

// walkLibraryFolder opens its info.xml files itself and calls readInfoXmlFile directly.
bool readInfoXml(const QString &filePath, const QStringList &canonicalRoots)
{
    KvInputFile file(filePath, kvinputbound::kDescription);
    return readInfoXmlFile(file, canonicalRoots);
}

KvDcCatalog::KvDcCatalog() = default;

// Each kind of library folder goes to its own list, in the order the libraries give them;
// loadIndex scans these lists in a fixed order.
KvDcCatalog::KvDcCatalog(const KvDeviceLibraries &libraries)
{
    addLibraryFolders(libraries.folders(KvLibraryFolderKind::UddDevices), uddDeviceFolders);
    addLibraryFolders(libraries.folders(KvLibraryFolderKind::Devices), deviceFolders);
    addLibraryFolders(libraries.folders(KvLibraryFolderKind::DeviceDbSupplemental), supplementalFolders);
    addLibraryFolders(libraries.folders(KvLibraryFolderKind::Modules), moduleFolders);
}

KvDcCatalog::KvDcCatalog(const IKvLocalPathUtils &pathUtils)
{
    addLibraryFolders(pathUtils.folders(KvLibraryFolderKind::UddDevices), uddDeviceFolders);
    addLibraryFolders(pathUtils.folders(KvLibraryFolderKind::Devices), deviceFolders);
    addLibraryFolders(pathUtils.folders(KvLibraryFolderKind::DeviceDbSupplemental), supplementalFolders);
    addLibraryFolders(pathUtils.folders(KvLibraryFolderKind::Modules), moduleFolders);
}

// The members end in reverse order: parts, which point into the views, before the views.
KvDcCatalog::~KvDcCatalog() = default;

// The folder and its root are both cleaned, so lookups by clean folder text find libraryRootOf
// entries. A folder listed twice keeps its first root, and each root is listed once, in the order
// first seen.
void KvDcCatalog::addLibraryFolders(const QList<KvLibraryFolder> &folders, QStringList &target)
{
    for (const KvLibraryFolder &entry : folders) {
        const QString folder = cleanFolder(entry.folder.absolutePath());
        const QString root = cleanFolder(entry.libraryRoot.absolutePath());
        target.append(folder);
        libraryRootOf.emplace(folder, root);
        if (!libraryRoots.contains(root))
            libraryRoots.append(root);
    }
}

// The index is built once: udd devices first, then devices with the supplemental folders, then
// modules. A key indexed earlier wins over a later one, so this order decides which part a shared
// name means.
const KvDcCatalog::Index &KvDcCatalog::loadIndex()
{
    if (index)
        return *index;
    index.emplace();
    scanInfoFiles(uddDeviceFolders, QStringList());
    scanInfoFiles(deviceFolders, supplementalFolders);
    scanInfoFiles(moduleFolders, QStringList());
    return *index;
}

void KvDcCatalog::scanInfoFiles(const QStringList &folders, const QStringList &supplementalRoots)
{
    // Lets the scan run even when the index has not been made yet.
    if (!index)
        index.emplace();
    // Each supplemental info.xml folder is keyed by its path relative to its supplemental root, so
    // createPart can match it with a part folder's path relative to its library. Example:
    // "sup/acme/x1" under root "sup" is keyed "acme/x1". Several roots may share a key.
    for (const QString &root : supplementalRoots) {
        QDirIterator files(root, QStringList{QStringLiteral("info.xml")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString folder = cleanFolder(QFileInfo(files.next()).absolutePath());
            supplementalFolderMap[QDir(root).relativeFilePath(folder)].append(folder);
        }
    }
    // Only a library without a usable props.json index is walked. An index with no elements counts
    // as unusable.
    for (const QString &folder : folders) {
        if (!readDevicedbIndex(folder))
            walkLibraryFolder(folder);
    }
}

void KvDcCatalog::walkLibraryFolder(const QString &libraryFolder)
{
    // Nothing is read from outside the library, whatever links lead there.
    const auto known = libraryRootOf.find(libraryFolder);
    // The containment roots are the canonical form of the folder's library root, or of the folder
    // itself when no root is recorded.
    const QStringList roots = canonicalFolders({known == libraryRootOf.end() ? libraryFolder : known->second});
    std::deque<QString> queue{libraryFolder};
    // Linked folders are entered once per target, so a link back up does not loop.
    std::set<QString> linkTargets;
    while (!queue.empty()) {
        const QString folder = std::move(queue.front());
        queue.pop_front();

        // The library folder is always entered. A folder below it is entered only when its
        // info.xml exists and declares no part, so the descent ends at both a part's folder and a
        // folder without info.xml.
        bool enter = folder == libraryFolder;
        // Opened straight away: only a file that does not open is looked for apart.
        KvInputFile info(folder + QStringLiteral("/info.xml"), kvinputbound::kDescription);
        // A file that was refused but exists still marks the folder as indexed. readInfoXmlFile
        // then logs the refusal and returns false, and the folder is entered.
        if (info.isOpen() || (info.status() == KvInputFile::Status::Refused && QFileInfo::exists(info.path()))) {
            indexFolders.insert(folder);
            if (readInfoXmlFile(info, roots)) {
                const QString name = lastComponent(folder);
                // Named after the folder's last component, with no altname. A name indexed from an
                // earlier folder is kept.
                index->emplace(name, KvDcIndexEntry{libraryFolder, folder, name, QString()});
            } else {
                enter = true;
            }
        }
        if (!enter)
            continue;
        const QFileInfoList subFolders =
            QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo &sub : subFolders) {
            // A linked folder is queued only when its target resolves, was not followed before,
            // and lies inside the roots; a plain folder is always queued.
            if (sub.isSymLink()) {
                const QString target = sub.canonicalFilePath();
                if (target.isEmpty() || !linkTargets.insert(target).second)
                    continue;
                if (!roots.isEmpty() && !isInsideFolders(target, roots)) {
                    qCWarning(lcLocal).noquote() << outsideLibrariesText(sub.absoluteFilePath());
                    continue;
                }
            }
            // Queued under the link's own path, not its target, so the folder texts stay inside
            // the library tree.
            queue.push_back(folder + QLatin1Char('/') + sub.fileName());
        }
    }
}

bool KvDcCatalog::readDevicedbIndex(const QString &libraryFolder)
{
    const auto known = libraryRootOf.find(libraryFolder);
    // A folder with no recorded root climbs without a root limit.
    const QString libraryRoot = known == libraryRootOf.end() ? QString() : known->second;
    return readDevicedbIndexOf(libraryFolder, libraryRoot);
}

bool KvDcCatalog::readDevicedbIndexOf(const QString &libraryFolder, const QString &libraryRoot)
{
    // The climb stops at the library's root: a props.json above it is not the library's.
    QString root = parentFolder(libraryFolder);
    while (!QFileInfo::exists(root + QStringLiteral("/props.json"))) {
        // The loop condition checks the root's own props.json first; the climb stops only after
        // that check fails.
        if (!libraryRoot.isEmpty() && root == libraryRoot)
            return false;
        const QString parent = parentFolder(root);
        // "/" is its own parent, so without a library root the climb ends at the top.
        if (parent == root)
            return false;
        root = parent;
    }
    // Covers a library folder that is not below its recorded root: the climb passed the root
    // without meeting it.
    if (!libraryRoot.isEmpty() && !isInside(root, libraryRoot))
        return false;

    const QString propsPath = root + QStringLiteral("/props.json");
    KvInputFile file(propsPath, kvinputbound::kProperties);
    // The opened file's real path is checked against the canonical library root, so a props.json
    // reached through a link that leads outside is refused.
    if (!libraryRoot.isEmpty() && file.isOpen()
        && !isRealPathInsideFolders(file.realPath(), canonicalFolders({libraryRoot}))) {
        qCWarning(lcLocal).noquote() << outsideLibrariesText(propsPath);
        return false;
    }
    const KvResultOrError<QByteArray> bytes = file.readAll();
    // Returning false makes the caller walk the library instead.
    if (!bytes) {
        qCWarning(lcLocal).noquote() << bytes.error().message();
        return false;
    }
    // Malformed JSON gives an empty object. devicedb is then missing, and the library is walked.
    const QJsonObject props = QJsonDocument::fromJson(bytes.value()).object();
    const QJsonValue devicedb = props.value(QStringLiteral("devicedb"));
    // Only a JSON true opts in; a string "true" or a number does not.
    if (!devicedb.isBool() || !devicedb.toBool())
        return false;
    const QJsonArray elements =
        props.value(QStringLiteral("opt")).toObject().value(QStringLiteral("devicedb-index")).toArray();

    // Read whole into a staged index before anything is indexed, so a malformed element leaves no
    // half index. The elements are walked through the CBOR view of the same parsed data: its maps
    // find a member in place, and only the texts that are kept are made.
    Index staged;
    std::set<QString> stagedFolders;
    try {
        qsizetype i = -1;
        // i counts every element, skipped ones too, so messages give the element's position in the
        // array.
        for (const QCborValueConstRef value : QCborArray::fromJsonArray(elements)) {
            ++i;
            const QCborMap element = value.toMap();
            // A missing member reaches expectJsonType as Undefined, so it is reported the same way
            // as a member of the wrong type.
            const auto checked = [&](QCborMap::ConstIterator found, QLatin1String key, QJsonValue::Type type) {
                const bool present = found != element.constEnd();
                if (!present || !hasJsonType(found.value(), type)) {
                    // The path text is made only for the error.
                    expectJsonType(present ? found.value().toJsonValue() : QJsonValue(QJsonValue::Undefined), type,
                                   QStringLiteral("opt.devicedb-index[\"%1\"].%2").arg(i).arg(key));
                }
                return found.value();
            };
            const auto member = [&](QLatin1String key, QJsonValue::Type type) {
                return checked(element.constFind(key), key, type);
            };
            // Every element needs a path, whether or not it is a part.
            const QString path = member(QLatin1String("path"), QJsonValue::String).toString();
            // A clean relative path is only joined. Any other path is cleaned and must stay inside
            // the props.json folder: "../x" cleans to a sibling of that folder, and the element is
            // skipped with a warning while the rest of the index is kept.
            const bool clean = isCleanRelative(path);
            QString folder = clean ? QString(root % QLatin1Char('/') % path) : joinedClean(root, path);
            if (!clean && !isInside(folder, root)) {
                qCWarning(lcLocal).noquote()
                    << QStringLiteral("%1: opt.devicedb-index[\"%2\"].path \"%3\" leads outside its library; ignored.")
                           .arg(propsPath)
                           .arg(i)
                           .arg(path);
                continue;
            }
            // Indexes list their folders and parts mostly in order, a name just before its altname:
            // the hints make such a list cheap to insert and change nothing for any other order.
            stagedFolders.insert(stagedFolders.end(), folder);
            // Every kept element's folder joins the climb in createPart, but only elements whose
            // part is true become index entries. part must be a bool in every element.
            if (!member(QLatin1String("part"), QJsonValue::Bool).isTrue())
                continue;
            QString name = member(QLatin1String("name"), QJsonValue::String).toString();
            QString altname;
            // altname is optional, but when present it must be a string.
            if (const auto found = element.constFind(QLatin1String("altname")); found != element.constEnd())
                altname = checked(found, QLatin1String("altname"), QJsonValue::String).toString();
            auto hint = staged.end();
            // The altname key goes in first, and its position hints where the name key usually
            // follows. Both keys get equal entries, so removeIndexKey can match either key.
            // try_emplace leaves an entry already under that key untouched.
            if (!altname.isEmpty())
                hint = staged.try_emplace(hint, altname, KvDcIndexEntry{libraryFolder, folder, name, altname});
            // A separate copy, because the key and the moved name are arguments of one call, and
            // the order in which arguments are evaluated is unspecified.
            QString key = name;
            staged.try_emplace(hint, std::move(key),
                               KvDcIndexEntry{libraryFolder, std::move(folder), std::move(name), std::move(altname)});
        }
    } catch (const KvJsonException &e) {
        // Any type error drops every staged entry and folder; nothing from this props.json is
        // indexed.
        qCWarning(lcLocal).noquote() << QStringLiteral("%1: malformed devicedb index, the library is walked instead: %2")
                                            .arg(propsPath, QString::fromUtf8(e.what()));
        return false;
    }

    // Keys indexed before (an earlier library's) stay, as they would on insertion.
    if (index->empty())
        index->swap(staged);
    else
        index->merge(staged);
    // Folders are merged the same way; the set holds each folder once.
    if (indexFolders.empty())
        indexFolders.swap(stagedFolders);
    else
        indexFolders.merge(stagedFolders);
    // An empty devicedb-index counts as absent, so the caller walks the library.
    return !elements.isEmpty();
}

KvDcPart *KvDcCatalog::findPart(const QString &id)
{
    // When moduleIdOf yields an id, that part is built first. Building a module registers its
    // components under their own names, which may include the requested id.
    const QString moduleId = moduleIdOf(id);
    if (!moduleId.isEmpty())
        loadPart(moduleId);
    loadPart(id);
    // loadPart does nothing for an id that is no longer in the index, so parts built earlier are
    // still found here.
    auto found = parts.constFind(id);
    if (found == parts.cend()) {
        // A device is registered under its name only; its alternative id still finds it.
        const auto alternative = alternativeIds.find(id);
        if (alternative == alternativeIds.end())
            return nullptr;
        found = parts.constFind(alternative->second);
        if (found == parts.cend())
            return nullptr;
    }
    return found.value().get();
}

KvDcDevice *KvDcCatalog::findDevice(const QString &id)
{
    return findDeviceWithin(id, 0);
}

// A module with exactly one component resolves to that component's device, through nested
// single-component modules up to maxModuleDepth levels. A module with any other number of
// components gives null.
KvDcDevice *KvDcCatalog::findDeviceWithin(const QString &id, int depth)
{
    KvDcPart *part = findPart(id);
    if (auto *device = dynamic_cast<KvDcDevice *>(part))
        return device;
    if (auto *module = dynamic_cast<KvDcModule *>(part); module && depth < maxModuleDepth) {
        const std::vector<viewmodule::KvModuleComponent> components = module->getComponents();
        if (components.size() == 1)
            return findDeviceWithin(components.front().name, depth + 1);
    }
    return nullptr;
}

KvDcMemory *KvDcCatalog::findMemory(const QString &id)
{
    return dynamic_cast<KvDcMemory *>(findPart(id));
}

KvDcModule *KvDcCatalog::findModule(const QString &id)
{
    return dynamic_cast<KvDcModule *>(findPart(id));
}

namespace {

// A part that is found but not available is treated as not found; null stays null.
template <typename Part>
Part *ifAvailable(Part *part)
{
    return part && part->isAvailable() ? part : nullptr;
}

} // namespace

KvDcPart *KvDcCatalog::findAvailablePart(const QString &id)
{
    return ifAvailable(findPart(id));
}

KvDcDevice *KvDcCatalog::findAvailableDevice(const QString &id)
{
    return ifAvailable(findDevice(id));
}

KvDcMemory *KvDcCatalog::findAvailableMemory(const QString &id)
{
    return ifAvailable(findMemory(id));
}

KvDcModule *KvDcCatalog::findAvailableModule(const QString &id)
{
    return ifAvailable(findModule(id));
}

void KvDcCatalog::loadAllParts()
{
    loadIndex();
    for (auto it = index->begin(); it != index->end();) {
        // The key and entry are copied because building may erase this very node.
        const QString key = it->first;
        const KvDcIndexEntry entry = it->second;
        buildEntry(entry);
        // Nested builds may have removed entries, this one included.
        it = index->upper_bound(key);
    }
    // The emptied index still counts as loaded, so later lookups do not scan the libraries again
    // and only find parts that were already built.
    index.emplace();
}

const KvDcCatalog::PartMap &KvDcCatalog::allParts()
{
    loadAllParts();
    return parts;
}

// An id naming a module is replaced by its component names, in order. Any other id passes through,
// whether it is found or not.
QStringList KvDcCatalog::expandModuleIds(const QStringList &ids)
{
    QStringList expanded;
    for (const QString &id : ids) {
        if (const KvDcModule *module = findModule(id)) {
            for (const viewmodule::KvModuleComponent &component : module->getComponents())
                expanded.append(component.name);
        } else {
            expanded.append(id);
        }
    }
    return expanded;
}

void KvDcCatalog::loadPart(const QString &id)
{
    loadIndex();
    const auto found = index->find(id);
    if (found == index->end())
        return;
    // Copied before building, because building may change the index.
    const KvDcIndexEntry entry = found->second;
    buildEntry(entry);
    // Both keys leave the index even when no part was made, so neither key triggers another build.
    removeIndexKey(entry.name, entry);
    if (!entry.altname.isEmpty())
        removeIndexKey(entry.altname, entry);
}

void KvDcCatalog::removeIndexKey(const QString &key, const KvDcIndexEntry &entry)
{
    // Only the keys of this entry: another part of the same name keeps its own.
    const auto found = index->find(key);
    if (found != index->end() && found->second == entry)
        index->erase(found);
}

void KvDcCatalog::buildEntry(const KvDcIndexEntry &entry)
{
    // The building set breaks cycles: a part whose build leads back to a part under construction
    // returns at once instead of recursing.
    if (!building.insert(entry.name).second)
        return;
    // Recorded before building, so findPart can resolve the altname during nested builds. An
    // altname recorded earlier keeps its first name.
    if (!entry.altname.isEmpty())
        alternativeIds.emplace(entry.altname, entry.name);
    createPart(entry);
    building.erase(entry.name);
}

void KvDcCatalog::createPart(const KvDcIndexEntry &entry)
{
    FolderSearch<viewstudio::KvStudioView> studio;
    FolderSearch<viewlodra::KvLodraView> lodra;
    FolderSearch<viewqspi::KvQspiView> qspi;
    FolderSearch<viewmodule::KvModuleView> module;
    const auto offer = [&](const QString &folder) {
        studio.offer(studioViews, folder);
        lodra.offer(lodraViews, folder);
        qspi.offer(qspiViews, folder);
        module.offer(moduleViews, folder);
    };

    // The climb ends below the parent of the library folder, so the library folder is the last
    // folder offered.
    const QString stopFolder = parentFolder(entry.libraryFolder);
    const QDir library(entry.libraryFolder);
    QString folder = cleanFolder(entry.partFolder);
    while (true) {
        // Supplemental folders with the same library-relative path are offered before the folder
        // itself. They are therefore made after it, and below it, in each view chain.
        const auto supplemental = supplementalFolderMap.find(library.relativeFilePath(folder));
        if (supplemental != supplementalFolderMap.end()) {
            for (const QString &other : supplemental->second)
                offer(other);
        }
        // Only folders with an info.xml or listed in an index take part; the other folders on the
        // way are passed over.
        if (indexFolders.count(folder))
            offer(folder);
        // The climb ends early once every kind has met a known view.
        if (studio.stopped && lodra.stopped && qspi.stopped && module.stopped)
            break;
        const QString parent = parentFolder(folder);
        if (parent == folder || parent == stopFolder)
            break;
        folder = parent;
    }

    const QString rootFolder = stopFolder;
    const QStringList roots = libraryRoots;
    const ViewFactory<viewstudio::KvStudioView> studioFactory = [rootFolder, roots](const QString &path,
                                                                                   viewstudio::KvStudioView *parent) {
        return viewstudio::createStudioView(path, parent, rootFolder, false, roots);
    };
    const ViewFactory<viewlodra::KvLodraView> lodraFactory = [roots](const QString &path,
                                                                     viewlodra::KvLodraView *parent) {
        return viewlodra::createLodraView(path, parent, false, roots);
    };
    const ViewFactory<viewqspi::KvQspiView> qspiFactory = [](const QString &path, viewqspi::KvQspiView *parent) {
        return viewqspi::createQspiView(path, parent);
    };
    const ViewFactory<viewmodule::KvModuleView> moduleFactory = [](const QString &path,
                                                                   viewmodule::KvModuleView *parent) {
        return viewmodule::createModuleView(path, parent, false);
    };

    viewstudio::KvStudioView *studioHead = resolveViewChain(studio, studioViews, studioFactory, entry.partFolder);
    viewlodra::KvLodraView *lodraHead = resolveViewChain(lodra, lodraViews, lodraFactory, entry.partFolder);
    viewqspi::KvQspiView *qspiHead = resolveViewChain(qspi, qspiViews, qspiFactory, entry.partFolder);
    viewmodule::KvModuleView *moduleHead = resolveViewChain(module, moduleViews, moduleFactory, entry.partFolder);

    // The heads decide the part. A studio view makes a device, with the lodra head, which may be
    // null. Otherwise a qspi view makes a memory, and otherwise a module view makes a module. With
    // none of them, nothing is registered.
    if (studioHead) {
        registerPart(entry.name, std::make_shared<KvDcDevice>(entry.name, QDir(entry.partFolder), studioHead, lodraHead));
    } else if (qspiHead) {
        auto memory = std::make_shared<KvDcMemory>(entry.name, QDir(entry.partFolder), qspiHead);
        registerPart(entry.name, memory);
        // A memory is also registered under its altname, while a device is reached by its altname
        // through alternativeIds.
        if (!entry.altname.isEmpty())
            registerPart(entry.altname, memory);
    } else if (moduleHead) {
        createModule(entry, moduleHead);
    }
}

void KvDcCatalog::createModule(const KvDcIndexEntry &entry, viewmodule::KvModuleView *headView)
{
    // The view's own records: component devices keep pointers to them.
    const std::vector<viewmodule::KvModuleComponent> &components = headView->getComponents();
    for (const viewmodule::KvModuleComponent &component : components) {
        // Each component's device is found or built first. One that is missing or has no views
        // rejects the whole module, and nothing is registered.
        const KvDcDevice *device = findDevice(component.partNumber);
        if (!device || !device->hasViews()) {
            qCDebug(lcDevelopment) << "Module not supported. Not all referenced devices are supported."
                                   << "Module:" << headView->getName() << "Not supported device:"
                                   << component.partNumber;
            return;
        }
    }
    registerPart(entry.name, std::make_shared<KvDcModule>(entry.name, QDir(entry.partFolder), headView));
    // Each component is registered under its own name, as a device made from the found device for
    // that component.
    for (const viewmodule::KvModuleComponent &component : components) {
        if (const KvDcDevice *device = findDevice(component.partNumber))
            registerPart(component.name, std::shared_ptr<KvDcDevice>(device->createComponentDevice(component)));
    }
}

void KvDcCatalog::registerPart(const QString &id, std::shared_ptr<KvDcPart> part)
{
    // A part replaced under an id is kept alive in replacedParts, so pointers handed out for it
    // stay valid. Registering the same part again changes nothing.
    std::shared_ptr<KvDcPart> &slot = parts[id];
    if (slot && slot != part)
        replacedParts.push_back(std::move(slot));
    slot = std::move(part);
}

} // namespace velden::config_toolkit::devicedb
