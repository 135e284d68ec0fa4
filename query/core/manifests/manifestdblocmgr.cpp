/*
 * Works out where the system super-manifest lies for the operating mode and where the user's
 * manifest.loc file is, then checks both. superManifestUrl picks a resolver by m_mode. The online
 * resolver takes the first non-empty value among the KvRemoteManifestOverride environment
 * variable, the system URL setting and the built-in URL. validateSuperManifestLocation builds on
 * superManifestUrl and adds errors for an invalid URL or a missing file. checkSuperManifest
 * creates a DownloadManager on first use and answers through superManifestCheckResult when the
 * download finishes or fails.
 */
#include "query/core/manifests/manifestdblocmgr.h"

#include "query/api/isettings.h"
#include "query/core/contentpaths.h"
#include "query/core/manifests/downloadmanager.h"
#include "shared/logginglevels.h"

#include <QDir>
#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

namespace {

// The folder that holds the super-manifest under both the offline and the local content roots.
const QString kSuperManifestFolder = QStringLiteral("manifests-v2.X");
const QString kLocalSuperManifest = QStringLiteral("super-manifest-fv2.xml");

} // namespace

ManifestDbLocMgr::ManifestDbLocMgr(int mode, QString userGuidePath, std::shared_ptr<ISettings> settings)
    : m_mode(mode), m_userGuidePath(std::move(userGuidePath)), m_settings(std::move(settings))
{
}

ManifestDbLocMgr::~ManifestDbLocMgr() = default;

QUrl ManifestDbLocMgr::builtInSuperManifestUrl()
{
    return QUrl(QStringLiteral("https://content.tessaly.example/manifests/zel-super-manifest/v2.X/"
                               "zel-super-manifest-fv2.xml"));
}

QUrl ManifestDbLocMgr::superManifestUrl() const
{
    // Mode 0 is offline and 2 is local content; every other value, including the default 1,
    // resolves online.
    if (m_mode == 0)
        return offlineSuperManifestUrl();
    if (m_mode == 2)
        return localContentSuperManifestUrl();
    return onlineSuperManifestUrl();
}

QString ManifestDbLocMgr::remoteManifestOverride()
{
    // Trimmed, so a value of only whitespace counts as unset and falls through to the setting.
    return qEnvironmentVariable("KvRemoteManifestOverride").trimmed();
}

QString ManifestDbLocMgr::systemUrlSetting() const
{
    // With no settings object, or no stored value, the result is empty and onlineSuperManifestUrl
    // falls through to the built-in URL.
    if (!m_settings)
        return {};
    const QVariant value = m_settings->value(SettingManifestDbSystemUrl);
    return value.isValid() ? value.toString() : QString();
}

QUrl ManifestDbLocMgr::onlineSuperManifestUrl() const
{
    QString text = remoteManifestOverride();
    if (text.isEmpty())
        text = systemUrlSetting();
    if (text.isEmpty())
        text = builtInSuperManifestUrl().toString();
    // With the home folder as working directory, a relative path naming an existing file there
    // becomes a file URL; any other text is read as a URL.
    return QUrl::fromUserInput(text, QDir::homePath());
}

QUrl ManifestDbLocMgr::localContentSuperManifestUrl() const
{
    const QDir folder(localContentPath(m_settings));
    // Independent of the mode, so localContentExists can ask even when online; the file name here
    // differs from the offline ones.
    return QUrl::fromLocalFile(folder.absoluteFilePath(kSuperManifestFolder + QLatin1Char('/') + kLocalSuperManifest));
}

QDir ManifestDbLocMgr::offlineContentDir()
{
    return QDir(lcsOfflinePath());
}

QString ManifestDbLocMgr::offlineSuperManifestFv2File()
{
    return offlineContentDir().absoluteFilePath(kSuperManifestFolder + QStringLiteral("/zel-super-manifest-fv2.xml"));
}

QString ManifestDbLocMgr::offlineSuperManifestFile()
{
    return offlineContentDir().absoluteFilePath(kSuperManifestFolder + QStringLiteral("/zel-super-manifest.xml"));
}

QUrl ManifestDbLocMgr::offlineSuperManifestUrl()
{
    // Prefers the fv2 file. When neither file exists the path stays empty and the URL is empty and
    // invalid, which validateSuperManifestLocation reports as missing offline content.
    QString path;
    if (QFileInfo::exists(offlineSuperManifestFv2File()))
        path = offlineSuperManifestFv2File();
    else if (QFileInfo::exists(offlineSuperManifestFile()))
        path = offlineSuperManifestFile();
    return QUrl::fromUserInput(path, QString());
}

bool ManifestDbLocMgr::localContentExists() const
{
    const QUrl url = localContentSuperManifestUrl();
    // The scheme is checked first because toLocalFile only yields a path for file URLs.
    return url.scheme() == QLatin1String("file") && QFileInfo::exists(url.toLocalFile());
}

