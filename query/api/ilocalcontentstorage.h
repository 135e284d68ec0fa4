#pragma once

#include "query/api/capabilitydefinition.h"
#include "query/api/zelcanceltoken.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>

namespace tessaly::zel::zelqueryapi {

class ManifestDb;
class ManifestGroup;

/// The local content storage: bare mirrors of the content repositories and a manifest set of
/// its own in one folder. Long operations return at once and end with one completion signal.
class ILocalContentStorage : public QObject
{
    Q_OBJECT
public:
    using url_list_t = QList<QUrl>;

    ~ILocalContentStorage() override = default;

    /// Loads the storage's manifest set; ends with loadComplete. Ignored while a load runs.
    virtual void load(ZelCancelToken::ptr_t cancelToken) = 0;
    virtual bool isLoaded() const = 0;
    /// The loaded database; empty when not loaded.
    virtual std::shared_ptr<ManifestDb> manifestDb() = 0;
    /// Writes the database and the capability definitions into the manifest folder.
    virtual bool writeManifests() = 0;
    /// By group id, the version names of the other database that the storage does not hold.
    virtual std::map<QString, QStringList> missingVersions(std::shared_ptr<ManifestDb> other) = 0;
    /// Merges the group and takes its versions' dependencies from the source.
    virtual bool addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source) = 0;
    virtual void addCapabilityDefinitions(const QList<CapabilityDefinition> &definitions) = 0;
    /// Removes every group of the repository of the group with the id.
    virtual bool removeGroup(const QString &groupId) = 0;
    /// Mirrors the repositories with their submodules' repositories; ends with updateComplete.
    virtual void downloadRepos(const QList<QUrl> &urls, std::shared_ptr<ManifestDb> db,
                               ZelCancelToken::ptr_t cancelToken) = 0;
    /// Removes the mirrors on the worker thread; ends with updateComplete.
    virtual void deleteRepos(const url_list_t &urls, ZelCancelToken::ptr_t cancelToken) = 0;
    virtual void deleteAllRepos(ZelCancelToken::ptr_t cancelToken) = 0;
    virtual QStringList readWatchlist() = 0;
    virtual bool writeWatchlist(const QStringList &entries) = 0;
    /// Takes the storage's lock file, waiting up to 3 s.
    virtual bool lock() = 0;
    virtual void unlock() = 0;

signals:
    void loadComplete(bool success);
    void updateComplete(bool success, QList<QUrl> successfulUrls, QList<QUrl> failedUrls);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
};

} // namespace tessaly::zel::zelqueryapi
