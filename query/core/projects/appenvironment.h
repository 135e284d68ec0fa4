#pragma once

#include "query/core/appprojectdataset.h"
#include "query/core/pathhelpers.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {

class ISettings;
class Logger;
class QueryAPIErrorList;
class Runner;
class ScanCache;
class ZelCancelToken;
class ZelProjectInfo;

using MakeVariables = QMap<QString, QString>;

/// The make variables of an application and of each of its projects, one folder at a time:
/// from the folder's ".zelqueryapi" cache when it is current, else from "make get_app_info" run
/// through the suite's bash. Accepted data sets are kept per project folder name. One object
/// serves one load and ends it with exactly one dataReady or errorOccurred (none when load
/// returns false).
/// What the cache freshness tests of one load learn about makefiles: each file's kind and times
/// from one status call, each makefile's includes read once, each folder's BSP makefiles listed
/// once. The caches of an application and its projects share the BSP makefiles; a load reads
/// them once. Valid while nothing writes makefiles: empty it when make runs.
class MakefileWalk
{
public:
    /// The file's times and kind (links followed); nullopt when it does not exist.
    const std::optional<FileTimes> &status(const QString &path);
    /// `makefileIncludes` of the makefile.
    const QStringList &includes(const QString &makefile);
    /// `findBspMakefiles` of the folder.
    bool bspMakefiles(const QString &dir, QStringList &makefiles);
    void clear();

private:
    QHash<QString, std::optional<FileTimes>> m_status;
    QHash<QString, QStringList> m_includes;
    QHash<QString, std::optional<QStringList>> m_bspMakefiles;
};

class AppEnvironment : public QObject
{
    Q_OBJECT
public:
    using DoneCallback = std::function<void(bool ok, const MakeVariables &variables, bool ranMake)>;

    /// A null token is replaced by a token of its own.
    AppEnvironment(Logger *logger, QueryAPIErrorList *errors, bool cancellable,
                   std::shared_ptr<ZelCancelToken> cancelToken, const QDir &toolsDir,
                   std::shared_ptr<ISettings> settings);
    ~AppEnvironment() override;

    /// An empty map or a map of make overrides runs make (or reads the cache); any other map is
    /// taken as the application's data itself.
    bool load(const QDir &dir, const MakeVariables &variables);

    // What the loader reads.
    QDir rootDir() const { return m_rootDir; }
    int appKind() const { return m_appKind; }
    int flowVersion() const { return m_flowVersion; }
    QString buildSupport() const { return m_buildSupport; }
    int totalMakeTime() const { return m_totalMakeTime; }
    const QMap<QString, AppProjectDataSet> &dataSets() const { return m_dataSets; }
    QStringList pendingProjects() const { return m_pendingProjects; }

    // Checks and merging of the data sets.
    bool processData(const QDir &dir, const MakeVariables &variables);
    bool checkQueryVersion(const AppProjectDataSet &data);
    bool acceptApplication(const QDir &dir, const AppProjectDataSet &data);
    bool acceptProject(const QDir &dir, const AppProjectDataSet &data);
    /// ZEL_LIBS and ZEL_DEPS name folders inside the project (reported when not).
    bool checkProjectFolders(const QDir &dir, const AppProjectDataSet &data);
    void reportIncomplete(const QString &context, const QStringList &missing);
    /// Fills the project from its data set and scans its assets; the scan's result. The
    /// projects of one load share the scan's cache of folders and files.
    bool fillProjectInfo(ZelProjectInfo &project, ScanCache *cache = nullptr);
    /// The one tools folder of all projects; false (reported) when one lacks it or they differ.
    bool commonToolsDir(QString &toolsDir);
    bool projectHasVariable(const QString &project, const QString &name) const;
    QString projectValue(const QString &project, const QString &name) const;

    /// The cached data of the folder when the cache is current and fits the overrides.
    std::optional<AppProjectDataSet> cachedData(const QDir &dir, const MakeVariables &overrides) const;
    bool cacheMatchesRequest(const AppProjectDataSet &data, const MakeVariables &overrides) const;

signals:
    void dataReady();
    void errorOccurred();
    void startStep(int level, QString msg);
    void finishStep(int level, QString msg, bool success);
    void verboseOutput(int level, QString msg);

private:
    bool runGetAppInfo(const QDir &dir, DoneCallback done, const MakeVariables &overrides);
    void startMake(const QString &makePath, const QStringList &arguments, const QDir &dir);
    void makeFinished(bool success);
    void appDataReceived(bool ok, const MakeVariables &variables, bool ranMake);
    void loadNextProject();
    void addError(const QString &text, int logLevel);

    Logger *m_logger;
    QueryAPIErrorList *m_errors;
    QMap<QString, AppProjectDataSet> m_dataSets;
    int m_appKind = 0;
    int m_flowVersion = 1;
    DoneCallback m_doneCallback;
    QStringList m_pendingProjects;
    QDir m_rootDir;
    QDir m_currentDir;
    bool m_isApplicationData = true;
    std::unique_ptr<Runner> m_runner;
    int m_totalMakeTime = 0;
    qint64 m_makeStartTime = 0;
    MakeVariables m_overrides;
    QString m_buildSupport;
    bool m_cancellable;
    std::shared_ptr<ZelCancelToken> m_cancelToken;
    QDir m_toolsDir;
    std::shared_ptr<ISettings> m_settings;
    QMetaObject::Connection m_cancelConnection;
    mutable MakefileWalk m_makefileWalk;
};

/// The cache file exists and is not newer than now, and every makefile (relative names against
/// the cache's folder) exists, is not newer than now and not newer than the cache. A birth time
/// is tested only where the file system records one.
bool cacheIsCurrent(const QString &cachePath, const QStringList &makefiles);
bool cacheIsCurrent(const QString &cachePath, const QStringList &makefiles, MakefileWalk &walk);
/// The makefiles of the cache file's folder, its BSPs' "bsp.mk" (else the parent's) and all
/// they include, breadth first, each once.
QStringList projectMakefiles(const QString &path);
QStringList projectMakefiles(const QString &path, MakefileWalk &walk);
/// The absolute paths named by the "include" and "-include" lines of the makefile; names
/// holding "$" are skipped.
QStringList makefileIncludes(const QString &makefile);
/// Appends the "bsp.mk" of every "bsps/TARGET_*" folder of the folder; true when one was found.
bool findBspMakefiles(const QString &dir, QStringList &makefiles);
/// At most two entries, each "ZEL_TOOLCHAIN", "ZEL_TARGET" or "ZEL_TOOLS_DIR" (an empty map too).
bool isMakeOverrideSet(const MakeVariables &variables);
/// The variables of "get_app_info" output lines: the first "NAME=value" found in a line, the
/// value trimmed; a later line for a name wins; lines without one are skipped.
MakeVariables parseMakeOutput(const QStringList &lines);

// Queries on plain variable maps.
bool isApplicationVariables(const MakeVariables &variables);
bool hasBlankTargetDevice(const MakeVariables &variables);
/// The "tools_<major>?<minor>" name with the greatest pair; the first of equals.
QString newestToolsDirectoryName(const QStringList &names);

} // namespace tessaly::zel::zelqueryapi
