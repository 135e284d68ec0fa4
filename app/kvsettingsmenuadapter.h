#pragma once

#include "toolkit/environment/ikvsettingsmenumanager.h"

namespace tessaly::zel::shared_toolkit {
class SettingsMenuManager;
}

namespace velden::config_toolkit {

/// The environment's settings entry served by the shared toolkit's settings menu manager,
/// whose signals it relays as its own.
class KvSettingsMenuAdapter : public IKvSettingsMenuManager
{
    Q_OBJECT
public:
    KvSettingsMenuAdapter();
    ~KvSettingsMenuAdapter() override;

    void addSettingsMenu(QMenu *menu, QStatusBar *statusBar, EnvironmentProvider provider) override;
    void updateActionState() override;
    /// True holds back settingsChanged; false releases one held back.
    void setFlag(bool flag) override;

    tessaly::zel::shared_toolkit::SettingsMenuManager *manager() const { return m_manager; }

private:
    tessaly::zel::shared_toolkit::SettingsMenuManager *m_manager;
};

/// Lets every main window's settings menu hold the suite's settings entry.
void registerSettingsMenuManagerMaker();

} // namespace velden::config_toolkit
