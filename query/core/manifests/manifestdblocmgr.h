#pragma once

#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class DownloadManager;
class ISettings;

/// Where the system super-manifest of an operating mode lies (0 offline content, 2 local
/// content, any other value online) and where the user's "manifest.loc" file is; checks that
/// location and whether the super-manifest can be downloaded. Every answer is computed afresh
/// from the environment, the settings and the file system.
class ManifestDbLocMgr : public QObject
{
    Q_OBJECT
public:
    explicit ManifestDbLocMgr(int mode = 1, QString userGuidePath = QString(),
                              std::shared_ptr<ISettings> settings = nullptr);
    ~ManifestDbLocMgr() override;
    ManifestDbLocMgr(const ManifestDbLocMgr &) = delete;
    ManifestDbLocMgr &operator=(const ManifestDbLocMgr &) = delete;

    /// The system super-manifest of the mode; may be invalid.
    QUrl superManifestUrl() const;
    /// The local content storage's super-manifest, whatever the mode.
    QUrl localContentSuperManifestUrl() const;
    bool localContentExists() const;
    /// The "manifest.loc" file in effect; an empty file info when there is none.
    QFileInfo manifestLocFile() const;
    /// Whether superManifestUrl is valid; problems go into errors (and, for missing local
    /// content, also out as statusMessage).
    bool validateSuperManifestLocation(QueryAPIErrorList &errors);
    /// Starts a download of superManifestUrl; superManifestCheckResult answers (at once with
    /// false when the download cannot start). Virtual so that an environment can be tested
    /// without the network.
    virtual void checkSuperManifest();

    int mode() const { return m_mode; }

    /// The built-in online super-manifest.
    static QUrl builtInSuperManifestUrl();

signals:
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
    void superManifestCheckResult(bool result);

private:
    QUrl onlineSuperManifestUrl() const;
    static QString remoteManifestOverride();
    QString systemUrlSetting() const;
    static QDir offlineContentDir();
    static QUrl offlineSuperManifestUrl();
    static QString offlineSuperManifestFile();
    static QString offlineSuperManifestFv2File();
    void reportMissingLocalContent(QueryAPIErrorList &errors);

    int m_mode = 1;
    QString m_userGuidePath;
    std::shared_ptr<ISettings> m_settings;
    // Declared first, so that it outlives the download manager that logs through it.
    Logger m_logger;
    std::unique_ptr<DownloadManager> m_downloadManager;
};

} // namespace tessaly::zel::zelqueryapi
