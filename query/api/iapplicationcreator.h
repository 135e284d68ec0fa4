#pragma once

#include "query/api/sdkidentity.h"

#include <QDir>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {

class ManifestItem;

/// How an application lays out its projects.
enum class AppStructure : int {
    None = 0,    ///< no structure was read
    Untyped = 1, ///< the application folder is its only project
    Typed = 2,   ///< each project lies in a sub-folder named after it
};

/// The creator of new applications, as the environment hands it out. The operations answer
/// false until the creator itself is built; the signals are its whole interface to callers.
class IApplicationCreator : public QObject
{
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<ManifestItem>;

    using QObject::QObject;
    ~IApplicationCreator() override = default;

    /// Creates the application appName in its sub-folder of target from an application source
    /// (a template folder or a manifest item fetched with git) and a BSP source (a folder or an
    /// item). One creation at a time; the end comes as applicationCreated.
    virtual bool createApplication(const QDir &app, const QDir &bsp, const QDir &target, const QString &appName,
                                   const QString &bspName, const std::optional<SdkIdentity> &sdk);
    virtual bool createApplication(const ItemPtr &app, const QDir &bsp, const QDir &target, const QString &appName,
                                   const QString &bspName, const std::optional<SdkIdentity> &sdk);
    virtual bool createApplication(const QDir &app, const ItemPtr &bsp, const QDir &target, const QString &appName,
                                   const QString &bspName, const std::optional<SdkIdentity> &sdk);
    virtual bool createApplication(const ItemPtr &app, const ItemPtr &bsp, const QDir &target,
                                   const QString &appName, const QString &bspName,
                                   const std::optional<SdkIdentity> &sdk);
    /// Starts reading the structure of an application folder; answered by appStructureReady.
    virtual bool loadAppStructure(const QDir &directory);

signals:
    void applicationCreated(bool success);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void appStructureReady(bool success, tessaly::zel::zelqueryapi::AppStructure appStructure);
};

} // namespace tessaly::zel::zelqueryapi

Q_DECLARE_METATYPE(tessaly::zel::zelqueryapi::AppStructure)
