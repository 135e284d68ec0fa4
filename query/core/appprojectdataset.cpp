/*
 * Holds the ZEL_ variables that describe an application or project folder, reads and writes them
 * as a name=value cache file, and decides whether a cache still matches the environment. Names are
 * checked against fixed tables: setVariable stores only listed names, mapping legacy aliases to
 * their current names, and the missing-variable checks compare the map with the required lists. A
 * set is filled from an AppInfo, a map or a cache file, completed by fillDefaults, and written
 * with the cache's own absolute path as its first line so a later read can tell whether it moved.
 */
#include "query/core/appprojectdataset.h"

#include "query/api/appinfo.h"
#include "query/core/contentpaths.h"
#include "query/core/filehelpers.h"
#include "toolkit/core/kvinputfile.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace tessaly::zel::zelqueryapi {

namespace {

// Written as the first cache line and compared on read, so a cache copied or moved to another path
// reads as not matching.
const QString kCachePathVariable = QStringLiteral("ZEL_CACHE_FULLPATH");
const QString kType = QStringLiteral("ZEL_TYPE");

// Application names are the ones missingVariablesV3 requires and project names the ones
// missingVariablesBase requires; optional names are accepted but not required, legacy maps an old
// name to the name it is kept under, and defaults fill absent entries in fillDefaults.
struct Tables
{
    QStringList application{"ZEL_TYPE", "ZEL_PROJECTS", "ZEL_QUERY", "ZEL_TOOLS_DIR", "ZEL_BUILD_SUPPORT"};
    QStringList project{"ZEL_TOOLS_MAKE",
                        "ZEL_DEVICE",
                        "ZEL_ADDITIONAL_DEVICES",
                        "ZEL_SEARCH",
                        "ZEL_TARGET",
                        "ZEL_APP_NAME",
                        "ZEL_LIBS",
                        "ZEL_DEPS",
                        "ZEL_WKS_SHARED_NAME",
                        "ZEL_WKS_SHARED_DIR",
                        "ZEL_FLOW_VERSION",
                        "ZEL_TOOLS_DIR",
                        "ZEL_IGNORE_EARLY_ACCESS_PACKS",
                        "ZEL_CORE_TYPE",
                        "ZEL_CORE_NAME",
                        "ZEL_CORE_CONFIG",
                        "ZEL_BUILD_SUPPORT",
                        "ZEL_GLOBAL_DIR",
                        "ZEL_APP_PATH",
                        "ZEL_DEVICE_PROGRAM_IDS"};
    QStringList optional{"ZEL_TOOLCHAIN",
                         "ZEL_COMPONENTS",
                         "ZEL_CONFIG",
                         "ZEL_DISABLED_COMPONENTS",
                         "ZEL_IGNORE",
                         "ZEL_GIT_CLONE_EXTRA_ARGS",
                         "ZEL_DEVICESUPPORT_SEARCH_PATH",
                         "ZEL_MPN_LIST",
                         "ZEL_APPINFO_DEPENDENCIES",
                         "ZEL_BUILD_LOCATION",
                         "ZEL_SKIP_CODE_GEN"};
    QMap<QString, QString> legacy{{"TARGET_DEVICE", "ZEL_DEVICE"},
                                  {"SEARCH", "ZEL_SEARCH"},
                                  {"TOOLCHAIN", "ZEL_TOOLCHAIN"},
                                  {"TARGET", "ZEL_TARGET"},
                                  {"COMPONENTS", "ZEL_COMPONENTS"},
                                  {"DISABLE_COMPONENTS", "ZEL_DISABLED_COMPONENTS"},
                                  {"ADDITIONAL_DEVICES", "ZEL_ADDITIONAL_DEVICES"},
                                  {"KV_FETCHLIBS_PATH", "ZEL_LIBS"},
                                  {"KV_FETCHLIBS_DEPS_PATH", "ZEL_DEPS"},
                                  {"KV_FETCHLIBS_SHARED_NAME", "ZEL_WKS_SHARED_NAME"},
                                  {"KV_FETCHLIBS_SHARED_PATH", "ZEL_WKS_SHARED_DIR"},
                                  {"FLOW_VERSION", "ZEL_FLOW_VERSION"},
                                  {"KV_TOOLS_PATH", "ZEL_TOOLS_DIR"},
                                  {"KV_SUPPORTED_TOOL_TYPES", "ZEL_DEVICE_PROGRAM_IDS"},
                                  {"APP_NAME", "ZEL_APP_NAME"},
                                  {"KV_IGNORE", "ZEL_IGNORE"},
                                  {"KV_FETCHLIBS_GLOBAL_PATH", "ZEL_GLOBAL_DIR"},
                                  {"KV_APP_PATH", "ZEL_APP_PATH"},
                                  {"KV_DEVICESUPPORT_SEARCH_PATH", "ZEL_DEVICESUPPORT_SEARCH_PATH"}};
    QMap<QString, QString> defaults{{"ZEL_IGNORE_EARLY_ACCESS_PACKS", "FALSE"},
                                    {"ZEL_TOOLS_MAKE", "FALSE"},
                                    {"ZEL_FLOW_VERSION", "1"},
                                    {"ZEL_BUILD_SUPPORT", "UNKNOWN"},
                                    {"ZEL_DEVICE_PROGRAM_IDS", ""},
                                    {"ZEL_APP_PATH", ""},
                                    {"ZEL_CORE_CONFIG", ""},
                                    {"ZEL_CORE_TYPE", ""},
                                    {"ZEL_CORE_NAME", ""},
                                    {"ZEL_ADDITIONAL_DEVICES", ""}};
};

// Built once, thread-safe, on first use.
const Tables &tables()
{
    static const Tables values;
    return values;
}

// The name each accepted variable is kept under, by the name it may come with (its own or a
// legacy one): one look-up per variable instead of a search of every list.
const QHash<QString, QString> &keptNames()
{
    static const QHash<QString, QString> names = [] {
        const Tables &t = tables();
        QHash<QString, QString> kept;
        // ZEL_TOOLS_DIR and ZEL_BUILD_SUPPORT sit in two lists; inserting them twice still maps
        // each to itself once.
        for (const QStringList *list : {&t.optional, &t.project, &t.application}) {
            for (const QString &name : *list)
                kept.insert(name, name);
        }
        for (auto it = t.legacy.cbegin(); it != t.legacy.cend(); ++it) {
            // An alias is kept only when its target is an accepted name, otherwise it is taken
            // out: TARGET_DEVICE maps to ZEL_DEVICE.
            if (kept.contains(it.value()))
                kept.insert(it.key(), it.value());
            else
                kept.remove(it.key());
        }
        return kept;
    }();
    return names;
}

} // namespace

