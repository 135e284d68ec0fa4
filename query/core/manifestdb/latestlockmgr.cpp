/*
 * Keeps latest-locks: for each asset name the commit a "latest" request was pinned to, plus an
 * optional SDK identity, loaded from assetlocks.json or an older line-based file in a directory
 * and written back by save(). create() reads the existing history at once; createInMemory() has no
 * directory, so nothing is read or saved. lockToLatest() goes through lockRequest(), which asks
 * lockedCommitFor() for a commit and rebuilds the request from the matching manifest item.
 * lockedCommitFor() reuses a held lock or resolves the newest release through the ManifestDb,
 * recording locks for indirect requests. m_locks holds current locks and m_savedLocks those read
 * from disk; save() chooses between them per name.
 */
#include "query/core/manifestdb/latestlockmgr.h"

#include "query/api/assetrequest.h"
#include "query/api/manifestdb.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/filehelpers.h"
#include "query/core/jsonhelpers.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/manifestdb/versionkey.h"
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace tessaly::zel::zelqueryapi {

namespace {

const QString kLockFileName = QStringLiteral("assetlocks.json");
const QString kLegacyFileName = QStringLiteral("locking_commit.log");
const QString kAssetName = QStringLiteral("asset-name");
const QString kLockedCommit = QStringLiteral("locked-commit");
const QString kSdkId = QStringLiteral("sdk-id");
const QString kSdkVersion = QStringLiteral("sdk-version");
const QString kSdkOrigin = QStringLiteral("sdk-origin");
// Written as asset name and commit of the SDK entry; on reading, that entry carries the SDK keys,
// so it is taken as the identity and never stored as a lock.
const QString kNotUsed = QStringLiteral("***NOT USED***");

QString tr(const char *text)
{
    return QCoreApplication::translate("tessaly::zel::zelqueryapi::LatestLockMgr", text);
}

/// Major and minor, then patch and build where present.
QString sdkVersionText(const Version &version)
{
    // Minor is clamped at 0, and build is appended only after a patch. Example: major 2, minor -1,
    // patch -1 gives "2.0"; 2, 1, 3, -1 gives "2.1.3".
    QString text = QStringLiteral("%1.%2").arg(version.major()).arg(std::max<qint64>(version.minor(), 0));
    if (version.patch() >= 0) {
        text += QStringLiteral(".%1").arg(version.patch());
        if (version.build() >= 0)
            text += QStringLiteral(".%1").arg(version.build());
    }
    return text;
}

/// A fixed release, or with an SDK selected a branch or tag name: what may be locked.
bool lockable(const VersionKey &key, bool sdkSelected)
{
    return key.isRelease() || (sdkSelected && key.isNamed());
}

} // namespace

// With a null list, messages go into the manager's own list, so addMessage never needs a null
// check.
LatestLockMgr::LatestLockMgr(bool hasDirectory, const QDir &directory, std::shared_ptr<ManifestDb> manifestDb,
                             QueryAPIErrorList *errors)
    : m_hasDirectory(hasDirectory),
      m_directory(directory),
      m_manifestDb(std::move(manifestDb)),
      m_errors(errors ? errors : &m_droppedMessages)
{
}

LatestLockMgr::~LatestLockMgr() = default;

std::shared_ptr<LatestLockMgr> LatestLockMgr::create(const QDir &directory, std::shared_ptr<ManifestDb> manifestDb,
                                                     QueryAPIErrorList *errors)
{
    // The history is read at once; migrateLegacyFile's result is not checked, and its failures
    // reach callers only as messages.
    std::shared_ptr<LatestLockMgr> manager(new LatestLockMgr(true, directory, std::move(manifestDb), errors));
    manager->migrateLegacyFile();
    return manager;
}

std::shared_ptr<LatestLockMgr> LatestLockMgr::createInMemory(std::shared_ptr<ManifestDb> manifestDb,
                                                             QueryAPIErrorList *errors)
{
    // With no directory, both paths are empty, nothing is read, and save() returns false.
    return std::shared_ptr<LatestLockMgr>(new LatestLockMgr(false, QDir(), std::move(manifestDb), errors));
}

QString LatestLockMgr::lockFilePath() const
{
    return m_hasDirectory ? m_directory.absoluteFilePath(kLockFileName) : QString();
}

QString LatestLockMgr::legacyFilePath() const
{
    return m_hasDirectory ? m_directory.absoluteFilePath(kLegacyFileName) : QString();
}

void LatestLockMgr::addMessage(int severity, const QString &text)
{
    m_errors->add(QueryAPIError(severity, text));
}

// When both files exist, the new one is read first and the names it holds are passed to the legacy
// reader, which skips them, so the new file wins. Nothing is written or removed here; save() does
// that.
bool LatestLockMgr::migrateLegacyFile()
{
    if (!m_hasDirectory)
        return false;
    const QString lockFile = lockFilePath();
    const QString legacyFile = legacyFilePath();
    const bool hasLockFile = QFile::exists(lockFile);
    const bool hasLegacyFile = QFile::exists(legacyFile);
    QSet<QString> names;
    if (hasLockFile && hasLegacyFile) {
        // Both are kept until a save has written their merged locks.
        addMessage(3, tr("Both new and deprecated latest-locking history files exist (new: [%1], old: [%2]) - "
                         "unexpected.")
                          .arg(lockFile, legacyFile));
        // Both reads run before the results are combined, so a failing new file does not stop the
        // legacy one from loading.
        const bool lockFileRead = readLockFile(lockFile, names);
        const bool legacyFileRead = readLegacyFile(legacyFile, names);
        return lockFileRead && legacyFileRead;
    }
    if (hasLockFile)
        return readLockFile(lockFile, names);
    if (hasLegacyFile)
        return readLegacyFile(legacyFile, names);
    return true;
}

bool LatestLockMgr::storeReadLock(const QString &path, const QString &name, const QString &commit)
{
    try {
        // Built only as a check: a commit that VersionKey rejects by throwing is reported and not
        // stored.
        static_cast<void>(VersionKey(commit));
    } catch (const std::exception &error) {
        addMessage(4, tr("error parsing file '%1' - the locked commit '%2' of '%3' is not a valid version: %4")
                          .arg(path, commit, name, QString::fromUtf8(error.what())));
        return false;
    }
    // m_savedLocks keeps the value from disk, which save() writes for names not requested in that
    // run.
    m_locks.insert(name, commit);
    m_savedLocks.insert(name, commit);
    return true;
}

bool LatestLockMgr::readHistoryFile(const QString &path, QByteArray &bytes)
{
    // The history lies in the project or BSP folder: a regular file within the bound only.
    velden::config_toolkit::KvInputFile file(path, velden::config_toolkit::kvinputbound::kProperties);
    // Text mode turns CRLF line endings into '\n', which the legacy line reader relies on.
    if (file.isOpen())
        file.device().setTextModeEnabled(true);
    velden::config_toolkit::KvResultOrError<QByteArray> read = file.readAll();
    if (!read) {
        addMessage(4, tr("The latest-locking history file exists (%1) but we're unable to open it.").arg(path));
        return false;
    }
    bytes = std::move(read.value());
    return true;
}

bool LatestLockMgr::readLockFile(const QString &path, QSet<QString> &names)
{
    // Reset first, so a failed read or a file without an SDK entry leaves no identity from an
    // earlier read.
    m_sdkIdentity.reset();
    QByteArray bytes;
    if (!readHistoryFile(path, bytes))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // A document that fails to parse, and also an empty array or object, is rejected here.
    if (document.isNull() || document.isEmpty()) {
        addMessage(4, tr("error parsing file '%1' - %2").arg(path, parseError.errorString()));
        return false;
    }
    if (!document.isArray()) {
        addMessage(4, tr("error parsing file '%1' - file does not contain a JSON array").arg(path));
        return false;
    }

    bool identityAccepted = false;
    bool severalIdentities = false;
    for (const QJsonValue &element : document.array()) {
        const QJsonObject entry = element.toObject();
        QString name;
        QString commit;
        const bool hasName = requireJsonStringProperty(path, entry, kAssetName, name, true,
                                                       *m_errors, nullptr, QString());
        const bool hasCommit = requireJsonStringProperty(path, entry, kLockedCommit, commit, true,
                                                         *m_errors, nullptr, QString());
        // SDK messages go into a separate list, so plain lock entries without SDK keys cause no
        // messages; they are passed on only for an entry with some but not all SDK keys.
        QueryAPIErrorList sdkMessages;
        QString sdkId;
        QString sdkVersion;
        QString sdkOrigin;
        const bool hasId = requireJsonStringProperty(path, entry, kSdkId, sdkId, true, sdkMessages, nullptr, {});
        const bool hasVersion =
            requireJsonStringProperty(path, entry, kSdkVersion, sdkVersion, true, sdkMessages, nullptr, {});
        const bool hasOrigin =
            requireJsonStringProperty(path, entry, kSdkOrigin, sdkOrigin, true, sdkMessages, nullptr, {});

        bool valid = false;
        // Entry kinds: missing name or commit is invalid; no SDK keys stores a lock; SDK keys
        // after an accepted identity mark several; partial SDK keys are reported; complete ones
        // are parsed as the identity.
        if (!hasName || !hasCommit) {
        } else if (!hasId && !hasVersion && !hasOrigin) {
            valid = storeReadLock(path, name, commit);
            if (valid)
                names.insert(name);
        } else if (identityAccepted) {
            // The repeat is reported once, and since valid stays false, each extra SDK entry is
            // also reported as an invalid entry; all identities are dropped after the loop.
            if (!severalIdentities)
                addMessage(3, tr("Multiple locked SDK entries found, discarding all of them"));
            severalIdentities = true;
        } else if (!hasId || !hasVersion || !hasOrigin) {
            m_errors->addAll(sdkMessages);
        } else {
            // Parse errors go to the error list; an invalid version leaves the entry invalid and
            // no identity set.
            const Version version = Version::parse(sdkVersion, *m_errors,
                                                   tr("Error parsing version string '%1': %2"), {}, 3);
            if (version.isValid()) {
                m_sdkIdentity = SdkIdentity(sdkId, version, ManifestOrigin(QString(), sdkOriginKind(sdkOrigin)));
                identityAccepted = true;
                valid = true;
            }
        }
        if (!valid)
            addMessage(3, tr("Invalid data entry in JSON file '%1', skipping the entry").arg(path));
    }
    if (severalIdentities)
        m_sdkIdentity.reset();
    // Skipped entries do not fail the read; only an unreadable file or a document that is not a
    // usable array does.
    return true;
}

bool LatestLockMgr::readLegacyFile(const QString &path, const QSet<QString> &keep)
{
    QByteArray bytes;
    if (!readHistoryFile(path, bytes))
        return false;
    QTextStream stream(bytes);
    QString line;
    while (stream.readLineInto(&line)) {
        // Each line must be exactly "name commit" separated by one space; blank lines or lines
        // with extra spaces are ignored. A rejected commit does not stop the loop.
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 2 && !keep.contains(parts[0]))
            storeReadLock(path, parts[0], parts[1]);
    }
    return true;
}

