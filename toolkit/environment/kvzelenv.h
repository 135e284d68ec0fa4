#pragma once

#include "query/api/iorvaneenv.h"
#include "query/api/loadflags.h"
#include "query/api/queryapierrorlist.h"
#include "toolkit/core/kverrorinfo.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QMenu;
class QStatusBar;

namespace tessaly::zel::zelqueryapi {
class AppInfo;
class Program;
}

namespace velden::config_toolkit {

struct KvLibraryInfo;
class IKvSettingsMenuManager;
class IZelMemoryModel;

/// Makes and ends the query environment; the defaults are createOrvaneEnv and destroyOrvaneEnv.
struct KvOrvaneEnvFactory
{
    using Create = std::function<tessaly::zel::zelqueryapi::IOrvaneEnv *(
        int reserved, int argc, char **argv, tessaly::zel::zelqueryapi::QueryAPIErrorList &errors)>;
    Create create;
    /// Makes an environment that answers one question and is ended at once. The default
    /// one does not watch the settings folder: nobody hears of its changes, and releasing a
    /// watch stalls the caller for a few milliseconds now and then. Empty: create.
    Create createTemporary;
    std::function<void(tessaly::zel::zelqueryapi::IOrvaneEnv *)> destroy;
};

/// The configurator's view of the suite environment: decides whether the query environment is
/// used (a marker file "<program>.config" beside the first "props.json" above the program
/// suppresses it), creates it, relays and logs its signals, and keeps the design's folders,
/// an error list and the memory-model cache. One per application, GUI thread only.
class KvZelEnv : public QObject
{
    Q_OBJECT
public:
    using LoadFlags = tessaly::zel::zelqueryapi::LoadFlags;
    using QueryAPIError = tessaly::zel::zelqueryapi::QueryAPIError;
    using QueryAPIErrorList = tessaly::zel::zelqueryapi::QueryAPIErrorList;
    using OperatingMode = tessaly::zel::zelqueryapi::OperatingMode;
    using MemoryModelKey = std::pair<QString, QString>;

    /// argv must outlive the object (the process's argument vector does).
    KvZelEnv(int argc, char **argv, bool passLibraryOption, KvOrvaneEnvFactory factory = {});
    ~KvZelEnv() override;

    /// Whether the first folder holding "props.json", climbing from the program file's folder,
    /// also holds the program's marker "<complete base name>.config".
    static bool markerSuppressesQueryEnv(const QString &programFilePath);

    /// The application of the design, refreshed first when needed; empty without one.
    std::shared_ptr<tessaly::zel::zelqueryapi::AppInfo> applicationInfo();

    /// (Re)creates the query environment; drops the memory models.
    void initialize();

    /// The device database and library folders of the design, from the overridden paths, the
    /// design's application or the query environment's own search (a temporary one when there
    /// is none). Missing libraries of a design outside any application are requested for
    /// download. The stored design path is left as it was.
    KvLibraryInfo loadLibraryInfo(const QString &designPath);

    /// Code -1 with the message followed by the suggested solutions for the design path.
    static KvErrorInfo libraryErrorMessage(const QString &message, const QString &designPath);

    int argumentCount = 0;
    std::vector<char *> arguments;
    tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnv = nullptr;
    QueryAPIErrorList errors;
    bool applicationInfoStale = false;
    QString designFolder;
    QString applicationFolder;
    std::unique_ptr<IKvSettingsMenuManager> settingsMenuManager;
    bool passLibraryOption = false;
    std::map<MemoryModelKey, std::shared_ptr<IZelMemoryModel>> memoryModels;
    bool earlyAccessNoticeShown = false;
    /// Why the last attempt made no query environment: the initialisation when none was
    /// suppressed, or the passing one a library lookup makes when it was (code -1 with the
    /// environment's own messages: the file and the reason); else success.
    KvErrorInfo queryEnvFailure = KvErrorInfo::success();

signals:
    void dataReady(tessaly::zel::zelqueryapi::LoadFlags flags, tessaly::zel::zelqueryapi::QueryAPIErrorList errors);
    void dataLoadError(tessaly::zel::zelqueryapi::QueryAPIErrorList errors);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void downloadComplete(tessaly::zel::zelqueryapi::QueryAPIErrorList errors, QString asset, QString commit,
                          QString dir, bool success);
    void runnerFinished(bool success);
    void operatingModeChanged(tessaly::zel::zelqueryapi::OperatingMode newMode);
    void proxyServerChanged();
    void manifestDbSettingsChanged();
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
    void superManifestCheck(bool isAvailable);
    void settingsChanged();

public slots:
    /// Requests the download of a library folder ".../<asset>/<commit>"; downloadComplete follows.
    void requestAssetDownload(QString assetPath);
    /// Relays the global content manager's progress and completion (once).
    void requestAssetDownloadHelper();

private slots:
    void emitDataReady(tessaly::zel::zelqueryapi::LoadFlags flags);
    void emitDataLoadError(tessaly::zel::zelqueryapi::QueryAPIErrorList errors);
    void emitStreamStdout(QString msg);
    void emitStreamStderr(QString msg);
    void emitStartStep(int level, QString step);
    void emitLevelZeroStartStep(QString step);
    void emitFinishStep(int level, QString step, bool success);
    void emitLevelZeroFinishStep(QString step, bool success);
    void emitVerboseOutput(int level, QString step);
    void emitDownloadComplete(QString asset, QString commit, QString dir, bool success);
    void emitRunnerFinished(std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program, bool success);
    void emitProgramStreamStdout(std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program, QString text);
    void emitProgramStreamStderr(std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program, QString text);
    void emitStatusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
    void emitSuperManifestCheck(bool isAvailable);

private:
    friend KvErrorInfo appRunProgram(const QString &programId, const QStringList &arguments);
    friend void appObtainAsset(const QString &asset, const QString &commit, bool flag, bool force);

    void releaseQueryEnv();

    KvOrvaneEnvFactory m_factory;
};

/// Writes every entry to the log in category "LOCAL" at the level its severity selects;
/// warnings are written with QT_FATAL_WARNINGS lifted for the moment.
void logQueryErrors(const tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);

/// Puts the suite's settings entry into the menu when there is a query environment; the menu
/// is visible exactly when it holds an action. The hooks are accepted and not used.
void addSettingsMenu(QMenu *menu, QStatusBar *statusBar,
                     const std::function<bool(int, QString &)> &proxyHook,
                     const std::function<bool(tessaly::zel::zelqueryapi::OperatingMode)> &modeHook,
                     const std::function<void()> &thirdHook, bool followEnvironment,
                     const std::function<void()> &fourthHook);

/// Empties the environment object's and the query environment's error lists.
void appClearErrors();
/// Forgets the design path; the application information is stale when one was stored.
void appForgetDesignFolder();
/// Re-initialises the environment object and updates the settings entry.
void appReloadEnvironment();

} // namespace velden::config_toolkit