AppProjectDataSet::AppProjectDataSet() = default;
AppProjectDataSet::~AppProjectDataSet() = default;

// Builds the tables now rather than at the first look-up.
void AppProjectDataSet::initTables()
{
    tables();
}

const QStringList &AppProjectDataSet::applicationVariables()
{
    return tables().application;
}

const QStringList &AppProjectDataSet::projectVariables()
{
    return tables().project;
}

const QStringList &AppProjectDataSet::optionalVariables()
{
    return tables().optional;
}

const QMap<QString, QString> &AppProjectDataSet::legacyNames()
{
    return tables().legacy;
}

const QMap<QString, QString> &AppProjectDataSet::variableDefaults()
{
    return tables().defaults;
}

// Unknown names are dropped without notice, and a legacy name writes its current one:
// setVariable("SEARCH", v) stores v under ZEL_SEARCH, replacing any earlier value.
void AppProjectDataSet::setVariable(const QString &name, const QString &value)
{
    const auto kept = keptNames().constFind(name);
    if (kept != keptNames().cend())
        m_variables.insert(*kept, value);
}

void AppProjectDataSet::fillDefaults(const std::shared_ptr<ISettings> &settings)
{
    const QMap<QString, QString> &defaults = tables().defaults;
    // Only absent names get a default, so values already read from a cache or set before stay.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!m_variables.contains(it.key()))
            m_variables.insert(it.key(), it.value());
    }
    const QString globalDir = QStringLiteral("ZEL_GLOBAL_DIR");
    if (!m_variables.contains(globalDir))
        m_variables.insert(globalDir, globalContentPath(settings));
    const QString config = QStringLiteral("ZEL_CONFIG");
    // A CONFIG variable that is set but empty still wins over "Debug" and gives an empty
    // configuration.
    if (!m_variables.contains(config))
        m_variables.insert(config, qEnvironmentVariableIsSet("CONFIG") ? qEnvironmentVariable("CONFIG")
                                                                       : QStringLiteral("Debug"));
}

