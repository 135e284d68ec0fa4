/*
 * Models a request for an asset: a repository name, display name, URL, commit, a direct flag and a
 * location kind with a path under the root for that kind. Requests come from a location text that
 * starts with a "$$TOKEN$$", from manifest items, or from one-line ".zel" files of the form
 * url#commit#location. toZelLine writes that same form back, and writeZelFile stores it.
 * isContained keeps non-absolute paths inside their root, and targetPath joins the path to the
 * root chosen by kind. Free functions read all ".zelx" files under a folder and turn a request's
 * manifest dependencies into further requests.
 */
#include "query/core/projects/zelassetrequest.h"

#include "query/api/manifestdb.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/filehelpers.h"
#include "query/core/manifestdb/libitem.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/pathhelpers.h"
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

constexpr int kError = 4;

QString tr(const char *text)
{
    return QCoreApplication::translate("AssetRequest", text);
}

const QString &slash()
{
    static const QString text = QStringLiteral("/");
    return text;
}

const QString &hash()
{
    static const QString text = QStringLiteral("#");
    return text;
}

const QRegularExpression &locationPattern()
{
    // Capture 1 is the leading token and capture 2 the rest; "$$ASSET_REPO$$/lib/abc" gives
    // "$$ASSET_REPO$$" and "/lib/abc".
    static const QRegularExpression pattern(QStringLiteral("(\\$\\$[A-Z_]+\\$\\$)(.*)"));
    return pattern;
}

const QString &targetPrefix()
{
    static const QString text = QStringLiteral("TARGET_");
    return text;
}

/// A plain folder name: not empty, not "." or "..", no separator.
bool isPlainName(const QString &name)
{
    // Both separators are refused, so on any platform a name stays one folder level.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

/// A URL that names a manifest id ("zel:").
bool isZelUrl(const QUrl &url)
{
    // Compares the whole URL text, not the parsed scheme.
    return url.toString().startsWith(QLatin1String("zel:"));
}

void addError(QueryAPIErrorList &errors, const QString &text)
{
    errors.add(QueryAPIError(kError, text));
}

} // namespace

ZelAssetRequest::ZelAssetRequest(const QUrl &url, const QString &commit, const QString &name, int locationKind,
                                 const QString &locationPath, bool direct)
    : m_repoName(repoNameFromUrl(url)),
      m_name(name),
      m_url(url),
      m_commit(commit),
      m_direct(direct),
      m_locationKind(locationKind),
      m_locationPath(locationPath)
{
    // Non-absolute paths are relative to their root, so one leading slash is dropped: "/x/y"
    // becomes "x/y", while "//x" keeps one slash.
    if (m_locationKind != Absolute && m_locationPath.startsWith(slash()))
        m_locationPath.remove(0, 1);
}

ZelAssetRequest::ZelAssetRequest(const QUrl &url, const QString &commit, const QString &location, bool direct)
    : m_url(url), m_commit(commit), m_direct(direct)
{
    // The kind is needed first, because both the name and the path are derived from it.
    m_locationKind = locationKindFromText(location);
    m_repoName = nameFromLocation(m_locationKind, location);
    // A location that yields no name throws; create turns that into a null request.
    if (m_repoName.isEmpty())
        throw std::invalid_argument(tr("Invalid asset location '%1'").arg(location).toUtf8().toStdString());
    m_locationPath = locationPathFromText(location);
    // A request built from a location text uses the repository name as its display name.
    m_name = m_repoName;
}

const QString &ZelAssetRequest::localToken()
{
    static const QString text = QStringLiteral("$$LOCAL$$");
    return text;
}

const QString &ZelAssetRequest::assetRepoToken()
{
    static const QString text = QStringLiteral("$$ASSET_REPO$$");
    return text;
}

const QString &ZelAssetRequest::globalToken()
{
    static const QString text = QStringLiteral("$$GLOBAL$$");
    return text;
}

const QString &ZelAssetRequest::absoluteToken()
{
    static const QString text = QStringLiteral("$$ABSOLUTE$$");
    return text;
}

