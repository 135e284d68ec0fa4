// The local content storage's manifest database, its manifest set and its watchlist.
#include "query/core/content/localcontentstorage.h"

#include "query/core/content/localcontentwatchlist.h"
#include "query/core/filehelpers.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/manifestdb/versionkey.h"
#include "query/core/manifests/manifestwriter.h"
#include "query/core/pathhelpers.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

/// The distinct version keys of the group in key order; none for no group.
QList<VersionKey> sortedKeys(const std::shared_ptr<ManifestGroup> &group)
{
    // Every item contributes its key, so two items at one version give two equal entries until the
    // erase below removes the second.
    QList<VersionKey> keys;
    if (!group)
        return keys;
    for (const std::shared_ptr<ManifestItem> &item : group->items())
        keys.append(item->versionKey());
    // The ascending order matters twice: std::unique only merges neighbours, and missingVersions
    // runs lower_bound with this same comparison. Example: keys B, A, B sort to A, B, B, and
    // unique leaves A, B.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const VersionKey &a, const VersionKey &b) { return a.compare(b) < 0; });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const VersionKey &a, const VersionKey &b) { return a.compare(b) == 0; }),
               keys.end());
    return keys;
}

} // namespace

std::shared_ptr<ManifestDb> LocalContentStorage::manifestDb()
{
    // The check only logs a warning. Before a successful load, and while a loader runs, the
    // pointer returned is null, since load resets it before starting.
    checkLoaded();
    return manifestDbPtr;
}

bool LocalContentStorage::writeManifests()
{
    if (!checkLoaded())
        return false;
    // The manifest set lives in "manifests-v2.X" under the storage folder and is created on the
    // first write.
    const QDir manifests(directory.absoluteFilePath(QStringLiteral("manifests-v2.X")));
    if (!manifests.exists())
        manifests.mkpath(QStringLiteral("."));
    QueryAPIErrorList written;
    // Errors go to a local list first, so the result reflects this write only, although the
    // storage's shared list may already hold older errors.
    ManifestWriter(3).writeManifests(manifestDbPtr, capabilityDefinitions, manifests, written);
    errors.addAll(written);
    return written.errorCount() == 0;
}

// For each group of other, collects the names of its versions that the local database lacks;
// groups with nothing missing get no entry.
std::map<QString, QStringList> LocalContentStorage::missingVersions(std::shared_ptr<ManifestDb> other)
{
    std::map<QString, QStringList> missing;
    if (!checkLoaded() || !other)
        return missing;
    for (const std::shared_ptr<ManifestGroup> &group : other->allGroups()) {
        // A group not held locally gives null, sortedKeys then returns an empty list, and every
        // version of that group counts as missing.
        const QList<VersionKey> local = sortedKeys(manifestDbPtr->groupById(group->id()));
        QStringList names;
        for (const VersionKey &key : sortedKeys(group)) {
            const auto held = std::lower_bound(local.begin(), local.end(), key, [](const VersionKey &a,
                                                                                    const VersionKey &b) {
                return a.compare(b) < 0;
            });
            // lower_bound points at the first local key not less than key; only an equal key there
            // means the version is held. Example: local A, C and key B give C, which differs, so B
            // is missing.
            if (held == local.end() || held->compare(key) != 0)
                names.append(key.name());
        }
        if (!names.isEmpty())
            missing[group->id()] = names;
    }
    return missing;
}

bool LocalContentStorage::addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source)
{
    if (!checkLoaded() || !group)
        return false;
    const QueryAPIErrorList merged = manifestDbPtr->mergeGroup(group, 1);
    // Merge errors are copied to the storage's list and end the call before any dependency
    // changes.
    if (merged.errorCount() > 0) {
        errors.addAll(merged);
        return false;
    }
    for (const std::shared_ptr<ManifestItem> &item : group->items()) {
        const ItemKey key(group->id(), item->commit());
        // Old dependencies are dropped first, so each item ends with exactly the source's
        // dependencies, or none when there is no source.
        manifestDbPtr->removeDependencies(key);
        if (!source)
            continue;
        for (const ItemKey &dependee : source->dependenciesOf(key))
            manifestDbPtr->addDependency(key, dependee);
    }
    return true;
}

