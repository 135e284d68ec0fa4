/*
 * Implements the settings store over a JSON file shared with other tools: rows are filled from the
 * "zel" object, unless an environment variable of the row overrides it. Reads are keyed to the
 * file's modification time in nanoseconds. refresh parses again only once that time passes
 * m_readTime; otherwise it says again what the last failed read reported. setValue takes the lock
 * file, refreshes, changes the row, and writeFile re-reads the file so other members survive
 * before writing it whole, with retries. A folder watcher emits settingsChanged for file times
 * more than 200 ms past the last one seen.
 */
#include "query/core/settings.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/filehelpers.h"
#include "query/core/logger.h"
#include "query/core/platformpaths.h"
#include "query/core/queryerrors.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLockFile>
#include <QThread>

#include <sys/stat.h>

namespace tessaly::zel::zelqueryapi {

namespace {

using shared_toolkit::DEBUG;
using shared_toolkit::ERROR;
using shared_toolkit::WARNING;
using velden::config_toolkit::KvInputFile;
using velden::config_toolkit::KvResultOrError;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

// A write that keeps failing waits 1 s after each of its 4 attempts, so setValue can block for
// about 4 s beyond the lock wait.
constexpr int kWriteAttempts = 4;
constexpr int kWritePauseMs = 1000;
// 200 ms in nanoseconds, the unit fileTime returns.
constexpr qint64 kSignalGapNs = 200 * 1000 * 1000;

// The order in which file values are read (id 11 never is) and applied after the mode.
constexpr int kReadOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 14, 16};
// Id 11 is applied but never read, so that row takes its value only from the environment or its
// current value, never from the file. Id 0 is read but not in this list.
constexpr int kApplyOrder[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 14, 16};

const QLatin1String kZel("zel");

QString settingsFilePath()
{
    // A non-empty TEST_SETTINGS_FILE replaces the whole path, not just the folder.
    const QString test = qEnvironmentVariable("TEST_SETTINGS_FILE");
    if (!test.isEmpty())
        return test;
    return userSuiteDirectory().filePath(QStringLiteral("settings.json"));
}

QString directoryOf(const QString &filePath)
{
    return QFileInfo(filePath).absolutePath();
}

// Creates the folder with its parents; a folder made here is private to the user.
bool makePrivateDirectory(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    // Missing parents are made by mkpath with default permissions; only the last folder gets
    // owner-only rights.
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    // The isDir check covers another process creating the folder between the first check and
    // mkdir.
    return QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
           || QFileInfo(path).isDir();
}

} // namespace

Settings::Settings(QueryAPIErrorList *errors, Logger *logger, QObject *parent, SettingsWatch watch)
    : ISettings(parent),
      m_filePath(settingsFilePath()),
      m_encodedPath(QFile::encodeName(m_filePath)),
      m_errors(errors),
      m_logger(logger)
{
    const QString directory = directoryOf(m_filePath);
    // Failing here only warns; the store still works in memory and may fail later when writing.
    if (!makePrivateDirectory(directory))
        report(QStringLiteral("Unable to create a directory (%1) for storing the settings file. This may cause "
                              "issues during further operation of the program. Please create the directory "
                              "manually and restart the application.")
                   .arg(directory),
               WARNING);
    if (watch == SettingsWatch::Off)
        return;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    // The folder is watched rather than the file, so creating or replacing the file still raises
    // directoryChanged.
    m_watcher->addPath(directory);
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] { onDirectoryChanged(); });
}

Settings::~Settings() = default;

void Settings::addSetting(const SettingEntry &entry)
{
    m_table.insert_or_assign(entry.id(), entry);
    // Applied from the file as last read: a table of many rows reads the file once.
    refresh(true);
}

QVariant Settings::value(int id)
{
    // Refreshes first, so a change by another tool is seen; an unknown id gives an invalid
    // QVariant.
    refresh(false);
    const auto it = m_table.find(id);
    return it == m_table.end() ? QVariant() : it->second.value();
}

