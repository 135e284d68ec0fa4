#pragma once

#include "query/api/queryapierrorlist.h"

#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QStatusBar;

namespace tessaly::zel::zelqueryapi {
class IOrvaneEnv;
}

namespace velden::config_toolkit {

/// The suite's settings entry of a menu; the shared widgets implement it.
class IKvSettingsMenuManager : public QObject
{
    Q_OBJECT
public:
    using EnvironmentProvider = std::function<tessaly::zel::zelqueryapi::IOrvaneEnv *()>;
    using QObject::QObject;
    ~IKvSettingsMenuManager() override;

    /// Adds the settings entry to the menu; the provider (may be empty) gives the current
    /// query environment.
    virtual void addSettingsMenu(QMenu *menu, QStatusBar *statusBar, EnvironmentProvider provider) = 0;
    /// Enables or disables the entry from the environment's state.
    virtual void updateActionState() = 0;
    virtual void setFlag(bool flag) = 0;

signals:
    void settingsChanged();
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
};

using KvSettingsMenuManagerMaker = std::function<std::unique_ptr<IKvSettingsMenuManager>()>;

/// Registers the maker (an empty function removes it). GUI thread only.
void setSettingsMenuManagerMaker(KvSettingsMenuManagerMaker maker);
const KvSettingsMenuManagerMaker &settingsMenuManagerMaker();

/// NONE with an empty text when loaded; otherwise the ERROR whose text and detail ask to check
/// the connection or switch the manifest database.
tessaly::zel::zelqueryapi::QueryAPIError makeSuperManifestLoadError(bool loaded);

} // namespace velden::config_toolkit
