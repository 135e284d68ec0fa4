/*
 * Gathers the super-manifests a loading run starts from and reports how the run is set up. The
 * system super-manifest gets precedence 0. Installed and enabled early-access packs get precedence
 * 1, as do inactive packs, which carry an InactivePack origin. Each valid URL in the user's
 * manifest.loc file gets precedence 2, and every one is handed to requestSuperManifest with its
 * origin. reportOperatingMode writes the operating mode and where it came from to the verbose
 * output, and in Local Content mode also emits a status message.
 */
#include "query/core/manifests/manifestloader.h"

#include "query/api/iorvanepackdb.h"
#include "query/api/isettings.h"
#include "query/api/orvanepack.h"
#include "query/core/contentpaths.h"
#include "query/core/logger.h"
#include "query/core/manifests/downloadmanager.h"
#include "query/core/pathhelpers.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"

#include <QIODevice>
#include <QTextStream>

#include <array>

namespace tessaly::zel::zelqueryapi {

using namespace shared_toolkit;

namespace {

// Origin text given to the system and user super-manifests; listedOrigin gives the documents they
// list their own resolved URL instead.
const QString kUnusedUrl = QStringLiteral("UNUSED_URL");

// Only an empty line or one whose first character is '#' is skipped; leading spaces make a line
// count as content.
bool isManifestLocComment(const QString &line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char('#'));
}

/// The text of where a setting's value came from: the default, the settings file, an
/// environment variable (its name in %1) or anything else.
QString sourceText(const SettingValueSource &source, const std::array<QString, 4> &texts)
{
    switch (source.kind) {
    case SettingValueSource::Default:
        return texts[0];
    case SettingValueSource::SettingsFile:
        return texts[1];
    case SettingValueSource::Environment:
        return texts[2].arg(source.origin);
    default:
        return texts[3];
    }
}

} // namespace

// Lines starting with "file:" are read tolerantly as URLs; any other line is resolved by
// manifestUrlFromText relative to the folder holding the file. Each entry keeps its raw line for
// messages, and entries with invalid URLs are kept so that the caller can report them.
QList<ManifestLocEntry> readManifestLocEntries(QIODevice &file, const QDir &folder)
{
    QList<ManifestLocEntry> entries;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (isManifestLocComment(line))
            continue;
        QUrl url;
        if (line.startsWith(QLatin1String("file:")))
            url.setUrl(line, QUrl::TolerantMode);
        else
            url = manifestUrlFromText(line, folder);
        entries.append({line, url});
    }
    return entries;
}

void ManifestLoader::reportOperatingMode()
{
    // These variables are echoed whether or not settings are available.
    for (const char *variable : {"KvManifestLocOverride", "KvRemoteManifestOverride"}) {
        const QString value = qEnvironmentVariable(variable).trimmed();
        if (!value.isEmpty())
            reportVerboseOutput(3, tr("Found environment variable %1=%2")
                                       .arg(QString::fromLatin1(variable), loggedUrl(QUrl(value))));
    }
    if (!settings)
        return;
    QString mode;
    // Modes 1 and 2 are named; any other value, such as 0, is shown by its number.
    if (operatingMode == 1)
        mode = tr("Online Content mode has been enabled");
    else if (operatingMode == 2)
        mode = tr("Local Content mode has been enabled");
    else
        mode = tr("%1 mode has been enabled").arg(operatingMode);
    const QString source = sourceText(settings->valueSource(SettingOperatingMode),
                                      {tr("by default"), tr("by settings"), tr("by the %1 environment variable"),
                                       tr("by unknown source")});
    QString line;
    // In Local Content mode the same line is also sent as a status message. Its detail is rich
    // text that links to the user guide when the guide's path is known.
    if (operatingMode == 2) {
        const QString content = tr(" Reading content from %1").arg(localContentPath(settings));
        const QString pathText = sourceText(settings->valueSource(SettingLcsPath),
                                            {tr("default path"), tr("set by settings"),
                                             tr("set by %1 environment variable"), tr("set by unknown source")});
        line = QStringLiteral("%1 %2. %3 (%4).").arg(mode, source, content, pathText);
        const QString help = tr("See Local Content Storage CLI user guide for instructions on how to create and "
                                "update your Local Content.");
        // The detail is shown as rich text: the path in the line is escaped.
        QString detail;
        if (userGuidePath.isEmpty())
            detail = QStringLiteral("%1 %2").arg(line.toHtmlEscaped(), help);
        else
            detail = QStringLiteral("%1 <a href =\"%2\">%3</a>")
                         .arg(line.toHtmlEscaped(), QUrl::fromLocalFile(userGuidePath).toString().toHtmlEscaped(),
                              help);
        detail += QStringLiteral("<lifetime>reset</lifetime>");
        QueryAPIError notice(INFO, line);
        notice.setDetail(detail);
        emit statusMessage(notice);
    } else {
        line = QStringLiteral("%1 %2.").arg(mode, source);
    }
    reportVerboseOutput(3, line);
}