SettingEntry Settings::entry(int id)
{
    refresh(false);
    const auto it = m_table.find(id);
    return it == m_table.end() ? SettingEntry() : it->second;
}

bool Settings::contains(int id) const
{
    return m_table.count(id) != 0;
}

bool Settings::setValue(int id, const QVariant &value)
{
    const auto it = m_table.find(id);
    if (it == m_table.end()) {
        report(QStringLiteral("Attempting to set an unknown setting."), ERROR);
        return false;
    }
    const QString prefix = QStringLiteral("Failed to set the value for setting '%1': ").arg(it->second.displayName());
    makePrivateDirectory(directoryOf(m_filePath));

    // Bounded: a writer that hangs must not freeze the caller; a dead holder's lock is taken over.
    QLockFile lock(QFileInfo(m_filePath).absoluteFilePath() + QLatin1String(".lock"));
    // Waits up to m_lockWaitMs; the QLockFile destructor releases the lock on every return below.
    if (!lock.tryLock(m_lockWaitMs)) {
        report(prefix
                   + QStringLiteral("Unable to create lock file for the settings file for writing ('%1')")
                         .arg(QFileInfo(m_filePath).absoluteFilePath()),
               ERROR);
        return false;
    }
    // The refresh is taken under the lock, so values written by another tool are merged before the
    // write and not overwritten with stale ones.
    refresh(false);
    // The id was found above, and refresh only updates rows, so at() finds it.
    SettingEntry &row = m_table.at(id);
    if (row.readOnly()) {
        report(prefix + QStringLiteral("It is readonly"), ERROR);
        return false;
    }
    // An unchanged value writes nothing and counts as success.
    if (row.value() == value)
        return true;
    const QVariant previous = row.value();
    row.setValue(value, false);
    if (writeFile())
        return true;
    // The row is put back to its earlier value, so the table does not hold a value the file lacks.
    m_table.at(id).setValue(previous, true);
    return false;
}

void Settings::setChoices(int id, const QStringList &choices)
{
    const auto it = m_table.find(id);
    if (it != m_table.end())
        it->second.setSuggestedValues(choices);
}

QStringList Settings::choices(int id)
{
    return entry(id).suggestedValues();
}

SettingValueSource Settings::valueSource(int id)
{
    return entry(id).valueSource();
}

QList<SettingEntry> Settings::entries() const
{
    QList<SettingEntry> rows;
    rows.reserve(qsizetype(m_table.size()));
    for (const auto &row : m_table)
        rows.append(row.second);
    return rows;
}

void Settings::refresh(bool force)
{
    // On an unchanged file with force false, the problems of the last failed read are reported
    // again and nothing is applied.
    if (fileChangedSinceRead()) {
        readDocument();
    } else {
        // The file is read once per change; what its last read reported is said again, as a
        // new read would.
        for (const auto &[text, severity] : m_readProblems)
            report(text, severity);
        if (!force)
            return;
    }
    FileValues values;
    // Example: with no file at all, m_readTime stays unset, so each call reads again. The values
    // are then empty, and each row takes its environment value or keeps its own with a Default
    // source. One member of a bad type fails readValues, and the whole apply is skipped.
    if (!(m_document && readValues(*m_document, values)) && QFileInfo::exists(m_filePath))
        return; // a file that does not read leaves every value as it was
    // The operating mode is applied before the others.
    applyOperatingMode(values);
    for (const int id : kApplyOrder)
        applyValue(id, values);
}

void Settings::readDocument()
{
    // The time is taken before reading, so a write during the read leaves the file newer than
    // m_readTime, and it is read again.
    const std::optional<qint64> time = fileTime();
    m_document.reset();
    m_readProblems.clear();
    m_openFailure.clear();
    QJsonObject document;
    // Problems are recorded only during this read, so refresh can replay them while the file stays
    // unchanged.
    m_recordProblems = true;
    const bool read = readFile(document);
    m_recordProblems = false;
    if (read)
        m_document = document;
    else if (QFileInfo::exists(m_filePath))
        m_readTime = time; // read again only when it changes
}