std::shared_ptr<AssetRequest> LatestLockMgr::lockToLatest(const std::shared_ptr<AssetRequest> &request, bool record)
{
    // A null request is passed back unchanged.
    if (!request)
        return request;
    try {
        return lockRequest(request, record);
    } catch (const std::exception &error) {
        addMessage(4, tr("Unable to latest-lock %1 at '%2': %3")
                          .arg(request->assetName(), request->commit(), QString::fromUtf8(error.what())));
    }
    return request;
}

std::shared_ptr<AssetRequest> LatestLockMgr::lockRequest(const std::shared_ptr<AssetRequest> &request, bool record)
{
    const QString locked = lockedCommitFor(*request, record);
    // Nothing to lock: the same request object is returned.
    if (locked == request->commit())
        return request;
    const QString name = request->assetName();
    const std::shared_ptr<ManifestGroup> group = m_manifestDb ? m_manifestDb->findGroupByRepoName(name) : nullptr;
    if (!group)
        return request;
    // The request is rebuilt from the manifest item, keeping location kind and directness; when
    // none is built, it is derived with only the commit changed.
    if (const std::shared_ptr<ManifestItem> item = group->findItem(locked)) {
        if (std::shared_ptr<AssetRequest> made = makeAssetRequest(item, request->locationKind(), request->isDirect()))
            return made;
        return request->derive(QString(), locked);
    }
    // With an SDK selected, the locked commit is used even though the database has no item for it.
    if (m_manifestDb->hasSdk())
        return request->derive(QString(), locked);

    // The held lock names a commit the database lacks: the newest resolution is reported and, when
    // recording, replaces the lock, while the request itself is returned unchanged. %1 is the
    // locked commit, %2 the newest, %3 the name and %4 the history file's name.
    const QString newest = resolveLatest(*request);
    // Names the new file when it exists, else the legacy one.
    const QString historyFile = QFile::exists(lockFilePath()) ? kLockFileName : kLegacyFileName;
    addMessage(3, tr("Trying to latest-lock %3 to %1 but this version doesn't exist in the database. This problem "
                     "can occur if the %4 is out of date. Locking %3 to %2.")
                      .arg(locked, newest, name, historyFile));
    if (record)
        m_locks.insert(name, newest);
    return request;
}

