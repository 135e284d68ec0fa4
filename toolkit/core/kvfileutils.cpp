/*
 * File helpers for designs and libraries. They take a lock file beside a design, write files only
 * when their bytes change, and pick the newest versioned folder or file a version limit admits.
 * Versioned names look like "<name><separator><version>". Candidates are matched with
 * versionedNameRegex, their versions are read with parseVersion, and selectSupported chooses among
 * them: first under the limit, then, where allowed, under a default KvVersion. An optional listing
 * cache lets repeated folder searches reuse one sorted directory listing per folder.
 */
#include "toolkit/core/kvfileutils.h"

#include "toolkit/core/kvcheckedwriter.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/logcategories.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QStringConverter>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <vector>

namespace velden::config_toolkit {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvFileUtils", text);
}

template <typename T>
using Candidates = std::vector<std::pair<T, KvVersion>>;

// The newest candidate that the limit admits; of equal versions the first one met.
template <typename T>
const std::pair<T, KvVersion> *selectSupported(const Candidates<T> &candidates, const KvVersion &limit)
{
    const std::pair<T, KvVersion> *choice = nullptr;
    for (const auto &candidate : candidates) {
        // Each candidate is compared, in the form withPrecisionOf gives it for the limit, against
        // the limit; candidates it does not admit are skipped.
        if (!(KvVersion::withPrecisionOf(candidate.second, limit) <= limit))
            continue;
        // Strict less-than keeps the earlier of equal versions, so candidate order breaks ties.
        if (!choice || choice->second < candidate.second)
            choice = &candidate;
    }
    return choice;
}

// The version after the last separator of a name (the whole name when it holds none).
KvResultOrError<KvVersion> versionAfterSeparator(const QString &name, QChar separator)
{
    // Example: "lib_2.1" with '_' parses "2.1". A name without the separator is parsed whole, and
    // callers decide what a failure there means.
    const qsizetype pos = name.lastIndexOf(separator);
    return parseVersion(pos < 0 ? name : name.mid(pos + 1));
}

const KvVersion &unversioned()
{
    static const KvVersion value(0, 0, -1, -1);
    return value;
}

} // namespace

QString lockFilePath(const QString &designPath)
{
    return designPath + QStringLiteral(".lock");
}

KvResultOrError<std::unique_ptr<QLockFile>> acquireLockFile(const QString &lockPath)
{
    auto lock = std::make_unique<QLockFile>(lockPath);
    // The folder is checked before any lock attempt, so a missing folder is reported as such and
    // not as a lock held elsewhere.
    if (!QFileInfo(lockPath).absoluteDir().exists())
        return makeErrorInfo(tr("Failed to create lock file; path does not exist: %1").arg(lockPath));
    // A stale time of 0 means an existing lock file is never taken over as stale; it blocks until
    // it is removed.
    lock->setStaleLockTime(0);
    // Paths starting with ':' are Qt resource paths; the lock object is returned for them without
    // trying to lock.
    const bool resource = lockPath.startsWith(QLatin1Char(':'));
    if (resource || lock->tryLock(500))
        return KvResultOrError<std::unique_ptr<QLockFile>>(std::move(lock));

    lock.reset();
    // An existing file means another holder; any other failure means the lock file could not be
    // created.
    if (QFileInfo::exists(lockPath)) {
        return makeErrorInfo(tr("A lock file exists on disk for this file indicating that the file is locked by "
                                "another application. The file can only be loaded into one application at a time.")
                             + QLatin1Char('\n') + tr("Lock file: %1").arg(lockPath));
    }
    return makeErrorInfo(tr("Failed to create lock file: %1").arg(lockPath));
}

KvResultOrError<bool> writeFileIfChanged(const QString &ownerFolder, const QString &path, const QByteArray &content)
{
    {
        // Read only when of the same size; a pipe or device there is never waited on.
        KvInputFile existing(path, content.size());
        // Sizes are compared first, so a file of a different length is rewritten without being
        // read.
        if (existing.isOpen() && existing.device().size() == content.size()) {
            const KvResultOrError<QByteArray> bytes = existing.readAll();
            // A failed read falls through to writing, as does any difference in content.
            if (bytes && bytes.value() == content)
                return false;
        }
    }
    // The inner scope has already ended the reader's lifetime before the write starts on the same
    // path.
    KvCheckedWriteOptions options;
    options.createParents = true;
    const KvErrorInfo written = writeCheckedFile(ownerFolder, path, content, options);
    if (written.isError())
        return written;
    // True only after a successful write; false means identical content was left untouched.
    return true;
}

KvResultOrError<bool> writeFileIfChanged(const QString &path, const QByteArray &content)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Creates the file's folder up front so it can serve as the owner folder for the checked
    // write.
    QDir().mkpath(folder);
    return writeFileIfChanged(folder, path, content);
}

KvResultOrError<bool> writeTextFileIfChanged(const QString &path, const QString &text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encodes in memory first, so the comparison is made on exactly the bytes that would be
    // written.
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    stream.setEncoding(QStringConverter::Utf8);
    stream << text;
    // Flushing before close moves text still held by the stream into the byte array.
    stream.flush();
    buffer.close();
    return writeFileIfChanged(path, bytes);
}

