// The window's navigation, parameter edits, external tools and personality update.

#include "app/kvconfiguratormainwindow.h"

#include "app/kvexternaltoollauncher.h"
#include "app/kvparameteredithooks.h"
#include "app/kvpersonalityupdateresults.h"
#include "app/kvresourcenavigator.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/windows/ikvdccatalog.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QFileInfo>

namespace velden::base_configurator {

// Collects the root folder of each device library path that the manager reports, as absolute
// paths, in the manager's order. Duplicates are kept.
QStringList KvConfiguratorMainWindow::designLibraryFolders() const
{
    QStringList folders;
    for (const QString &path : manager->deviceLibraryPaths())
        folders.append(config_toolkit::libraryRootFolder(path).absolutePath());
    return folders;
}

// Finds the library folder that holds the catalog part of the first design device with this id. It
// returns the first folder whose canonical path, followed by a slash, starts the part's canonical
// folder. When nothing matches, there is no catalog, or the part is unknown, it falls back to the
// only folder if there is exactly one, and otherwise returns empty.
QString KvConfiguratorMainWindow::declaringLibraryFolder(const QString &deviceId)
{
    const QStringList folders = designLibraryFolders();
    if (folders.isEmpty())
        return QString();
    config_toolkit::IKvDcCatalog *catalog = manager->deviceCatalog();
    for (const config_toolkit::KvDeviceInfo &device : manager->devices()) {
        // Without a catalog every device is skipped, which leads straight to the single-folder
        // fallback.
        if (device.id() != deviceId || !catalog)
            continue;
        const config_toolkit::devicedb::KvDcDevice *part = catalog->findDevice(device.mpn());
        // canonicalFilePath is empty for a folder that does not exist, so a part whose folder is
        // missing ends the search.
        const QString partFolder = part ? QFileInfo(part->getFolder().absolutePath()).canonicalFilePath() : QString();
        if (partFolder.isEmpty())
            break;
        for (const QString &folder : folders) {
            const QString root = QFileInfo(folder).canonicalFilePath();
            // The appended slash keeps root /libs/a from matching a part in /libs/ab/x. A part
            // folder equal to the root itself does not match either.
            if (!root.isEmpty() && partFolder.startsWith(root + QLatin1Char('/')))
                return folder;
        }
        // Only the first device carrying the id is examined. Later ones with the same id are never
        // checked.
        break;
    }
    return folders.size() == 1 ? folders.front() : QString();
}

// Made on the first call with the window, manager, parameter view widget and a callback that
// reruns updateParameters. Later calls return the same object.
KvParameterEditHooks *KvConfiguratorMainWindow::editHooks()
{
    if (!parameterEditHooks) {
        parameterEditHooks =
            new KvParameterEditHooks(this, manager, parameterViewWidget->widget(), [this] { updateParameters(); });
    }
    return parameterEditHooks;
}

// Made on the first call. Location jumps requested by the navigator are routed through the devices
// widget's gotoLocation.
KvResourceNavigator *KvConfiguratorMainWindow::navigator()
{
    if (!resourceNavigator) {
        resourceNavigator = new KvResourceNavigator(
            this, manager,
            [this](const QString &deviceId, const QString &locationId, const QString &paramId) {
                return devices()->gotoLocation(deviceId, locationId, paramId);
            },
            parametersDock, parameterViewWidget->widget());
    }
    return resourceNavigator;
}

void KvConfiguratorMainWindow::gotoSignal(QString deviceId, QString signalId)
{
    navigator()->gotoSignal(deviceId, signalId);
}

bool KvConfiguratorMainWindow::gotoLocation(const config_toolkit::KvLocation *location, bool notifyUserOnFailure)
{
    return navigator()->gotoLocation(location, notifyUserOnFailure);
}

// Delegates confirmation, saving and starting to launchExternalTool. Its success result is dropped
// here.
void KvConfiguratorMainWindow::launchCustomTool(config_toolkit::ZelCustomToolView info)
{
    launchExternalTool(this, manager, info);
}

void KvConfiguratorMainWindow::updateAllPersonalities()
{
    runPersonalityUpdate(this, manager);
}

void KvConfiguratorMainWindow::onParameterEdited(const config_toolkit::ZelParamView &param, const QString &value)
{
    editHooks()->onParameterEdited(param, value);
}

void KvConfiguratorMainWindow::reportSetParameterFailure(const QString &message)
{
    // The plain message is wrapped into error info before it goes to the edit hooks.
    editHooks()->reportSetParameterFailure(config_toolkit::makeErrorInfo(message));
}

void KvConfiguratorMainWindow::onResetParametersRequested(const QString &deviceId, const QString &locationId,
                                                          const QString &displayName)
{
    editHooks()->onResetParametersRequested(deviceId, locationId, displayName);
}

void KvConfiguratorMainWindow::onGotoResourceRequested(const QString &name)
{
    navigator()->onGotoResourceRequested(name);
}

void KvConfiguratorMainWindow::onGotoLocationRequested(const QString &deviceId, const QString &locationId,
                                                       const QString &paramId)
{
    navigator()->onGotoLocationRequested(deviceId, locationId, paramId);
}

QString KvConfiguratorMainWindow::locationLabel(const QString &deviceId, const QString &locationId,
                                                const QString &text)
{
    return editHooks()->locationLabel(deviceId, locationId, text);
}

QString KvConfiguratorMainWindow::gotoTargetLabel(const QString &deviceId, const QString &locationId,
                                                  const QString &text)
{
    return editHooks()->gotoTargetLabel(deviceId, locationId, text);
}

} // namespace velden::base_configurator
