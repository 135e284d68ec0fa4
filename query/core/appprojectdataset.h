#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class AppInfo;
class ISettings;

/// The make variables of one application or project, from the "get_app_info" output or its
/// cache file: only known names are kept, older names under their current ones. Copies share
/// the map until one of them changes it.
class AppProjectDataSet
{
public:
    AppProjectDataSet();
    virtual ~AppProjectDataSet();

    /// Builds the shared name tables; later calls do nothing.
    static void initTables();
    static const QStringList &applicationVariables();
    static const QStringList &projectVariables();
    static const QStringList &optionalVariables();
    /// Older variable names and the current name each stands for.
    static const QMap<QString, QString> &legacyNames();
    static const QMap<QString, QString> &variableDefaults();

    /// Stores the value under the variable's current name; unknown names are dropped.
    void setVariable(const QString &name, const QString &value);
    /// Adds the defaults a make-output set lacks: the table's, "ZEL_GLOBAL_DIR" (the global
    /// content path) and "ZEL_CONFIG" (CONFIG, else "Debug").
    void fillDefaults(const std::shared_ptr<ISettings> &settings);

    /// The application-type set of a loaded application, or of a variable map.
    static AppProjectDataSet fromAppInfo(const AppInfo &app);
    static AppProjectDataSet fromVariables(const QMap<QString, QString> &variables);

    const QMap<QString, QString> &variables() const { return m_variables; }
    bool contains(const QString &name) const { return m_variables.contains(name); }
    QString value(const QString &name) const { return m_variables.value(name); }

    /// The value as a decimal integer; false (and 0) when missing or not a number.
    bool intValue(const QString &name, int &out) const;
    bool hasType() const;
    bool isApplication() const;
    bool isProjectOrCombined() const;
    /// "ZEL_TYPE" absent, or one of "APPLICATION", "PROJECT", "COMBINED" (case-sensitive).
    bool typeIsKnown() const;
    /// Stores "ZEL_TYPE" without the name check.
    void setType(const QString &type);
    bool hasVariablesV3() const;
    bool hasVariablesBase() const;
    QStringList missingVariablesV3() const;
    QStringList missingVariablesBase() const;
    /// With a type: "ZEL_TOOLS_MAKE" begins with "f" (any case). Without: "ZEL_COMPONENTS" present.
    bool toolsMakeIsFalse() const;

    /// Loads the file; true only when its "ZEL_CACHE_FULLPATH" line names this very path
    /// (its variables are stored either way).
    bool readCacheFile(const QString &path);
    /// Writes through the checked writer, its folder owning it; false leaves the old file as it was.
    bool writeCacheFile(const QString &path) const;
    /// Writes the cache text for the file name onto the open device, flushes and closes it;
    /// false when a write failed.
    bool writeTo(const QString &fileName, QIODevice &device) const;

private:
    QByteArray cacheText(const QString &fileName) const;
    QStringList missingOf(const QStringList &names) const;

    QMap<QString, QString> m_variables;
};

/// True when the cache must not be used: ZEL__GAI_CACHE_INVALID is set, or an environment
/// variable named like an older make variable differs from the cached current one.
bool appInfoCacheIsStale(const QString &cachePath);
/// The same test on a cache already read (its "ZEL_CACHE_FULLPATH" named its own path).
bool appInfoCacheIsStale(const AppProjectDataSet &cached);

} // namespace tessaly::zel::zelqueryapi
