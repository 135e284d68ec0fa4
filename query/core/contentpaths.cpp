/*
 * Resolves the folders and files the query layer uses. These are defaults under the user suite
 * folder, overrides from settings or environment variables, the newest installed tools folder, a
 * folder's makefile, and a tool's help link. The three defaults are computed on first use and
 * cached. The settings and environment lookups are read again on every call, so later changes take
 * effect.
 */
#include "query/core/contentpaths.h"

#include "query/api/isettings.h"
#include "query/api/itooldb.h"
#include "query/api/tool.h"
#include "query/core/platformpaths.h"

#include <QDir>
#include <QRegularExpression>

namespace tessaly::zel::zelqueryapi {

namespace {
QString inUserSuiteDirectory(const char *name)
{
    // absolutePath turns the joined name into an absolute path without a trailing separator.
    return QDir(userSuiteDirectory().absoluteFilePath(QLatin1String(name))).absolutePath();
}

QString settingOr(const std::shared_ptr<ISettings> &settings, int id, const QString &fallback)
{
    const QString text = settings ? settings->value(id).toString() : QString();
    return text.isEmpty() ? fallback : text;
}
} // namespace

QString contentKindName(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("System");
    case 1:
        return QStringLiteral("Pack");
    case 2:
        return QStringLiteral("Local");
    default:
        return QStringLiteral("Unknown");
    }
}

QString defaultGlobalContentPath()
{
    // Function-local statics are initialised once, on the first call, and that initialisation is
    // thread-safe in C++11. Later changes to the user suite folder are not seen.
    static const QString path = inUserSuiteDirectory("global");
    return path;
}

QString defaultLocalContentPath()
{
    static const QString path = inUserSuiteDirectory("lcs");
    return path;
}

QString defaultManifestLocPath()
{
    static const QString path = inUserSuiteDirectory("manifest.loc");
    return path;
}

QString globalContentPath(const std::shared_ptr<ISettings> &settings)
{
    return settingOr(settings, SettingGlobalPath, defaultGlobalContentPath());
}

QString localContentPath(const std::shared_ptr<ISettings> &settings)
{
    return settingOr(settings, SettingLcsPath, defaultLocalContentPath());
}

QString manifestLocPath(const std::shared_ptr<ISettings> &settings)
{
    return settingOr(settings, SettingManifestLocPath, defaultManifestLocPath());
}

QString lcsOfflinePath()
{
    // Read on each call, unlike the cached defaults.
    const QString path = qEnvironmentVariable("KV_FETCHLIBS_OFFLINE_PATH");
    return path.isEmpty() ? inUserSuiteDirectory("offline") : path;
}

QString toolsDirFromEnvironment()
{
    // Splitting happens only on spaces, so a path containing a space becomes two parts. For
    // example, "/missing /opt/tools" returns "/opt/tools" when only the second exists.
    const QStringList parts = qEnvironmentVariable("KV_TOOLS_PATHS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString path = part.trimmed();
        if (!path.isEmpty() && QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    return QString();
}

QString latestToolsDirectory()
{
    // The pattern is not anchored, so names such as "old_tools_1.2" or "tools_1.2_bak" also match.
    static const QRegularExpression pattern(QStringLiteral("tools_([0-9]+)\\.([0-9]+)"));
    const QDir install = homeSuiteDirectory();
    if (!install.exists())
        return QString();
    QString best;
    qulonglong bestMajor = 0;
    qulonglong bestMinor = 0;
    const QStringList names =
        install.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        bool majorOk = false;
        bool minorOk = false;
        const qulonglong major = match.captured(1).toULongLong(&majorOk);
        const qulonglong minor = match.captured(2).toULongLong(&minorOk);
        if (!majorOk || !minorOk)
            continue; // numbers too long to compare
        // The empty test lets even tools_0.0 be chosen when it is the first match.
        if (best.isEmpty() || major > bestMajor || (major == bestMajor && minor > bestMinor)) {
            best = install.absoluteFilePath(name);
            bestMajor = major;
            bestMinor = minor;
        }
    }
    return best;
}

QFileInfo findMakefile(const QString &directory)
{
    const QDir dir(directory);
    for (const char *name : {"Makefile", "makefile"}) {
        const QFileInfo file(dir.filePath(QLatin1String(name)));
        // isFile follows links and rejects folders named "Makefile".
        if (file.isFile())
            return file;
    }
    return QFileInfo();
}

QString toolHelpLocation(const QString &toolName, const IToolDb *toolDb)
{
    if (!toolDb)
        return QString();
    const std::shared_ptr<Tool> tool = toolDb->findToolByName(toolName);
    if (!tool)
        return QString();
    for (const DocumentationLink &link : tool->documentation()) {
        // A case-sensitive substring test. For example, tool "gcc" matches a help location ending
        // in "gcc-help.html".
        if (link.type() == QLatin1String("help") && link.location().contains(toolName))
            return link.location();
    }
    return QString();
}

} // namespace tessaly::zel::zelqueryapi
