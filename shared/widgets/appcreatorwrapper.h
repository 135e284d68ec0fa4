#pragma once

#include "query/api/iapplicationcreator.h"
#include "shared/widgets/envwrapper.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::AppStructure;
using zelqueryapi::IApplicationCreator;
using zelqueryapi::SdkIdentity;

/// A Qt object in front of the query layer's application creator: relays its signals (steps
/// filtered by a level) and reports the environment's errors of each call with the name of
/// the application concerned.
class AppCreatorWrapper : public QObject
{
    Q_OBJECT
    struct Private
    {
    };

public:
    using ItemPtr = IApplicationCreator::ItemPtr;
    using Sdk = std::optional<SdkIdentity>;

    /// Empty for a null holder or when making the creator raised an ERROR or FATAL entry;
    /// the environment's errors are appended to errors.
    static std::shared_ptr<AppCreatorWrapper> create(EnvHolder env, int level, QueryAPIErrorList &errors, bool wait,
                                                     ZelCancelToken::ptr_t token);
    AppCreatorWrapper(Private, std::shared_ptr<IApplicationCreator> creator, EnvHolder env, int level);
    ~AppCreatorWrapper() override;

    bool createApplication(const QDir &app, const QDir &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const Sdk &sdk);
    bool createApplication(const ItemPtr &app, const QDir &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const Sdk &sdk);
    bool createApplication(const QDir &app, const ItemPtr &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const Sdk &sdk);
    bool createApplication(const ItemPtr &app, const ItemPtr &bsp, const QDir &target, const QString &appName,
                           const QString &bspName, const Sdk &sdk);
    bool loadAppStructure(const QString &directory, const std::optional<QString> &appName = std::nullopt);
    std::shared_ptr<IApplicationCreator> appCreator() const { return m_creator; }

signals:
    void applicationCreated(bool success);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(QString step);
    void finishStep(QString step, bool success);
    void verboseOutput(QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void appStructureReady(bool success, tessaly::zel::zelqueryapi::AppStructure appStructure);
    void errorsOccurred(tessaly::zel::zelqueryapi::QueryAPIErrorList errors, std::optional<QString> userAppName) const;

private slots:
    void slot_applicationCreated(bool success);
    void slot_appStructureReady(bool success, tessaly::zel::zelqueryapi::AppStructure appStructure);

private:
    /// Empties the environment's errors, runs the call, then reports what it collected.
    template <typename Call>
    bool forward(const std::optional<QString> &name, Call call);
    void emitEnvErrors(const std::optional<QString> &name);

    std::shared_ptr<IApplicationCreator> m_creator;
    EnvHolder m_env;
    int m_level;
    std::optional<QString> m_structureAppName;
    QString m_userAppName;
};

} // namespace tessaly::zel::shared_toolkit