bool Settings::readValues(const QJsonObject &document, FileValues &values)
{
    const QJsonValue zel = document.value(kZel);
    // No "zel" object, or a "zel" member that is not an object, means nothing to read and counts
    // as success.
    if (!zel.isObject())
        return true;
    const QJsonObject members = zel.toObject();
    bool ok = true;
    for (const int id : kReadOrder)
        ok = readValue(id, members, values) && ok;
    return ok;
}

bool Settings::readFile(QJsonObject &document)
{
    debug(QStringLiteral("Checking to see if we should read the settings file (%1).").arg(m_filePath));
    const std::optional<qint64> time = fileTime();
    // A missing file returns false without a report.
    if (!QFileInfo::exists(m_filePath))
        return false;
    // A pipe, a device or a huge file is refused at once instead of blocking or filling memory.
    KvInputFile file(m_filePath, kvinputbound::kSettings);
    const KvResultOrError<QByteArray> bytes = file.readAll();
    if (!bytes) {
        const QString text = QStringLiteral("Can't open settings file '%1' for reading: %2").arg(m_filePath, file.reason());
        report(text, ERROR);
        m_openFailure = text;
        return false;
    }
    debug(QStringLiteral("Reading the settings file."));
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes.value(), &error);
    // Only a non-empty top-level object is taken; an array, for instance, is reported with the
    // parser's message.
    if (!parsed.isNull() && !parsed.isEmpty() && parsed.isObject()) {
        document = parsed.object();
        m_readTime = time;
        m_signalTime = time;
        return true;
    }
    document = QJsonObject();
    report(QStringLiteral("Error parsing the settings file '%1' - %2").arg(m_filePath, error.errorString()), ERROR);
    return false;
}

bool Settings::readValue(int id, const QJsonObject &zel, FileValues &values)
{
    const QString key = keyOf(id);
    const auto it = zel.constFind(key);
    if (it == zel.constEnd())
        return true;
    switch (it->type()) {
    case QJsonValue::String:
        // Every JSON number becomes a double, whatever type the row holds.
        values.insert(id, it->toString());
        return true;
    case QJsonValue::Double:
        values.insert(id, it->toDouble());
        return true;
    case QJsonValue::Bool:
        values.insert(id, it->toBool());
        return true;
    // Null, array and object members are refused and reported by key.
    default:
        report(QStringLiteral("Invalid settings type for setting '%1'. It must be a string, double, or boolean.")
                   .arg(key),
               ERROR);
        return false;
    }
}

void Settings::applyValue(int id, const FileValues &values)
{
    const auto it = m_table.find(id);
    if (it == m_table.end())
        return;
    SettingEntry &row = it->second;
    for (const QString &variable : row.environmentVariables()) {
        const QString text = qEnvironmentVariable(variable.toLocal8Bit().constData());
        // The first non-empty variable in the row's list wins and makes the row read-only, so
        // setValue refuses it later.
        if (!text.isEmpty()) {
            row.setValueFrom(text, {SettingValueSource::Environment, variable}, true);
            row.setReadOnly();
            return;
        }
    }
    const auto fileValue = values.constFind(id);
    if (fileValue != values.constEnd())
        row.setValueFrom(*fileValue, {SettingValueSource::SettingsFile, m_filePath}, true);
    else
        row.setValueFrom(row.value(), {SettingValueSource::Default, QString()}, true);
}

void Settings::applyOperatingMode(const FileValues &values)
{
    applyValue(SettingOperatingMode, values);
    const auto it = m_table.find(SettingOperatingMode);
    // A mode value of "true" is replaced by "local" once applied.
    if (it != m_table.end() && it->second.value().toString() == QLatin1String("true"))
        it->second.setValue(QStringLiteral("local"), true);
}

QString Settings::keyOf(int id) const
{
    const auto it = m_table.find(id);
    return it == m_table.end() ? QString() : it->second.key();
}

