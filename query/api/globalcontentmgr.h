#pragma once

#include "query/api/queryapierrorlist.h"

#include <QDir>
#include <QObject>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// The manager of the assets kept in the user's global content folder, as the environment
/// reaches it.
class GlobalContentMgr : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~GlobalContentMgr() override = default;

    /// Takes the folder and creates it when missing; false when that fails.
    virtual bool initialize(const QDir &directory) = 0;
    virtual void setOperatingMode(int mode) = 0;
    /// Fetches the asset whose path ends in ".../<asset>/<commit>"; downloadComplete follows,
    /// at once when the folder exists or the path is unusable. A manager without downloads
    /// reports the request as failed.
    virtual void requestAssetDownload(const QString &assetPath, QueryAPIErrorList &errors, bool flag)
    {
        Q_UNUSED(flag);
        errors.add(QueryAPIError(4, QStringLiteral("This content manager cannot download assets.")));
        emit downloadComplete(errors, QString(), QString(), assetPath, false);
    }
    /// Fetches a commit of an asset into the destination (the manager's own folder for it when
    /// empty); downloadComplete follows. A manager without downloads reports it as failed.
    virtual void requestAssetDownload(QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                                      const QString &destination, bool flag)
    {
        Q_UNUSED(flag);
        errors.add(QueryAPIError(4, QStringLiteral("This content manager cannot download assets.")));
        emit downloadComplete(errors, asset, commit, destination, false);
    }
    /// Whether a local copy of that commit of the asset exists.
    virtual bool hasLocalCopy(const QString &asset, const QString &commit) const
    {
        Q_UNUSED(asset);
        Q_UNUSED(commit);
        return false;
    }
    /// The folder of the local copy of that commit of the asset.
    virtual QDir localCopyDirectory(const QString &asset, const QString &commit) const
    {
        Q_UNUSED(asset);
        Q_UNUSED(commit);
        return QDir();
    }

signals:
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void downloadComplete(tessaly::zel::zelqueryapi::QueryAPIErrorList errors, QString asset, QString commit,
                          QString dir, bool success);
};

} // namespace tessaly::zel::zelqueryapi