void ManifestLoader::addManifestLocSuperManifests()
{
    const QFileInfo info = m_locationManager.manifestLocFile();
    // A missing manifest.loc file, or a path that is not a regular file, is not treated as an
    // error.
    if (!info.exists() || !info.isFile())
        return;
    const QString path = info.absoluteFilePath();
    reportVerboseOutput(3, tr("Processing manifest loc file '%1'").arg(path));
    velden::config_toolkit::KvInputFile file(path, velden::config_toolkit::kvinputbound::kDescription);
    if (!file.isOpen()) {
        const QString text = tr("Cannot open user manifest file '%1' for reading.").arg(path);
        addError(WARNING, text);
        if (logger) {
            logger->logMessage(WARNING, 0, text);
            logger->logMessage(WARNING, 0, file.errorString());
        }
        return;
    }
    const QList<ManifestLocEntry> entries = readManifestLocEntries(file.device(), info.absoluteDir());
    // Every entry is listed, including those whose URL is invalid and is warned about below.
    reportUserSuperManifests(entries);
    const ManifestOrigin origin(kUnusedUrl, ManifestOrigin::UserSuperManifest);
    for (const ManifestLocEntry &entry : entries) {
        if (entry.url.isValid()) {
            // All user super-manifests share one origin whose kind marks them for
            // processSuperManifest, which then refuses any SDK list they define.
            requestSuperManifest(entry.url, 2, origin);
        } else {
            const QString text = tr("The URL '%1' from '%2' is not valid. This URL will be ignored.")
                                     .arg(loggedUrl(QUrl(entry.line)), path);
            addError(WARNING, text);
            if (logger)
                logger->logMessage(WARNING, 0, text);
        }
    }
}

void ManifestLoader::reportUserSuperManifests(const QList<ManifestLocEntry> &entries)
{
    reportVerboseOutput(3, tr("Found user super-manifest(s):"));
    for (const ManifestLocEntry &entry : entries)
        reportVerboseOutput(3, QStringLiteral("  '%1'").arg(loggedUrl(QUrl(entry.line))));
}

void ManifestLoader::addPackSuperManifests()
{
    if (!packDb)
        return;
    for (const std::shared_ptr<OrvanePack> &pack : packDb->packs()) {
        if (!pack)
            continue;
        // Packs are found through their manifest.xml; a null pack or one without that file is
        // skipped silently.
        const QFileInfo file(pack->path().filePath(QStringLiteral("manifest.xml")));
        if (!file.isFile())
            continue;
        reportVerboseOutput(3, tr("Processing manifest pack file '%1'").arg(file.filePath()));
        // The origin text is the pack's feature id, and its kind depends on whether the pack is
        // early access.
        requestSuperManifest(QUrl::fromLocalFile(file.absoluteFilePath()), 1,
                             ManifestOrigin(pack->featureId(), pack->earlyAccess()
                                                                   ? ManifestOrigin::EnabledEarlyAccessPack
                                                                   : ManifestOrigin::InstalledPack));
    }
}

void ManifestLoader::addInactivePackSuperManifests()
{
    if (!packDb)
        return;
    for (const QString &name : packDb->disabledEarlyAccessGuids()) {
        const QFileInfo file(QDir(packDb->disabledEarlyAccessPath(name)).filePath(QStringLiteral("manifest.xml")));
        if (!file.isFile())
            continue;
        reportVerboseOutput(3, tr("Processing manifest of inactive pack file '%1'").arg(file.filePath()));
        requestSuperManifest(QUrl::fromLocalFile(file.absoluteFilePath()), 1,
                             ManifestOrigin(name, ManifestOrigin::InactivePack));
        // Counted so the inactive-pack finished and failed counts kept in processSuperManifest can
        // be compared with it.
        ++inactivePackSuperManifests;
    }
}

void ManifestLoader::addSystemSuperManifest()
{
    emit verboseOutput(3, operatingMode == 0 ? tr("Getting manifests from offline contents")
                                             : tr("Getting manifests from remote and/or local sources"));
    // If the location does not validate, the errors it added stand and no system super-manifest is
    // requested.
    if (!m_locationManager.validateSuperManifestLocation(*errors))
        return;
    const QUrl url = m_locationManager.superManifestUrl();
    reportVerboseOutput(3, tr("Processing system manifest '%1'").arg(loggedUrl(url)));
    requestSuperManifest(url, 0, ManifestOrigin(kUnusedUrl, ManifestOrigin::SystemSuperManifest));
}

} // namespace tessaly::zel::zelqueryapi