QString LatestLockMgr::lockedCommitFor(const AssetRequest &request, bool record)
{
    const QString commit = request.commit();
    const QString name = request.assetName();
    const VersionKey key(commit);
    const std::shared_ptr<ManifestGroup> group = m_manifestDb ? m_manifestDb->findGroupByRepoName(name) : nullptr;
    const bool sdkSelected = m_manifestDb && m_manifestDb->hasSdk();
    // Unknown names keep their commit; the missing group is reported only with an SDK selected.
    if (!group) {
        if (sdkSelected) {
            addMessage(4, tr("%1 dependency with reponame \"%2\" cannot be found in the manifest database after "
                             "applying the SDK filter")
                              .arg(request.isDirect() ? tr("Direct") : tr("Indirect"), name));
        }
        return commit;
    }
    // Only indirect requests record locks. A non-latest commit is recorded as it stands when it is
    // lockable.
    const bool recordIndirect = record && !request.isDirect();
    if (recordIndirect && lockable(key, sdkSelected))
        m_locks.insert(name, commit);
    if (!key.isLatest())
        return commit;

    const auto held = m_locks.constFind(name);
    // A held lock is reused only when its major equals the request's; a lock of major 2 serves
    // "latest" of major 2, but major 3 resolves anew.
    if (held != m_locks.cend() && VersionKey(held.value()).version().major() == key.version().major())
        return held.value();

    const QString result = resolveLatest(request);
    // The resolution is recorded only when it is itself lockable; otherwise it is returned without
    // being held.
    if (recordIndirect && lockable(VersionKey(result), sdkSelected))
        m_locks.insert(name, result);
    return result;
}

