#pragma once

#include "toolkit/core/ikvappenvironment.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/windows/ikvwindowenvironment.h"

namespace velden::config_toolkit {

/// Answers the design, window and core libraries' environment interfaces from the running
/// application's environment object (the app functions).
class KvEnvironmentAdapter : public IKvDesignEnvironment, public IKvWindowEnvironment, public IKvAppEnvironment
{
public:
    // IKvDesignEnvironment
    std::shared_ptr<const velden::config_hw::client::IServerToolLookup> toolDb() const override;
    QString toolsDirectory() const override;
    KvResultOrError<QStringList> loadLibraryInfo(const QString &designPath) const override;
    QStringList bspMpnList(const QString &designPath) const override;
    void loadMemoryData(KvDcDevice *device, const QFileInfo &design) override;
    void clearMemoryModels() override;

    // IKvWindowEnvironment
    void appSetDesignFolder(const QString &fileName) override;
    void addSettingsMenu(QMenu *menu, QStatusBar *statusBar, std::function<bool()> canChange,
                         std::function<bool()> confirmChange, std::function<void()> changed, bool flag) override;
    KvResultOrError<KvDeviceLibraries> appLoadLibraryInfo(const QString &fileName) override;

    // IKvAppEnvironment
    KvResultOrError<QDir> toolFolder(const QString &toolName) const override;
    KvResultOrError<QString> toolExecutable(const QString &programId) const override;
    KvResultOrError<KvAssetInstanceList> assetInstances() const override;
    std::optional<KvResultOrError<KvLibraryAssetInfo>> knownLibraryAsset(const QDir &folder) const override;

    /// Registers one adapter behind the three interfaces (and the library dialog's device-db
    /// download), or removes it.
    static void registerAll(bool on);
};

} // namespace velden::config_toolkit