AppProjectDataSet AppProjectDataSet::fromAppInfo(const AppInfo &app)
{
    QStringList names;
    for (const QDir &project : app.projectDirectories()) {
        // canonicalPath resolves links and is empty for a folder that does not exist, so the
        // absolute path is the fallback; only the last folder name is kept, e.g. /work/app/proj-a
        // gives proj-a.
        const QString canonical = project.canonicalPath();
        names.append(QFileInfo(canonical.isEmpty() ? project.absolutePath() : canonical).fileName());
    }
    return fromVariables({{QStringLiteral("ZEL_PROJECTS"), names.join(QLatin1Char(' '))},
                          {QStringLiteral("ZEL_TOOLS_DIR"), app.toolsDirectory()},
                          {QStringLiteral("ZEL_BUILD_SUPPORT"), app.buildSupport()}});
}

// Always typed APPLICATION with ZEL_QUERY 1; a key absent from the map is stored as an empty
// string, and every other key of the map is ignored.
AppProjectDataSet AppProjectDataSet::fromVariables(const QMap<QString, QString> &variables)
{
    AppProjectDataSet set;
    set.setVariable(kType, QStringLiteral("APPLICATION"));
    set.setVariable(QStringLiteral("ZEL_PROJECTS"), variables.value(QStringLiteral("ZEL_PROJECTS")));
    set.setVariable(QStringLiteral("ZEL_QUERY"), QStringLiteral("1"));
    set.setVariable(QStringLiteral("ZEL_TOOLS_DIR"), variables.value(QStringLiteral("ZEL_TOOLS_DIR")));
    set.setVariable(QStringLiteral("ZEL_BUILD_SUPPORT"), variables.value(QStringLiteral("ZEL_BUILD_SUPPORT")));
    return set;
}

bool AppProjectDataSet::intValue(const QString &name, int &out) const
{
    bool ok = false;
    // An absent name or a text that is not a base-10 integer both give 0 and false: "12" gives 12
    // and true, "x" gives 0 and false.
    out = m_variables.contains(name) ? m_variables.value(name).toInt(&ok, 10) : 0;
    if (!ok)
        out = 0;
    return ok;
}

bool AppProjectDataSet::hasType() const
{
    return m_variables.contains(kType);
}

bool AppProjectDataSet::isApplication() const
{
    return m_variables.value(kType) == QLatin1String("APPLICATION");
}

bool AppProjectDataSet::isProjectOrCombined() const
{
    const QString type = m_variables.value(kType);
    return type == QLatin1String("PROJECT") || type == QLatin1String("COMBINED");
}

bool AppProjectDataSet::typeIsKnown() const
{
    // A set without a type counts as known; only a present type other than the three listed fails.
    return !hasType() || isApplication() || isProjectOrCombined();
}

void AppProjectDataSet::setType(const QString &type)
{
    m_variables.insert(kType, type);
}

bool AppProjectDataSet::hasVariablesV3() const
{
    return missingVariablesV3().isEmpty();
}

bool AppProjectDataSet::hasVariablesBase() const
{
    return missingVariablesBase().isEmpty();
}

QStringList AppProjectDataSet::missingVariablesV3() const
{
    return missingOf(tables().application);
}

QStringList AppProjectDataSet::missingVariablesBase() const
{
    return missingOf(tables().project);
}

QStringList AppProjectDataSet::missingOf(const QStringList &names) const
{
    QStringList missing;
    for (const QString &name : names) {
        if (!m_variables.contains(name))
            missing.append(name);
    }
    return missing;
}