std::shared_ptr<ZelAssetRequest> ZelAssetRequest::create(const QString &urlText, const QString &commit,
                                                         const QString &location, bool direct)
{
    // Trailing slashes are cut before parsing, so a URL written with them is stored the same as
    // one without.
    const QString text = chopTrailing(urlText, QLatin1Char('/'));
    QUrl url(text, QUrl::TolerantMode);
    // For "zel:" text the whole text is also set as the fragment; toZelLine removes the fragment
    // when writing the line back.
    if (text.startsWith(QLatin1String("zel:")))
        url.setFragment(text);
    try {
        return std::make_shared<ZelAssetRequest>(url, commit, location, direct);
    } catch (const std::invalid_argument &) {
        return nullptr;
    }
}

std::shared_ptr<ZelAssetRequest> ZelAssetRequest::fromManifestItem(const std::shared_ptr<const ManifestItem> &item,
                                                                   int locationKind, bool direct)
{
    if (!item)
        return nullptr;
    const QString repo = repoNameFromUrl(item->url());
    QString path;
    // Local paths are prefix/repo; shared and global paths add "/commit", so each version gets its
    // own folder. Project and absolute paths stay empty. Example: prefix "libs", repo "abc",
    // commit "1.0" as shared gives "libs/abc/1.0".
    if (locationKind == Local)
        path = item->prefix() + slash() + repo;
    else if (locationKind == Shared || locationKind == Global)
        path = item->prefix() + slash() + repo + slash() + item->commit();
    auto request = std::make_shared<ZelAssetRequest>(item->url(), item->commit(), item->name(), locationKind, path,
                                                     direct);
    // A request whose name or path would leave its root gives null.
    return request->isContained() ? request : nullptr;
}

std::shared_ptr<ZelAssetRequest> ZelAssetRequest::fromManifestItemAt(const std::shared_ptr<const ManifestItem> &item,
                                                                     const QString &locationPath)
{
    if (!item)
        return nullptr;
    // isContained accepts every absolute request, so the given path is used as it stands.
    return std::make_shared<ZelAssetRequest>(item->url(), item->commit(), item->name(), Absolute, locationPath,
                                             false);
}

std::shared_ptr<ZelAssetRequest> ZelAssetRequest::fromZelFile(const QString &path, bool direct,
                                                              QueryAPIErrorList &errors, bool downloaded)
{
    // A ".zel" file comes with a project or asset: a regular file within the bound only.
    velden::config_toolkit::KvInputFile file(path, velden::config_toolkit::kvinputbound::kDescription);
    // A missing file gets its own message; any other open failure reports the reader's own text.
    if (!file.isOpen()) {
        addError(errors, file.status() == velden::config_toolkit::KvInputFile::Status::Missing
                             ? tr("cannot open ZEL file '%1' for reading").arg(path)
                             : file.errorString());
        return nullptr;
    }
    velden::config_toolkit::KvResultOrError<QByteArray> bytes = file.readAll();
    if (!bytes) {
        addError(errors, bytes.error().message());
        return nullptr;
    }
    // Read as text: every carriage return dropped.
    QByteArray text = std::move(bytes).value();
    // Dropping every '\r' makes CRLF files split into the same lines as LF files.
    text.removeIf([](char c) { return c == '\r'; });
    QTextStream stream(text);
    QStringList lines;
    while (!stream.atEnd()) {
        // Lines are trimmed and blank ones skipped, so surrounding whitespace and blank lines are
        // tolerated, but exactly one line with content must remain.
        const QString line = stream.readLine().trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty()) {
        addError(errors, tr("ZEL file '%1' is an empty file").arg(path));
        return nullptr;
    }
    if (lines.size() > 1) {
        addError(errors, tr("ZEL file '%1' contains more than a single line of information").arg(path));
        return nullptr;
    }
    // Exactly three parts are needed: "zel:abc#1.0#$$LOCAL$$/abc" gives "zel:abc", "1.0" and
    // "$$LOCAL$$/abc". A URL that itself holds '#' gives more parts and is rejected.
    const QStringList parts = lines.first().split(hash());
    if (parts.size() != 3) {
        addError(errors,
                 tr("error creating asset request from file '%1' - expected three parts separated by the '#' "
                    "character")
                     .arg(path));
        return nullptr;
    }
    const QUrl url(parts[0], QUrl::TolerantMode);
    if (!url.isValid() || parts[0].isEmpty()) {
        addError(errors, tr("error creating asset request from file '%1' - the first part of the url, '%2' is not a "
                            "valid URI")
                             .arg(path, parts[0]));
        return nullptr;
    }
    // Checked before create so that the message can name the bad location; create would otherwise
    // only return null.
    if (nameFromLocation(locationKindFromText(parts[2]), parts[2]).isEmpty()) {
        addError(errors,
                 tr("error creating asset request from file '%1' - location is not valid: '%2'").arg(path, parts[2]));
        return nullptr;
    }
    const std::shared_ptr<ZelAssetRequest> request = create(parts[0], parts[1], parts[2], direct);
    if (!request) {
        addError(errors, tr("error creating asset request from file '%1' - asset request is not valid: %2#%3#%4")
                             .arg(path, parts[0], parts[1], parts[2]));
        return nullptr;
    }
    // The lines choose folders that are cloned into and removed: they must stay in their root.
    if (isZelUrl(request->url()) && !isPlainName(repoNameFromUrl(request->url()))) {
        addError(errors, tr("error creating asset request from file '%1' - the manifest id of the url '%2' is not "
                            "a plain name")
                             .arg(path, parts[0]));
        return nullptr;
    }
    if (!request->isContained()) {
        addError(errors, tr("error creating asset request from file '%1' - location leads outside its folder: '%2'")
                             .arg(path, parts[2]));
        return nullptr;
    }
    // Absolute requests are the only kind that isContained passes without checking the path, so
    // downloaded content may not use them.
    if (downloaded && request->locationKind() == Absolute) {
        addError(errors, tr("error creating asset request from file '%1' - an absolute location is not allowed in "
                            "downloaded content: '%2'")
                             .arg(path, parts[2]));
        return nullptr;
    }
    // The source path is recorded only on a request that passed every check.
    request->m_sourceFile = path;
    return request;
}

