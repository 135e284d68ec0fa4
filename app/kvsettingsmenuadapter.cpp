/*
 * Adapts the shared toolkit's settings menu manager to the environment's IKvSettingsMenuManager
 * interface. Calls are forwarded to the owned manager, and its two signals are re-emitted as the
 * interface's own. registerSettingsMenuManagerMaker installs a factory that builds a new adapter
 * each time it is called.
 */
#include "app/kvsettingsmenuadapter.h"

#include "shared/widgets/settingsmenumanager.h"

#include <QMenu>

namespace velden::config_toolkit {

using tessaly::zel::shared_toolkit::SettingsMenuManager;

// The manager is a QObject child of the adapter, so it is deleted with it; the defaulted
// destructor relies on that ownership.
KvSettingsMenuAdapter::KvSettingsMenuAdapter() : m_manager(new SettingsMenuManager(this))
{
    connect(m_manager, &SettingsMenuManager::settingsChanged, this, &IKvSettingsMenuManager::settingsChanged);
    connect(m_manager, &SettingsMenuManager::statusMessage, this, &IKvSettingsMenuManager::statusMessage);
}

KvSettingsMenuAdapter::~KvSettingsMenuAdapter() = default;

void KvSettingsMenuAdapter::addSettingsMenu(QMenu *menu, QStatusBar *statusBar, EnvironmentProvider provider)
{
    m_manager->addSettingsMenu(menu, statusBar, std::move(provider));
}

void KvSettingsMenuAdapter::updateActionState()
{
    m_manager->updateActionState();
}

void KvSettingsMenuAdapter::setFlag(bool flag)
{
    m_manager->deferSettingsChanged(flag);
}

void registerSettingsMenuManagerMaker()
{
    setSettingsMenuManagerMaker([] { return std::make_unique<KvSettingsMenuAdapter>(); });
}

} // namespace velden::config_toolkit