QString ioDeviceErrorText(const QFileDevice &device)
{
    const QString error = device.errorString();
    const QString fileName = device.fileName();
    // Example: error "No such file" for "/a/b" becomes "/a/b: No such file"; the containment check
    // is case-sensitive.
    if (!error.contains(fileName, Qt::CaseSensitive))
        return QStringLiteral("%1: %2").arg(fileName, error);
    return error;
}

bool hasFileExtension(const QString &fileName, const QString &extension, Qt::CaseSensitivity cs)
{
    // Both "xml" and ".xml" become ".xml", so "a.xml" matches but "axml" does not.
    const QString dotted = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    return fileName.endsWith(dotted, cs);
}

QRegularExpression versionedNameRegex(const QString &name, QChar separator, const QString &suffix)
{
    // All three at once, so a '%' in a name is never taken for a placeholder.
    return QRegularExpression(QStringLiteral("^%1%2\\d+(\\.\\d+){1,3}%3$")
                                  .arg(QRegularExpression::escape(name),
                                       QRegularExpression::escape(QString(separator)),
                                       QRegularExpression::escape(suffix)));
}

KvResultOrError<QDir> findSupportedVersionFolder(const QDir &folder, const QString &name, QChar separator,
                                                 const KvVersion &limit, bool fallBackToNewest,
                                                 KvFolderListingCache *cache)
{
    // The absolute path is the cache key, so different spellings of one folder share an entry.
    const QString key = folder.absolutePath();
    QStringList listing;
    if (cache && cache->has_value() && (*cache)->contains(key)) {
        listing = (*cache)->value(key);
    } else {
        // Sorted so lower_bound can find the contiguous run of entries that begin with the name.
        listing = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::sort(listing.begin(), listing.end());
        if (cache) {
            if (!cache->has_value())
                cache->emplace();
            (*cache)->insert(key, listing);
        }
    }

    const QRegularExpression pattern = versionedNameRegex(name, separator, QString());
    Candidates<QDir> candidates;
    // Example: name "lib" over "abc", "lib", "lib_1.2", "libx", "zz" visits "lib", "lib_1.2" and
    // "libx"; "libx" then fails the pattern.
    for (auto it = std::lower_bound(listing.cbegin(), listing.cend(), name);
         it != listing.cend() && it->startsWith(name, Qt::CaseSensitive); ++it) {
        const QString &entry = *it;
        const QDir path(folder.absoluteFilePath(entry));
        // A folder named exactly the name has its version read from the whole name and, when that
        // fails, counts as unversioned.
        if (entry == name) {
            const auto version = versionAfterSeparator(entry, separator);
            candidates.emplace_back(path, version.hasValue() ? version.value() : unversioned());
        } else if (pattern.match(entry).hasMatch()) {
            const auto version = versionAfterSeparator(entry, separator);
            if (!version.hasValue()) {
                // Only a number too large for an int gets here; such a folder is not usable.
                qCDebug(lcDevelopment) << version.error().message() << path.absolutePath();
                continue;
            }
            candidates.emplace_back(path, version.value());
        }
    }

    const auto notFound = [&] {
        return makeErrorInfo(tr("Did not find a supported version of '%1' under '%2'.").arg(name, key));
    };
    if (const auto *choice = selectSupported(candidates, limit))
        return choice->first;
    // Without fallback, nothing under the limit is an error even when other versions exist.
    if (!fallBackToNewest)
        return notFound();
    if (const auto *choice = selectSupported(candidates, KvVersion()))
        return choice->first;
    return notFound();
}

KvResultOrError<QFileInfo> scanVersionedFolders(const QDir &folder, const QString &fileName, QChar separator,
                                                const KvVersion &limit)
{
    // Suffix from the last dot, base up to the first: "props.json" gives "props" and ".json";
    // "a.b.xml" gives "a" and ".xml".
    const QString suffix = QLatin1Char('.') + fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
    const QString base = fileName.left(fileName.indexOf(QLatin1Char('.')));
    const QRegularExpression pattern = versionedNameRegex(base, separator, suffix);

    Candidates<QFileInfo> candidates;
    // The listing is unsorted, so among equal versions the directory order decides which file is
    // chosen.
    const QStringList entries = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &entry : entries) {
        const bool plain = entry == fileName;
        if (!plain && !pattern.match(entry).hasMatch())
            continue;
        const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
        // The extension is cut off before the version is read: "props_2.1.json" becomes
        // "props_2.1" and gives 2.1.
        const auto version = versionAfterSeparator(dot < 0 ? entry : entry.left(dot), separator);
        const QFileInfo info(folder.absoluteFilePath(entry));
        if (version.hasValue()) {
            candidates.emplace_back(info, version.value());
        } else if (plain) {
            candidates.emplace_back(info, unversioned());
        } else {
            // Only a number too large for an int gets here; such a file is not usable.
            qCDebug(lcDevelopment) << version.error().message() << info.absoluteFilePath();
        }
    }

    if (const auto *choice = selectSupported(candidates, limit))
        return choice->first;
    // Unlike findSupportedVersionFolder, this always falls back.
    if (const auto *choice = selectSupported(candidates, KvVersion()))
        return choice->first;
    return makeErrorInfo(
        tr("Did not find a supported version of '%1' under '%2'.").arg(fileName, folder.absolutePath()));
}

} // namespace velden::config_toolkit