int ZelAssetRequest::locationKindFromText(const QString &text)
{
    // Tokens count only as prefixes; text without any token is a project location.
    if (text.startsWith(localToken()))
        return Local;
    if (text.startsWith(assetRepoToken()))
        return Shared;
    if (text.startsWith(globalToken()))
        return Global;
    if (text.startsWith(absoluteToken()))
        return Absolute;
    return Project;
}

QString ZelAssetRequest::nameFromLocation(int kind, const QString &text)
{
    // Splitting on "$$" and skipping empty parts turns "$$LOCAL$$/abc" into "LOCAL" and "/abc",
    // and token-free text into one piece. More than two pieces leave no segments and so an empty
    // name.
    const QStringList pieces = text.split(QStringLiteral("$$"), Qt::SkipEmptyParts);
    QStringList segments;
    if (pieces.size() == 1 || pieces.size() == 2)
        segments = pieces.last().split(slash(), Qt::SkipEmptyParts);
    switch (kind) {
    case Local:
    case Absolute:
    case Project:
        // Example: local "$$LOCAL$$/libs/abc" gives segments "libs", "abc" and the name "abc".
        return segments.isEmpty() ? QString() : segments.last();
    case Shared:
    case Global:
        // Shared and global paths end in the commit, so the name is the segment before it:
        // "$$ASSET_REPO$$/lib/abc/1.0" gives "abc".
        return segments.size() < 2 ? QString() : segments.at(segments.size() - 2);
    default:
        return QString();
    }
}

QString ZelAssetRequest::locationPathFromText(const QString &text) const
{
    const QRegularExpressionMatch match = locationPattern().match(text);
    // Text without a token is the path unchanged.
    if (!match.hasMatch())
        return text;
    // A bare "$$LOCAL$$" means a folder named after the repository.
    if (match.captured(1) == localToken() && match.captured(2).isEmpty())
        return m_repoName;
    QString path = match.captured(2);
    // These kinds are relative to a root, so one leading slash is removed; an absolute path keeps
    // it.
    if ((m_locationKind == Local || m_locationKind == Shared || m_locationKind == Global) && path.startsWith(slash()))
        path.remove(0, 1);
    return path;
}

QString ZelAssetRequest::locationKindName() const
{
    switch (m_locationKind) {
    case Local:
        return QStringLiteral("local");
    case Shared:
        return QStringLiteral("shared");
    case Global:
        return QStringLiteral("global");
    case Absolute:
        return QStringLiteral("absolute");
    case Project:
        return QStringLiteral("project");
    default:
        return QString();
    }
}

QString ZelAssetRequest::fileExtension(bool zelx)
{
    return zelx ? QStringLiteral(".zelx") : QStringLiteral(".zel");
}

