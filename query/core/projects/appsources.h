#pragma once

#include "query/api/zelcanceltoken.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetJob;
class AssetMgr;
class ISettings;
class ManifestItem;
class ProjectChangeMgr;
class QueryAPIErrorList;

/// Where a new application's template comes from. Made for one creation; acquire is called once
/// and its outcome arrives as appAcquired.
class AppSource : public QObject
{
    Q_OBJECT
public:
    ~AppSource() override;

    /// False when the source failed at once; true when the template is in place or is coming.
    virtual bool acquire(const QDir &target, ZelCancelToken::ptr_t token) = 0;
    /// One line naming the source for messages.
    virtual QString description() const = 0;
    /// The message of the last failed clone; empty otherwise.
    const QString &errorText() const { return m_errorText; }

signals:
    void appAcquired(bool success);
    void streamStdout(QString text);
    void streamStderr(QString text);

protected:
    QString m_errorText;
};

/// A template folder copied into the target.
class AppSourceFolder : public AppSource
{
    Q_OBJECT
public:
    /// The error list outlives the source.
    AppSourceFolder(QueryAPIErrorList *errors, const QDir &sourceDir);

    /// Copies without overwriting and drops the copied launch configurations; both signals
    /// come before it returns.
    bool acquire(const QDir &target, ZelCancelToken::ptr_t token) override;
    QString description() const override;

private:
    QDir m_sourceDir;
    QueryAPIErrorList *m_errors;
};

/// A template version of the manifests, cloned into the target without its git folder.
class AppSourceGit : public AppSource
{
    Q_OBJECT
public:
    AppSourceGit(QueryAPIErrorList *errors, std::shared_ptr<ManifestItem> item, std::shared_ptr<AssetMgr> assetMgr,
                 int fetchMode, std::shared_ptr<ISettings> settings);
    ~AppSourceGit() override;

    /// Starts the clone and returns; appAcquired follows from the fetcher.
    bool acquire(const QDir &target, ZelCancelToken::ptr_t token) override;
    QString description() const override;

private:
    void cloneFinished(bool success, AssetJob *job);

    std::shared_ptr<AssetMgr> m_assetMgr;
    std::shared_ptr<ManifestItem> m_item;
    QDir m_targetDir;
    QueryAPIErrorList *m_errors;
    int m_fetchMode;
    std::shared_ptr<ISettings> m_settings;
};

/// Where the BSP of a new application's projects comes from.
class BspSource : public QObject
{
    Q_OBJECT
public:
    ~BspSource() override;

    /// Records the BSP as the project's active one in its change manager (the commit places it).
    virtual bool apply(const std::shared_ptr<ProjectChangeMgr> &manager) = 0;
    /// One line naming the source, with the BSP name in parentheses when one was given.
    virtual QString description() const = 0;

protected:
    static QString withName(const QString &text, const QString &bspName);
};

/// A BSP folder imported into each project.
class BspSourceFolder : public BspSource
{
    Q_OBJECT
public:
    /// An empty name takes the folder's name without "TARGET_".
    BspSourceFolder(QueryAPIErrorList *errors, const QDir &bspDir, const QString &bspName);

    bool apply(const std::shared_ptr<ProjectChangeMgr> &manager) override;
    QString description() const override;

private:
    QDir m_bspDir;
    QueryAPIErrorList *m_errors;
    QString m_bspName;
};

/// A BSP version of the manifests, requested as a direct asset of each project.
class BspSourceGit : public BspSource
{
    Q_OBJECT
public:
    BspSourceGit(QueryAPIErrorList *errors, std::shared_ptr<ManifestItem> item, const QString &bspName);

    bool apply(const std::shared_ptr<ProjectChangeMgr> &manager) override;
    QString description() const override;

private:
    std::shared_ptr<ManifestItem> m_item;
    QueryAPIErrorList *m_errors;
    QString m_bspName;
};

} // namespace tessaly::zel::zelqueryapi