void LocalContentStorage::addCapabilityDefinitions(const QList<CapabilityDefinition> &definitions)
{
    capabilityDefinitions.append(definitions);
}

bool LocalContentStorage::removeGroup(const QString &groupId)
{
    if (!checkLoaded())
        return false;
    const std::shared_ptr<ManifestGroup> group = manifestDbPtr->groupById(groupId);
    if (!group)
        return false;
    // Removal goes by the repo name taken from the group's URI, so every group the database
    // matches by that name goes, not only groupId; dependencies are cleared only for this group's
    // items.
    manifestDbPtr->removeGroupsByRepoName(repoNameFromUrl(group->uri()));
    for (const std::shared_ptr<ManifestItem> &item : group->items())
        manifestDbPtr->removeDependencies(ItemKey(groupId, item->commit()));
    return true;
}

QString LocalContentStorage::watchlistPath() const
{
    return directory.absoluteFilePath(QStringLiteral("watchlist.json"));
}

QStringList LocalContentStorage::readWatchlist()
{
    const QFileInfo info(watchlistPath());
    if (!info.exists()) {
        watchlistCache.clear();
        watchlistTime = QDateTime();
        return watchlistCache;
    }
    // The cache is reused while the file is not newer than the last read; an equal timestamp
    // counts as unchanged.
    if (watchlistTime.isValid() && info.lastModified() <= watchlistTime)
        return watchlistCache;
    // The storage folder is the user's: a regular file within the bound only.
    velden::config_toolkit::KvInputFile file(info.absoluteFilePath(), velden::config_toolkit::kvinputbound::kProperties);
    const velden::config_toolkit::KvResultOrError<QByteArray> bytes = file.readAll();
    // On a failed read the old cache is returned and watchlistTime stays as it was, so the next
    // call tries again.
    if (!bytes) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, QStringLiteral("%1: %2").arg(file.path(), file.reason())));
        return watchlistCache;
    }
    // The time is recorded before parsing, so a file that fails to parse is not read again until
    // it changes.
    watchlistTime = info.lastModified();
    watchlistCache = parseWatchlist(bytes.value(), file.path(), errors);
    return watchlistCache;
}

bool LocalContentStorage::writeWatchlist(const QStringList &entries)
{
    const QString path = watchlistPath();
    if (!directory.exists())
        QDir().mkpath(directory.absolutePath());
    QJsonDocument document;
    // The other members of the list are kept: read as the list itself is.
    velden::config_toolkit::KvInputFile existing(path, velden::config_toolkit::kvinputbound::kProperties);
    const velden::config_toolkit::KvResultOrError<QByteArray> existingBytes = existing.readAll();
    // A missing or unreadable file leaves the document empty, and a file that fails to parse only
    // adds a warning; in both cases the object written holds just "watchlist".
    if (existingBytes) {
        QJsonParseError parseError;
        const QJsonDocument parsed = QJsonDocument::fromJson(existingBytes.value(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            errors.add(QueryAPIError(shared_toolkit::WARNING,
                                     QStringLiteral("%1: %2").arg(existing.path(), parseError.errorString())));
        else
            document = parsed;
    }
    QJsonObject object = document.object();
    // insert replaces any earlier "watchlist" member, while the other top-level members stay as
    // read.
    object.insert(QStringLiteral("watchlist"), QJsonArray::fromStringList(entries));
    document.setObject(object);

    // The storage folder owns the list; the message names the file.
    QString error;
    // On failure the cache and its time keep their old values.
    if (!writeAndCommit(directory.absolutePath(), path, document.toJson(QJsonDocument::Indented), &error)) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, error));
        return false;
    }
    // Cache and time follow the written file, so the next readWatchlist returns the entries
    // without reparsing.
    watchlistCache = entries;
    watchlistTime = QFileInfo(path).lastModified();
    return true;
}

} // namespace tessaly::zel::zelqueryapi