// Moving between a per-version kind and local drops or adds the trailing "/commit": shared
// "libs/abc/1.0" becomes local "libs/abc", and back again gives "libs/abc/1.0". Any other change
// keeps the path.
std::shared_ptr<ZelAssetRequest> ZelAssetRequest::withLocationKind(int kind) const
{
    QString path = m_locationPath;
    const QString ending = slash() + m_commit;
    const bool perVersion = m_locationKind == Shared || m_locationKind == Global;
    if (perVersion && kind == Local) {
        if (path.endsWith(ending))
            path.chop(ending.size());
    } else if (m_locationKind == Local && (kind == Shared || kind == Global)) {
        if (!path.endsWith(ending))
            path += ending;
    }
    return std::make_shared<ZelAssetRequest>(m_url, m_commit, m_name, kind, path, m_direct);
}

std::shared_ptr<ZelAssetRequest> ZelAssetRequest::clone() const
{
    return std::make_shared<ZelAssetRequest>(*this);
}

bool ZelAssetRequest::isBspAsset() const
{
    // Example: "TARGET_board" is such an asset, and targetName gives "board".
    return m_repoName.startsWith(targetPrefix());
}

QString ZelAssetRequest::targetName() const
{
    return isBspAsset() ? m_repoName.mid(targetPrefix().size()) : m_repoName;
}

QString ZelAssetRequest::displayText() const
{
    return tr("%1 version %2").arg(m_name, m_commit);
}

bool ZelAssetRequest::isContained() const
{
    // A repository name that is not plain fails unless the request is absolute; absolute requests
    // pass whatever their path.
    if (!isPlainName(m_repoName) && m_locationKind != Absolute)
        return false;
    if (m_locationKind == Absolute)
        return true;
    // Rejected are rooted paths with either separator, empty paths, any ".." segment and paths
    // that clean to "."; "./" has one segment "." and fails on the last check.
    if (m_locationPath.startsWith(slash()) || m_locationPath.startsWith(QLatin1Char('\\')))
        return false;
    const QString unified = QString(m_locationPath).replace(QLatin1Char('\\'), slash());
    const QStringList segments = unified.split(slash(), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return false;
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".."))
            return false;
    }
    return QDir::cleanPath(m_locationPath) != QLatin1String(".");
}

bool ZelAssetRequest::matches(const AssetRequest &other) const
{
    // The URL, display name and path are not compared, only name, commit, directness and kind.
    return m_repoName == other.assetName() && m_commit == other.commit() && m_direct == other.isDirect()
           && m_locationKind == other.locationKind();
}

QString ZelAssetRequest::targetPath(const QDir &project, const QDir &local, const QDir &shared, const QDir &global,
                                    const std::shared_ptr<ISettings> &) const
{
    // Absolute requests return their path as is; an unknown kind or an uncontained path gives an
    // empty string, which the parent and folder name helpers pass on as empty.
    const QDir *root = nullptr;
    switch (m_locationKind) {
    case Project:
        root = &project;
        break;
    case Local:
        root = &local;
        break;
    case Shared:
        root = &shared;
        break;
    case Global:
        root = &global;
        break;
    case Absolute:
        return m_locationPath;
    default:
        return QString();
    }
    if (!isContained())
        return QString();
    // Example: shared root "/cache" and path "libs/abc/1.0" give "/cache/libs/abc/1.0".
    return root->absolutePath() + slash() + m_locationPath;
}

