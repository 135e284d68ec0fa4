#pragma once

#include "query/api/iapplicationcreator.h"
#include "query/api/loadflags.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/zelcanceltoken.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {
class IOrvaneEnv;
class IToolDb;
class ProjectInfo;
} // namespace tessaly::zel::zelqueryapi

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::AppStructure;
using zelqueryapi::IOrvaneEnv;
using zelqueryapi::IToolDb;
using zelqueryapi::LoadFlags;
using zelqueryapi::ProjectInfo;
using zelqueryapi::QueryAPIError;
using zelqueryapi::QueryAPIErrorList;
using zelqueryapi::ZelCancelToken;

class AppCreatorWrapper;
class EnvWrapper;
class ProjectChangeMgrWrapper;
class ZelEnv;

/// How a receiver of ZelEnv::errorsOccurred adjusts its console flags.
struct ConsoleOptions
{
    quint32 addFlags = 0;
    quint32 removeFlags = 0;
    bool active = false;
};

/// Errors filed in general and under an application or project name.
struct ErrorCollection
{
    QueryAPIErrorList general;
    QMap<QString, QueryAPIErrorList> named;

    /// ERROR and FATAL entries of the general and every named list.
    int errorCount() const;
    /// WARNING entries of the same lists.
    int warningCount() const;
    void clear();
};

/// What ZelEnv needs of the environment wrappers, which live in a library above it: the
/// wrapper library installs its implementation (ZelEnv::setExtension). The extension holds the
/// environment wrapper and the wrappers made through the singleton.
class ZelEnvExtension
{
public:
    virtual ~ZelEnvExtension();

    /// Drops the wrappers the extension keeps; throws std::runtime_error, before it drops
    /// anything a caller still holds, while a caller holds a wrapper or environment handle.
    virtual void releaseWrappers() = 0;
    /// Makes the new environment wrapper in place of the old one; its creation errors go to errors.
    virtual void replaceEnvironment(const ZelEnv &env, QueryAPIErrorList &errors) = 0;
    /// Connects the new wrapper, if any, to the singleton.
    virtual void connectEnvironment(ZelEnv &env) = 0;
    virtual std::shared_ptr<EnvWrapper> envWrapper() const = 0;
    /// The wrapper as a QObject, for string connections of the singleton; null without one.
    virtual QObject *envWrapperObject() const = 0;
    /// The wrapper's environment; null without one.
    virtual IOrvaneEnv *environment() const = 0;
    virtual std::shared_ptr<AppCreatorWrapper> createAppCreatorWrapper(ZelEnv &env, bool flag,
                                                                       ZelCancelToken::ptr_t token) = 0;
    virtual std::shared_ptr<ProjectChangeMgrWrapper>
    projectChangeMgrWrapper(ZelEnv &env, const std::shared_ptr<const ProjectInfo> &project) = 0;
    /// Starts the super-manifest check of the wrapper.
    virtual void checkSuperManifest() = 0;
};

/// The process-wide shared environment object: holds the environment wrapper (through the
/// extension), relays the signals of every wrapper, files the errors they report and offers
/// the tools database.
class ZelEnv : public QObject
{
    Q_OBJECT
public:
    /// The singleton, created on the first call.
    static ZelEnv *instance();
    /// False until the first instance() call.
    static bool isInstantiated();

    /// Installs the wrapper extension; replacing one drops the wrappers it holds.
    void setExtension(std::unique_ptr<ZelEnvExtension> extension);
    ZelEnvExtension *extension() const { return m_extension.get(); }

    /// Stored for the next resetEnvironment.
    void setEnvOptions(bool defaultOperatingMode, int loggingLevel);
    bool defaultOperatingMode() const { return m_defaultOperatingMode; }
    int loggingLevel() const { return m_loggingLevel; }

    /// Replaces the environment. Throws std::runtime_error while a caller still holds a
    /// wrapper or an environment handle; needs the wrapper extension.
    void resetEnvironment();
    /// Empty until resetEnvironment succeeded.
    std::shared_ptr<EnvWrapper> envWrapper() const;
    /// A new application creator wrapper; empty without environment or on failure.
    std::shared_ptr<AppCreatorWrapper> createAppCreatorWrapper(bool flag, ZelCancelToken::ptr_t token);
    /// The one change manager wrapper of the project; empty for a null project, without
    /// environment or on failure.
    std::shared_ptr<ProjectChangeMgrWrapper> projectChangeMgrWrapper(const std::shared_ptr<const ProjectInfo> &project);
    /// The folder name of the project's canonical directory: where its errors are filed.
    static QString projectName(const ProjectInfo &project);
    /// Asks whether the super-manifest is available; one superManifestCheck per call.
    void checkSuperManifest();

    /// The override when set or without environment, else the environment's tools database
    /// (empty when it is not loaded).
    std::shared_ptr<IToolDb> toolDb() const;
    void setToolDb(std::shared_ptr<IToolDb> toolDb) { m_toolDb = std::move(toolDb); }

