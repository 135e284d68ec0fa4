#pragma once

#include "query/api/isettings.h"
#include "query/core/settingswatch.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace tessaly::zel::zelqueryapi {

class Logger;
class QueryAPIErrorList;

/// The suite settings store: the JSON file every suite tool shares ("settings.json" in the user
/// suite folder, or TEST_SETTINGS_FILE), merged with the environment overrides of each row.
/// Values are re-read when the file's time moves on; setValue writes the whole file under its
/// lock file, keeping other tools' members, and settingsChanged() reports foreign writes.
/// The folder is created 0700 and the file written 0600: "proxy_server" may hold a password.
class Settings : public ISettings
{
    Q_OBJECT
public:
    /// Failures are added to errors and logged; neither is owned and both must outlive the store.
    Settings(QueryAPIErrorList *errors, Logger *logger, QObject *parent = nullptr,
             SettingsWatch watch = SettingsWatch::Folder);
    ~Settings() override;

    /// Puts the row into the table (replacing one of the same id) and applies the file's
    /// values to the table; the file is read again only when it changed since the last read.
    void addSetting(const SettingEntry &entry);

    QVariant value(int id) override;
    SettingEntry entry(int id) override;
    bool contains(int id) const override;
    bool setValue(int id, const QVariant &value) override;
    void setChoices(int id, const QStringList &choices) override;
    QStringList choices(int id) override;
    SettingValueSource valueSource(int id) override;
    QList<SettingEntry> entries() const override;

    const QString &filePath() const { return m_filePath; }
    /// Why the file, present at the last read, could not be read (a pipe, a device, a folder,
    /// a file over its bound, no permission), as a message; empty when it read or is absent.
    const QString &openFailure() const { return m_openFailure; }

    /// Stops reporting into the error list and the log given at construction; for an owner
    /// that goes away while others still hold the store.
    void detachReporting()
    {
        m_errors = nullptr;
        m_logger = nullptr;
    }

    /// How long setValue waits for another writer's lock before it fails (10 s by default).
    void setLockWaitTime(int milliseconds) { m_lockWaitMs = milliseconds; }
    static constexpr int kDefaultLockWaitMs = 10000;

private:
    using FileValues = QMap<int, QVariant>;

    /// Reads the file when it changed since the last read, then (unless only asked to
    /// refresh) applies its values; force applies them also from an unchanged file.
    void refresh(bool force);
    /// Reads the file into m_document, or records what the failed read reported.
    void readDocument();
    bool readValues(const QJsonObject &document, FileValues &values);
    bool readFile(QJsonObject &document);
    bool readValue(int id, const QJsonObject &zel, FileValues &values);
    void applyValue(int id, const FileValues &values);
    void applyOperatingMode(const FileValues &values);
    QString keyOf(int id) const;
    bool writeFile();
    bool fileChangedSinceRead() const;
    void onDirectoryChanged();
    std::optional<qint64> fileTime() const;
    void report(const QString &text, int severity);
    void debug(const QString &text);

    std::map<int, SettingEntry> m_table;
    /// The file as last read; empty when it could not be read.
    std::optional<QJsonObject> m_document;
    /// What the last failed read of the present file reported (text, severity).
    QList<std::pair<QString, int>> m_readProblems;
    bool m_recordProblems = false;
    QString m_openFailure;
    std::optional<qint64> m_readTime;   // ns since the epoch
    std::optional<qint64> m_signalTime; // ns since the epoch
    QString m_filePath;
    QByteArray m_encodedPath;
    QueryAPIErrorList *m_errors;
    Logger *m_logger;
    std::unique_ptr<QFileSystemWatcher> m_watcher; // null with SettingsWatch::Off
    int m_lockWaitMs = kDefaultLockWaitMs;
};

} // namespace tessaly::zel::zelqueryapi