QString ZelAssetRequest::targetParentPath(const QDir &project, const QDir &local, const QDir &shared,
                                          const QDir &global, const std::shared_ptr<ISettings> &settings) const
{
    const QString path = targetPath(project, local, shared, global, settings);
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString ZelAssetRequest::targetDirName(const QDir &project, const QDir &local, const QDir &shared,
                                       const QDir &global, const std::shared_ptr<ISettings> &settings) const
{
    return QFileInfo(targetPath(project, local, shared, global, settings)).fileName();
}

std::shared_ptr<ManifestGroup> ZelAssetRequest::findManifestGroup(const std::shared_ptr<ManifestDb> &db) const
{
    return resolveZelSchemeUrl(*this, db);
}

std::shared_ptr<ManifestItem> ZelAssetRequest::findManifestItem(const std::shared_ptr<ManifestDb> &db) const
{
    // Found by repository name and then commit; a null database, or a missing group or item, gives
    // null.
    const std::shared_ptr<ManifestGroup> group = db ? db->findGroupByRepoName(m_repoName) : nullptr;
    return group ? group->findItem(m_commit) : nullptr;
}

QUrl ZelAssetRequest::resolvedUrl(const std::shared_ptr<ManifestDb> &db) const
{
    // Only "zel" scheme URLs are resolved to their group's URI; other URLs, or a group that is not
    // found, give the stored URL.
    if (m_url.scheme() == QLatin1String("zel") && db) {
        if (const std::shared_ptr<ManifestGroup> group = db->findGroup(repoNameFromUrl(m_url)))
            return group->uri();
    }
    return m_url;
}

std::shared_ptr<AssetRequest> ZelAssetRequest::derive(const QString &urlText, const QString &commit) const
{
    // An empty argument keeps the current URL or commit.
    const QString text = chopTrailing(urlText.isEmpty() ? m_url.toString() : urlText, QLatin1Char('/'));
    const QString newCommit = commit.isEmpty() ? m_commit : commit;
    QString path = m_locationPath;
    // Only shared paths carry the commit here: "libs/abc/1.0" derived with "2.0" becomes
    // "libs/abc/2.0". Global paths keep their old ending.
    if (m_locationKind == Shared && path.endsWith(m_commit)) {
        path.chop(m_commit.size());
        path += newCommit;
    }
    return std::make_shared<ZelAssetRequest>(QUrl(text, QUrl::TolerantMode), newCommit, m_name, m_locationKind, path,
                                             m_direct);
}

QString ZelAssetRequest::toZelLine(const std::shared_ptr<ManifestDb> &db) const
{
    QUrl url = m_url;
    // "techpack" and "file" URLs that the database knows are written as "zel:" plus the group id.
    if (db && (url.scheme() == QLatin1String("techpack") || url.scheme() == QLatin1String("file"))) {
        if (const std::shared_ptr<ManifestGroup> group = db->findGroupByUrl(url))
            url = QUrl(QStringLiteral("zel:") + group->id());
    }
    QString token;
    switch (m_locationKind) {
    case Local:
        token = localToken();
        break;
    case Shared:
        token = assetRepoToken();
        break;
    case Global:
        token = globalToken();
        break;
    case Absolute:
        token = absoluteToken();
        break;
    default:
        break;
    }
    // A project request has no token, so its location is written as "/" plus the path. Example:
    // local "abc" at "1.0" with URL "zel:abc" gives "zel:abc#1.0#$$LOCAL$$/abc".
    return url.toString(QUrl::RemoveFragment) + hash() + m_commit + hash() + token + slash() + m_locationPath;
}

void ZelAssetRequest::writeZelFile(const std::shared_ptr<ManifestDb> &db, const QDir &directory, bool zelx,
                                   QueryAPIErrorList &errors, const QString &ownerFolder) const
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(directory.absolutePath())) {
        addError(errors, tr("cannot create libs folder '%1'").arg(directory.absolutePath()));
        return;
    }
    // A link at the file, or a folder that leads out of the owner, is refused like a full disk.
    const QString path = directory.filePath(m_repoName + fileExtension(zelx));
    // The owner folder, or the target folder itself when none is given, is the bound passed to
    // writeAndCommit; the line ends with a newline.
    if (!writeAndCommit(ownerFolder.isEmpty() ? directory.absolutePath() : ownerFolder, path,
                        (toZelLine(db) + QLatin1Char('\n')).toUtf8()))
        addError(errors, tr("cannot write zel file '%1'").arg(path));
}

void ZelAssetRequest::removeZelFile(const QDir &directory, bool zelx, QueryAPIErrorList &errors) const
{
    // The file is named from the repository name and extension, as in writeZelFile; a file that
    // does not exist is reported as an error too.
    const QString path = directory.absoluteFilePath(m_repoName + fileExtension(zelx));
    if (!QFile::remove(path))
        addError(errors, tr("cannot delete file '%1'").arg(path));
}