    /// The shared all-zero options.
    static const ConsoleOptions &defaultConsoleOptions();
    ConsoleOptions &consoleOptions() { return m_consoleOptions; }
    void setConsoleOptionsActive(bool active) { m_consoleOptions.active = active; }
    void setReportEnvErrors(bool report) { m_reportEnvErrors = report; }
    bool reportEnvErrors() const { return m_reportEnvErrors; }

    /// Files the errors (DEBUG entries left out unless the level is the largest int) in the
    /// general list, or under the name; emits errorsOccurred when console options are active.
    void addErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name = std::nullopt,
                   const ConsoleOptions &options = defaultConsoleOptions(), bool noDuplicateCheck = false);
    void addError(const QueryAPIError &error, const std::optional<QString> &name = std::nullopt,
                  const ConsoleOptions &options = defaultConsoleOptions(), bool noDuplicateCheck = false);
    /// Files the errors as permanent, earlier and new errors at once, unfiltered.
    void addPermanentErrors(const QueryAPIErrorList &errors, const ConsoleOptions &options = defaultConsoleOptions());
    void addPermanentErrors(const QueryAPIError &error, const ConsoleOptions &options = defaultConsoleOptions());

    /// The general new errors, then those filed under the name, or under every name when the
    /// name is empty or absent. Valid until the next call.
    const QueryAPIErrorList &errors(const std::optional<QString> &name = std::nullopt);
    const QueryAPIErrorList &earlierErrors() const { return m_earlierErrors.general; }
    /// The earlier errors filed under the name; an empty list when there are none.
    const QueryAPIErrorList &earlierErrors(const QString &name) const;
    const QueryAPIErrorList &permanentErrors() const { return m_permanentErrors; }
    /// Errors filed and not yet acknowledged.
    const ErrorCollection &newErrors() const { return m_newErrors; }
    /// Moves the new errors to the earlier ones.
    void acknowledgeErrors();
    void clearNewErrors() { m_newErrors.clear(); }
    /// Empties the earlier and the new errors; the permanent ones stay.
    void clearAllErrors();

    /// The environment's first load of packs offers the early-access-pack notice; for the
    /// extension, on dataReady.
    void envDataLoaded(LoadFlags flags);
    bool earlyAccessPackNoticeShown() const { return m_earlyAccessPackNoticeShown; }

signals:
    void operatingModeChanged(bool localContent, bool modeSwitchable);
    void envDataReady(tessaly::zel::zelqueryapi::LoadFlags f);
    void envDataLoadError(tessaly::zel::zelqueryapi::QueryAPIErrorList errors);
    void envStreamStdout(QString msg);
    void envStreamStderr(QString msg);
    void envStartStep(QString step);
    void envFinishStep(QString step, bool success);
    void envVerboseOutput(QString step);
    void acApplicationCreated(bool success);
    void acStreamStdout(QString msg);
    void acStreamStderr(QString msg);
    void acStartStep(QString step);
    void acFinishStep(QString step, bool success);
    void acVerboseOutput(QString step);
    void acStartingGitCommand(QString text);
    void acFinishedGitCommand(QString text, bool success);
    void acAppStructureReady(bool success, tessaly::zel::zelqueryapi::AppStructure appStructure);
    void pcmCommitDone(bool success);
    void pcmStandardOutReady(QString text);
    void pcmStandardErrorReady(QString text);
    void pcmStartStep(QString step);
    void pcmFinishStep(QString step, bool success);
    void pcmVerboseOutput(QString step);
    void pcmStartingGitCommand(QString text);
    void pcmFinishedGitCommand(QString text, bool success);
    void pcmAssetComplete(QString asset);
    void errorsOccurred(tessaly::zel::zelqueryapi::QueryAPIErrorList errors, std::optional<QString> appOrProjectName);
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
    void superManifestCheck(bool isAvailable);
    void settingsChanged();

private slots:
    void onSettingsChanged();
    void onSuperManifestCheck(bool isAvailable);

private:
    ZelEnv();
    ~ZelEnv() override;
    QueryAPIErrorList filterErrors(const QueryAPIErrorList &errors) const;
    void emitErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name,
                    const ConsoleOptions &options);

    bool m_defaultOperatingMode = false;
    int m_loggingLevel;
    ConsoleOptions m_consoleOptions;
    bool m_reportEnvErrors = true;
    std::unique_ptr<ZelEnvExtension> m_extension;
    ErrorCollection m_newErrors;
    ErrorCollection m_earlierErrors;
    QueryAPIErrorList m_permanentErrors;
    std::shared_ptr<IToolDb> m_toolDb;
    bool m_earlyAccessPackNoticeShown = false;
    QMetaObject::Connection m_superManifestConnection;
};

} // namespace tessaly::zel::shared_toolkit