QString LatestLockMgr::resolveLatest(const AssetRequest &request)
{
    const QString commit = request.commit();
    const VersionKey key(commit);
    if (!key.isLatest() || !m_manifestDb)
        return commit;
    const std::shared_ptr<ManifestGroup> group = m_manifestDb->findGroupByRepoName(request.assetName());
    if (!group)
        return commit;
    std::shared_ptr<ManifestItem> item;
    // With an SDK, the first of the group's sorted items is taken; otherwise the latest release of
    // the requested major, and only when that major fits in int, else the commit stays as it is.
    if (m_manifestDb->hasSdk()) {
        const QList<std::shared_ptr<ManifestItem>> sorted = group->sortedItems();
        if (!sorted.isEmpty())
            item = sorted.first();
    } else if (key.version().major() <= std::numeric_limits<int>::max()) {
        item = group->latestReleaseOfMajor(int(key.version().major()));
    }
    return item ? item->commit() : commit;
}

void LatestLockMgr::forgetLock(const QString &assetName)
{
    // save() iterates m_locks only, so a forgotten name is left out of the next saved file, even
    // one read from disk.
    m_locks.remove(assetName);
}

void LatestLockMgr::setSdkIdentity(const std::optional<SdkIdentity> &identity)
{
    // Passing nullopt clears the identity; either way it takes effect at the next save.
    m_sdkIdentity = identity;
}