bool Settings::writeFile()
{
    QJsonObject document;
    // Re-read fresh so members written by other tools are kept; a missing file starts from an
    // empty document.
    if (!readFile(document) && QFileInfo::exists(m_filePath)) {
        // Never replace a file that does not read: other tools' sections would be lost.
        report(QStringLiteral("Unable to write the settings in file '%1'").arg(m_filePath), ERROR);
        return false;
    }
    QJsonObject zel = document.value(kZel).toObject();
    for (const auto &[id, row] : m_table) {
        const QJsonValue json = QJsonValue::fromVariant(row.value());
        // Environment overrides are never stored, and rows with null or undefined values are left
        // out; members already in the file under those keys stay as read.
        if (json.isUndefined() || json.isNull() || row.valueSource().kind == SettingValueSource::Environment)
            continue;
        zel.insert(row.key(), json);
    }
    document.insert(kZel, zel);
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);

    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        // The settings folder owns the file; private before any byte is written, as the file may
        // carry a proxy password.
        velden::config_toolkit::KvCheckedWriteOptions options;
        // 0600, set through the write options.
        options.permissions = S_IRUSR | S_IWUSR;
        QString error;
        if (!writeAndCommit(QFileInfo(m_filePath).absolutePath(), m_filePath, bytes, &error, options)) {
            report(QStringLiteral("Unable to write settings to temporary file: %1").arg(error), DEBUG);
            // The sleep blocks the calling thread for 1 s before the next attempt.
            QThread::msleep(kWritePauseMs);
            continue;
        }
        // The written file's own time: a later foreign write is then always seen as newer.
        const std::optional<qint64> time = fileTime();
        const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000 * 1000;
        // If stat fails after the write, the current time in nanoseconds is used instead.
        m_readTime = time ? time : now;
        // With the signal time equal to the file time, the watcher ignores this store's own write,
        // as *time <= *m_signalTime.
        m_signalTime = m_readTime;
        // What was written is the file as last read.
        m_document = document;
        m_readProblems.clear();
        return true;
    }
    report(QStringLiteral("Unable to write the settings in file '%1'").arg(m_filePath), ERROR);
    return false;
}

std::optional<qint64> Settings::fileTime() const
{
    struct stat info;
    if (::stat(m_encodedPath.constData(), &info) != 0)
        return std::nullopt;
    // The modification time as nanoseconds since the epoch, from the POSIX st_mtim field.
    return qint64(info.st_mtim.tv_sec) * 1000 * 1000 * 1000 + qint64(info.st_mtim.tv_nsec);
}

bool Settings::fileChangedSinceRead() const
{
    if (!m_readTime)
        return true;
    const std::optional<qint64> time = fileTime();
    // A missing file counts as unchanged once a read time is held.
    return time && *time > *m_readTime;
}

void Settings::onDirectoryChanged()
{
    const std::optional<qint64> time = fileTime();
    if (!time)
        return;
    // Example: with the last signal at t, a file time of t plus 150 ms is dropped, while t plus
    // 250 ms emits and becomes the new mark.
    if (m_signalTime && (*time <= *m_signalTime || *time - *m_signalTime <= kSignalGapNs))
        return;
    m_signalTime = time;
    emit settingsChanged();
}

void Settings::report(const QString &text, int severity)
{
    // Recorded only while readDocument runs.
    if (m_recordProblems)
        m_readProblems.append({text, severity});
    // The severity is also passed as the message type; without an error list, only the logger
    // hears of it.
    if (m_errors)
        addAndLog(*m_errors, m_logger, text, severity, severity);
    else if (m_logger)
        m_logger->logMessage(severity, 0, text);
}

void Settings::debug(const QString &text)
{
    // Debug text is only logged, never added to the error list or replayed.
    if (m_logger)
        m_logger->logMessage(DEBUG, 0, text);
}

} // namespace tessaly::zel::zelqueryapi