bool AppProjectDataSet::toolsMakeIsFalse() const
{
    // Without a type the presence of ZEL_COMPONENTS decides; with one, any ZEL_TOOLS_MAKE starting
    // with f or F counts, so "FALSE", "false" and "f" give true and an empty or absent value gives
    // false.
    if (!hasType())
        return m_variables.contains(QStringLiteral("ZEL_COMPONENTS"));
    return m_variables.value(QStringLiteral("ZEL_TOOLS_MAKE")).toLower().startsWith(QLatin1Char('f'));
}

bool AppProjectDataSet::readCacheFile(const QString &path)
{
    // Variables are loaded even when the result is false; the return value only tells whether the
    // file recorded its own current path.
    velden::config_toolkit::KvInputFile file(path, velden::config_toolkit::kvinputbound::kProperties);
    if (!file.isOpen())
        return false;
    file.device().setTextModeEnabled(true);
    QTextStream in(&file.device());
    QString line;
    QString cachedPath;
    bool hasCachedPath = false;
    while (in.readLineInto(&line)) {
        // Split at the first '=', so a value may itself hold '='; lines without one are skipped,
        // and names setVariable doesn't accept are dropped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (name == kCachePathVariable) {
            cachedPath = value;
            hasCachedPath = true;
        } else {
            setVariable(name, value);
        }
    }
    // Exact text comparison: the same file reached through another spelling of its path reads as
    // not matching.
    return hasCachedPath && cachedPath == QFileInfo(path).absoluteFilePath();
}

QByteArray AppProjectDataSet::cacheText(const QString &fileName) const
{
    // The cache-path line comes first, then one name=value line per variable in the map's
    // iteration order, all encoded as UTF-8.
    QString text = kCachePathVariable + QLatin1Char('=') + QFileInfo(fileName).absoluteFilePath() + QLatin1Char('\n');
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return text.toUtf8();
}

bool AppProjectDataSet::writeCacheFile(const QString &path) const
{
    // The cache sits in the project folder it describes, which owns it.
    return writeAndCommit(QFileInfo(path).absolutePath(), path, cacheText(path));
}

bool AppProjectDataSet::writeTo(const QString &fileName, QIODevice &device) const
{
    const QByteArray bytes = cacheText(fileName);
    // A short write is remembered, but the flush and close still run.
    const bool written = device.write(bytes) == bytes.size();
    // File devices are flushed so that a failed write to disk shows up here; other devices skip
    // this step.
    if (auto *file = qobject_cast<QFileDevice *>(&device); file && !file->flush()) {
        device.close();
        return false;
    }
    // The device is closed on every path, so callers can't keep writing to it.
    device.close();
    return written;
}

bool appInfoCacheIsStale(const QString &cachePath)
{
    // A non-empty ZEL__GAI_CACHE_INVALID forces every cache to count as stale.
    if (!qEnvironmentVariableIsEmpty("ZEL__GAI_CACHE_INVALID"))
        return true;
    AppProjectDataSet cached;
    // A cache that can't be opened or doesn't record its own path counts as not stale here.
    if (!cached.readCacheFile(cachePath))
        return false;
    return appInfoCacheIsStale(cached);
}

bool appInfoCacheIsStale(const AppProjectDataSet &cached)
{
    if (!qEnvironmentVariableIsEmpty("ZEL__GAI_CACHE_INVALID"))
        return true;
    // The environment names of the legacy variables, made once.
    static const QList<std::pair<QByteArray, QString>> legacy = [] {
        // Legacy names are turned into Latin-1 once because the environment functions take a char
        // pointer.
        QList<std::pair<QByteArray, QString>> names;
        const QMap<QString, QString> &map = AppProjectDataSet::legacyNames();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            names.append({it.key().toLatin1(), it.value()});
        return names;
    }();
    for (const auto &[environmentName, name] : legacy) {
        // Unset or empty legacy variables are ignored, so only a legacy variable given a value can
        // make a cache stale.
        if (qEnvironmentVariableIsEmpty(environmentName.constData()))
            continue;
        // Example: TARGET_DEVICE=x in the environment while the cache holds ZEL_DEVICE=y means
        // stale.
        if (qEnvironmentVariable(environmentName.constData()) != cached.value(name))
            return true;
    }
    return false;
}

} // namespace tessaly::zel::zelqueryapi