namespace {

QStringList zelxPaths(const QDir &directory)
{
    QStringList paths;
    // The search goes through all subfolders and includes hidden files.
    QDirIterator it(directory.absolutePath(), {QStringLiteral("*.zelx")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    return paths;
}

template<typename Request>
bool readZelxFilesInto(const QStringList &paths, QList<std::shared_ptr<Request>> &requests, QueryAPIErrorList &errors)
{
    // The output is cleared first, so after a failure it stays empty.
    requests.clear();
    QMap<QString, std::shared_ptr<ZelAssetRequest>> byName;
    bool failed = false;
    for (const QString &path : paths) {
        // Each file counts as downloaded content, so absolute locations are refused, and every
        // request is marked not direct.
        const std::shared_ptr<ZelAssetRequest> request = ZelAssetRequest::fromZelFile(path, false, errors, true);
        if (!request) {
            failed = true;
            continue;
        }
        // Keyed by display name: a later file with the same name replaces the earlier one, and the
        // list comes out in QMap key order.
        byName.insert(request->name(), request);
    }
    // The loop tries every file before failing, so all errors are reported, but one bad file fails
    // the whole set.
    if (failed)
        return false;
    for (const std::shared_ptr<ZelAssetRequest> &request : std::as_const(byName))
        requests.append(request);
    return true;
}

} // namespace

bool readZelxFiles(const QDir &directory, QList<std::shared_ptr<ZelAssetRequest>> &requests,
                   QueryAPIErrorList &errors)
{
    return readZelxFilesInto(zelxPaths(directory), requests, errors);
}

bool readZelxFiles(const QDir &directory, QList<std::shared_ptr<const ZelAssetRequest>> &requests,
                   QueryAPIErrorList &errors)
{
    return readZelxFilesInto(zelxPaths(directory), requests, errors);
}

bool readZelxFiles(const QStringList &paths, QList<std::shared_ptr<const ZelAssetRequest>> &requests,
                   QueryAPIErrorList &errors)
{
    return readZelxFilesInto(paths, requests, errors);
}

std::shared_ptr<ManifestGroup> resolveZelSchemeUrl(const AssetRequest &request, const std::shared_ptr<ManifestDb> &db)
{
    if (!db)
        return nullptr;
    // A "zel:" URL names the group by id; any other request is looked up by its asset name.
    if (isZelUrl(request.url()))
        return db->findGroup(repoNameFromUrl(request.url()));
    return db->findGroupByRepoName(request.assetName());
}

QList<std::shared_ptr<AssetRequest>> expandAssetDependencies(const AssetRequest &request,
                                                             const std::shared_ptr<ManifestDb> &db,
                                                             QueryAPIErrorList &errors)
{
    QList<std::shared_ptr<AssetRequest>> result;
    const std::shared_ptr<ManifestGroup> group = resolveZelSchemeUrl(request, db);
    const std::shared_ptr<ManifestItem> item = group ? group->findItem(request.commit()) : nullptr;
    // A request without a manifest item gives an empty list and no error.
    if (!item)
        return result;
    // Device database libraries become global, items whose default location is shared become
    // shared, and all others local. A found dependency that fails containment and a missing one
    // get different errors, and the loop goes on after either.
    for (const ItemKey &dependency : db->dependenciesOf(ItemKey(item->id(), item->commit()))) {
        const std::shared_ptr<ManifestGroup> found = db->findGroup(dependency.id);
        const std::shared_ptr<ManifestItem> target = found ? found->findItem(dependency.version) : nullptr;
        std::shared_ptr<ZelAssetRequest> made;
        if (target) {
            int kind = ZelAssetRequest::Local;
            const auto *library = dynamic_cast<const LibItem *>(target.get());
            if (library && library->libraryType() == DeviceDbLibrary)
                kind = ZelAssetRequest::Global;
            else if (target->defaultLocation() == SharedLocation)
                kind = ZelAssetRequest::Shared;
            made = ZelAssetRequest::fromManifestItem(target, kind, false);
        }
        if (made) {
            result.append(made);
        } else if (target) {
            addError(errors, QCoreApplication::translate("AssetRequest",
                                                         "Dependency '%1 (%2)' required by '%3 (%4)' names a location "
                                                         "outside its folder.")
                                 .arg(dependency.id, dependency.version, item->id(), item->commit()));
        } else {
            addError(errors, QCoreApplication::translate("AssetRequest",
                                                         "Cannot find dependency '%1 (%2)' required by '%3 (%4)'.")
                                 .arg(dependency.id, dependency.version, item->id(), item->commit()));
        }
    }
    return result;
}

} // namespace tessaly::zel::zelqueryapi