bool LatestLockMgr::save(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    if (!m_hasDirectory)
        return false;
    QSet<QString> requested;
    for (const auto &request : requests) {
        if (request)
            requested.insert(request->assetName());
    }
    QJsonArray entries;
    for (auto lock = m_locks.cbegin(); lock != m_locks.cend(); ++lock) {
        // Requested names write their current lock; others write the value read from disk, and a
        // name with neither is skipped. Example: disk A→x, B→z; this run requests A and locks A→y,
        // and also locks C without requesting it: A→y and B→z are written, C is not.
        const QString commit = requested.contains(lock.key()) ? lock.value() : m_savedLocks.value(lock.key());
        if (!commit.isEmpty())
            entries.append(QJsonObject{{kAssetName, lock.key()}, {kLockedCommit, commit}});
    }
    // The SDK identity goes last, in the same entry layout as a lock.
    if (m_sdkIdentity) {
        entries.append(QJsonObject{{kAssetName, kNotUsed},
                                   {kLockedCommit, kNotUsed},
                                   {kSdkId, m_sdkIdentity->id()},
                                   {kSdkVersion, sdkVersionText(m_sdkIdentity->version())},
                                   {kSdkOrigin, m_sdkIdentity->originName()}});
    }

    const QString path = lockFilePath();
    // What would stop a save file from opening is told as such; the writer checks the rest.
    const auto writable = [](const QString &file) {
        // AT_EACCESS tests with the effective user and group IDs.
        return ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), W_OK, AT_EACCESS) == 0;
    };
    const QFileInfo target(path);
    // Creating the file needs a writable folder; replacing it also needs the existing file
    // writable.
    if (path.isEmpty() || !writable(target.absolutePath()) || (target.exists() && !writable(path))) {
        addMessage(4, tr("Unable to open the latest-locking history file (%1).").arg(path));
        return false;
    }
    // The folder the history belongs to (the project's or the BSP's) owns it.
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Indented);
    QString error;
    // The file is written through writeAndCommit with the history's folder as first argument; its
    // error text is passed into the message.
    if (!writeAndCommit(m_directory.absolutePath(), path, bytes, &error)) {
        addMessage(4, tr("Unable to write the latest-locking history file (%1): %2").arg(path, error));
        return false;
    }

    const QString legacyFile = legacyFilePath();
    // The legacy file is removed only after a successful write, so locks merged from both files
    // are already on disk. A failed removal is reported, and the save still counts as done.
    if (QFile::exists(legacyFile)) {
        QFile legacy(legacyFile);
        if (legacy.remove()) {
            addMessage(2, tr("Migrated from the legacy latest-locking history file (%1) to the new one (%2)")
                              .arg(legacyFile, path));
        } else {
            addMessage(3, tr("The legacy latest-locking history file (%1) could not be removed: %2")
                              .arg(legacyFile, legacy.errorString()));
        }
    }
    return true;
}

} // namespace tessaly::zel::zelqueryapi
