/*
 * Turns a location, a chip signal, a (device, location, parameter) triple or an identifier name
 * into a selection in the configurator's device tabs. When a parameter is named, it also opens the
 * Parameters dock at that parameter. Each entry point resolves its input into a location object,
 * through the design-file manager or locationFromChipLocation, and hands it to gotoLocation.
 * gotoLocation reads the ids from the location's path, calls the injected selection callback and
 * reports a failure in an information box. The window, dock and view are held as QPointer, so a
 * destroyed dock or view is skipped in showParameter.
 */
#include "app/kvresourcenavigator.h"

#include "toolkit/core/kvplainmessagebox.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvlocationfromchiplocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>

#include <exception>

namespace velden::base_configurator {

using namespace velden::config_toolkit;

namespace {

// Looks the text up in the main window's translation context rather than in one of this class's
// own.
QString tr(const char *text)
{
    return QCoreApplication::translate("velden::base_configurator::KvConfiguratorMainWindow", text);
}

} // namespace

// The navigator is parented to the window, so it is deleted with it; the manager is a plain
// pointer that is dereferenced unchecked and must outlive the navigator.
KvResourceNavigator::KvResourceNavigator(QWidget *window, KvDesignFileManager *manager,
                                         SelectLocation selectLocation, QDockWidget *parametersDock,
                                         paramview::KvParamViewWidget *view)
    : QObject(window), m_window(window), m_manager(manager), m_selectLocation(std::move(selectLocation)),
      m_parametersDock(parametersDock), m_view(view)
{
}

KvResourceNavigator::~KvResourceNavigator() = default;

bool KvResourceNavigator::gotoLocation(const KvLocation *location, bool notifyUserOnFailure)
{
    if (!location)
        return false;
    const QStringList parts = location->path();
    // The path is read as device id, location id, a third part that is not read here, and
    // parameter id; a shorter path is rejected without any message to the user.
    if (parts.size() < 4)
        return false;
    const QString deviceId = parts.at(0);
    const QString locationId = parts.at(1);
    const QString paramId = parts.at(3);
    bool selected = false;
    // A missing or throwing callback counts as a failed selection, so the exception stays inside
    // this method and the user still gets the failure box below.
    try {
        selected = m_selectLocation && m_selectLocation(deviceId, locationId, paramId);
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Navigating to" << locationId << "failed:" << e.what();
    }
    if (selected) {
        // An empty parameter id means only the location is selected, and the dock is left as it
        // is.
        if (!paramId.isEmpty())
            showParameter(paramId);
        return true;
    }
    if (notifyUserOnFailure) {
        // An empty location id gives the generic text because there is no name to quote; for
        // example, the path (dev0, "", x, p) failing selection shows "Resource location is not
        // found".
        const QString text =
            locationId.isEmpty()
                ? tr("Cannot navigate. Resource location is not found.")
                : tr("Failed to navigate to '%1' for device '%2'. The location does not exist in the design.")
                      .arg(locationId, deviceId);
        showPlainMessage(m_window, QMessageBox::Information, text);
    }
    return false;
}

void KvResourceNavigator::showParameter(const QString &paramId)
{
    if (m_parametersDock) {
        // Triggering the dock's toggle action shows it and keeps that action's checked state in
        // step with the dock.
        if (!m_parametersDock->isVisible())
            m_parametersDock->toggleViewAction()->activate(QAction::Trigger);
        // A dock tabbed behind another counts as visible: its tab is brought to the front.
        m_parametersDock->raise();
    }
    if (m_view)
        m_view->gotoParameter(paramId);
}

void KvResourceNavigator::gotoSignal(const QString &deviceId, const QString &signalId)
{
    // The location is owned here only until gotoLocation returns; a null result makes gotoLocation
    // return false without showing a box.
    const std::unique_ptr<KvLocationInfoLocation> target = locationFromChipLocation(deviceId, signalId);
    gotoLocation(target.get(), true);
}

void KvResourceNavigator::onGotoLocationRequested(const QString &deviceId, const QString &locationId,
                                                  const QString &paramId)
{
    // A lookup that finds nothing yields null, which gotoLocation rejects silently; only a found
    // location that cannot be selected shows a message.
    const std::unique_ptr<KvLocationInfoLocation> target = m_manager->findLocation(deviceId, locationId, paramId);
    gotoLocation(target.get(), true);
}

void KvResourceNavigator::onGotoResourceRequested(const QString &identifierName)
{
    std::unique_ptr<KvLocationInfoLocation> target;
    // A lookup that throws is logged and then treated like a missing name, so the user sees the
    // not-found box in either case.
    try {
        target = m_manager->findLocationByName(identifierName);
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Looking up the resource" << identifierName << "failed:" << e.what();
    }
    if (!target) {
        showPlainMessage(m_window, QMessageBox::Information,
                         tr("Cannot find a resource with the name '%1' to navigate to.").arg(identifierName));
        return;
    }
    gotoLocation(target.get(), true);
}

} // namespace velden::base_configurator
