#pragma once

#include "query/api/loadflags.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/zelcanceltoken.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {
class IOrvaneEnv;
}

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::IOrvaneEnv;
using zelqueryapi::LoadFlags;
using zelqueryapi::QueryAPIError;
using zelqueryapi::QueryAPIErrorList;
using zelqueryapi::ZelCancelToken;

/// The shared handle of an environment: the wrapper that made it destroys it (shutdown, then
/// delete) whatever copies remain; copies then hold an empty pointer.
using EnvHolder = std::shared_ptr<const std::unique_ptr<IOrvaneEnv, void (*)(IOrvaneEnv *)>>;

/// The shared toolkit's Qt object around the query environment: makes, owns and loads it,
/// relays its signals (steps filtered by a logging level) and switches the content mode and
/// the information level through its settings.
class EnvWrapper : public QObject
{
    Q_OBJECT
    struct Private
    {
    };

public:
    /// Makes the environment; createOrvaneEnv(0) when empty. For tests and tools with an
    /// environment of their own.
    using EnvFactory = std::function<IOrvaneEnv *()>;

    /// Empty on failure; the creation errors are appended to errors in both cases.
    static std::shared_ptr<EnvWrapper> create(bool defaultOperatingMode, int loggingLevel, QueryAPIErrorList &errors,
                                              const EnvFactory &factory = {});
    EnvWrapper(Private, EnvHolder env, int loggingLevel);
    ~EnvWrapper() override;

    IOrvaneEnv *env() const { return rawEnv(m_env); }
    EnvHolder sharedEnv() const { return m_env; }
    /// How many owners the holder has, this wrapper included.
    long sharedEnvUseCount() const { return m_env.use_count(); }
    /// The environment of the holder; null once its wrapper is gone.
    static IOrvaneEnv *rawEnv(EnvHolder env);

    /// The environment's answer: false when a load is already running.
    bool loadData(LoadFlags &flags, const std::optional<QDir> &applicationDirectory = std::nullopt,
                  const std::optional<ZelCancelToken::ptr_t> &token = std::nullopt);
    bool isLoading() const { return m_loading; }
    bool isLocalContentMode() const;
    /// Whether the operating mode setting is writable.
    bool isModeSwitchable() const;
    /// Sets the content mode (persist: also the setting); operatingModeChanged when it changed.
    void setLocalContentMode(bool localContent, bool persist);
    /// 0 low, 1 medium, 2 high.
    int informationLevel() const;
    void setInformationLevel(int level);
    /// Starts the super-manifest check; answered by superManifestCheck.
    void checkSuperManifest();
    void emitErrorsIfAny(const QueryAPIErrorList &errors);

    int loggingLevel() const { return m_loggingLevel; }

signals:
    void operatingModeChanged(bool localContent, bool modeSwitchable);
    void dataReady(tessaly::zel::zelqueryapi::LoadFlags f);
    void dataLoadError(tessaly::zel::zelqueryapi::QueryAPIErrorList errors);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(QString step);
    void finishStep(QString step, bool success);
    void verboseOutput(QString step);
    void errorsOccurred(tessaly::zel::zelqueryapi::QueryAPIErrorList errors) const;
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
    void superManifestCheck(bool isAvailable);

private:
    EnvHolder m_env;
    int m_loggingLevel;
    bool m_loading = false;
};

} // namespace tessaly::zel::shared_toolkit