QFileInfo ManifestDbLocMgr::manifestLocFile() const
{
    QString text = manifestLocPath(m_settings);
    // A setting given as a file: URL is turned into a local path; TolerantMode accepts unescaped
    // characters.
    if (text.startsWith(QLatin1String("file:")))
        text = QUrl(text, QUrl::TolerantMode).toLocalFile();
    QFileInfo candidate;
    if (!text.isEmpty())
        candidate = QFileInfo(text);
    // Each pass returns the current candidate if it exists, else moves on. The order is the
    // setting's file, then ~/.orvane/manifest.loc, then ~/.Orvane/manifest.loc, which is checked
    // after the loop. An empty setting leaves a default QFileInfo that never exists.
    for (const char *folder : {"/.orvane/", "/.Orvane/"}) {
        if (candidate.exists())
            return candidate;
        candidate = QFileInfo(QDir::cleanPath(QDir::homePath() + QLatin1String(folder) + QStringLiteral("manifest.loc")));
    }
    return candidate.exists() ? candidate : QFileInfo();
}

bool ManifestDbLocMgr::validateSuperManifestLocation(QueryAPIErrorList &errors)
{
    const QUrl url = superManifestUrl();
    const bool valid = url.isValid();
    if (!valid) {
        // In offline mode an invalid URL means neither offline file was found. The messages tell a
        // missing directory apart from a directory without a super-manifest.
        if (m_mode != 0) {
            errors.add(QueryAPIError(shared_toolkit::ERROR, tr("Invalid super manifest URI: [%1]").arg(url.toString())));
        } else {
            const QString dir = offlineContentDir().absolutePath();
            if (!QFileInfo::exists(dir))
                errors.add(QueryAPIError(shared_toolkit::ERROR,
                                         tr("The offline content directory is not found: [%1]").arg(dir)));
            else if (!offlineSuperManifestUrl().isValid())
                errors.add(QueryAPIError(shared_toolkit::ERROR,
                                         tr("The valid offline content is not found in the dir: [%1]").arg(dir)));
        }
    }
    // Runs even for a valid URL; an invalid one has an empty scheme, so it is not reported twice.
    // Local content mode gets the fuller report.
    if (url.scheme() == QLatin1String("file") && !QFileInfo::exists(url.toLocalFile())) {
        if (m_mode == 2)
            reportMissingLocalContent(errors);
        else
            errors.add(QueryAPIError(shared_toolkit::INFO,
                                     tr("Your system manifest file is %1 and that file doesn't exist.")
                                         .arg(QFileInfo(url.toLocalFile()).absoluteFilePath())));
    }
    // Only validity is returned: a valid file URL to a missing file still gives true, with a
    // message added.
    return valid;
}

void ManifestDbLocMgr::reportMissingLocalContent(QueryAPIErrorList &errors)
{
    const QString lcs = localContentPath(m_settings);
    // For example " (/opt/guide.pdf)" when a guide path is set, or nothing at all.
    const QString guide = m_userGuidePath.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_userGuidePath);
    const QString first = tr("Local Content Storage mode cannot be used because there is no local content at '%1'. "
                             "Create local content using the stashel-cli tool.")
                              .arg(lcs);
    const QueryAPIError error(shared_toolkit::ERROR,
                              first + tr(" Refer to the user guide%1 for more details.").arg(guide));
    errors.add(error);
    const QString link =
        tr("See Local Content Storage CLI user guide for instructions on how to create your Local Content");
    // The detail is shown as rich text: the path in it is escaped.
    QString detail = first.toHtmlEscaped();
    // Without a guide path only the link text is added; with one it becomes an anchor to the
    // guide's file URL.
    if (m_userGuidePath.isEmpty())
        detail += tr(" %1.").arg(link);
    else
        detail += tr(" <a href =\"%1\">%2</a>.")
                      .arg(QUrl::fromLocalFile(m_userGuidePath).toString().toHtmlEscaped(), link);
    // A copy, so the errors list keeps the plain message while the status message also carries the
    // rich detail.
    QueryAPIError notice = error;
    notice.setDetail(detail);
    emit statusMessage(notice);
}

void ManifestDbLocMgr::checkSuperManifest()
{
    // Created once and reused. The lambdas use the manager as context, so they are disconnected
    // when it is destroyed. The download id is not checked, so overlapping checks each report.
    if (!m_downloadManager) {
        m_downloadManager = std::make_unique<DownloadManager>(m_logger);
        connect(m_downloadManager.get(), &DownloadManager::downloadComplete, m_downloadManager.get(),
                [this] { emit superManifestCheckResult(true); });
        connect(m_downloadManager.get(), &DownloadManager::downloadError, m_downloadManager.get(),
                [this] { emit superManifestCheckResult(false); });
    }
    QString error;
    // On -1 the manager emits no signal, so the false answer has to be emitted here. With no
    // cancel token the check cannot be cancelled.
    if (m_downloadManager->startDownload(superManifestUrl(), error, QVariant(),
                                         DownloadManager::downloadTransferTimeout(), nullptr)
        == -1)
        emit superManifestCheckResult(false);
}

} // namespace tessaly::zel::zelqueryapi
