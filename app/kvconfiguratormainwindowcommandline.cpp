// The window's part of the start-up: the command line's design, the device change it asks
// for, the placeholder and the hint for a program started outside a project.

#include "app/kvconfiguratormainwindow.h"

#include "toolkit/core/logcategories.h"
#include "toolkit/design/ikvdccatalog.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcmodule.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/windows/kvcommandlineoptions.h"
#include "toolkit/core/kvplainmessagebox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

#include <optional>

namespace velden::base_configurator {

using namespace velden::config_toolkit;

namespace {

/// The MPNs of a --set-device value: carriage returns, commas and blanks separate them.
QStringList splitSetDeviceValue(const QString &value)
{
    static const QRegularExpression separators(QStringLiteral("[\\r, ]"));
    return value.split(separators, Qt::SkipEmptyParts);
}

/// The device the MPN stands for: the part itself, or a module's first component.
KvDcDevice *deviceForMpn(IKvDcCatalog &catalog, const QString &mpn)
{
    devicedb::KvDcPart *part = catalog.findPart(mpn);
    if (auto *device = dynamic_cast<KvDcDevice *>(part))
        return device;
    if (auto *module = dynamic_cast<devicedb::KvDcModule *>(part)) {
        const auto components = module->getComponents();
        if (!components.empty())
            return catalog.findDevice(components.front().name);
    }
    return nullptr;
}

} // namespace

void KvConfiguratorMainWindow::setLogFiles(const QString &path)
{
    logFiles = path.isEmpty() ? QStringList() : QStringList{path};
}

// A failure escaping from here is reported by the base window's command-line step.
void KvConfiguratorMainWindow::handleCommandLine(const KvCommandLineOptions &options)
{
    KvMainWindowWithDesignFileSupport::handleCommandLine(options);

    std::optional<QStringList> request;
    if (options.wasGiven(options.setDeviceOptionName))
        request = splitSetDeviceValue(options.value(options.setDeviceOptionName));

    const QString designFile = options.designFile();
    if (QFile::exists(designFile) && request && !request->isEmpty()) {
        // A design that did not open has been reported already; there is nothing to change.
        if (!manager->fileName().isEmpty() && !changeDevicesFromCommandLine(*request))
            return;
    }
    centralPanel()->setText(tr("<a href='#open'>Open</a> an existing *.velden file to edit it."));
    offerProjectContext();
}

bool KvConfiguratorMainWindow::changeDevicesFromCommandLine(const QStringList &mpns)
{
    const QString newMpn = mpns.first();
    IKvDcCatalog *catalog = manager->deviceCatalog();
    KvDcDevice *newDevice = catalog ? deviceForMpn(*catalog, newMpn) : nullptr;
    // A design without devices, or whose first device the catalog does not know, cannot be
    // compared: answered like an unknown part number.
    const QStringList current = newDevice ? manager->deviceMpns() : QStringList();
    KvDcDevice *oldDevice = current.isEmpty() ? nullptr : catalog->findDevice(current.first());
    if (!newDevice || !oldDevice) {
        const QString missing = newDevice && !current.isEmpty() ? current.first() : newMpn;
        exitWithChangeError(tr("Error encountered changing MCU:\nDevice not found: %1\nPlease select a device that is "
                               "supported by this software package.\nApplication will now exit.")
                                .arg(missing));
        return false;
    }
    if (oldDevice->getDeviceCategory() != newDevice->getDeviceCategory()) {
        exitWithChangeError(
            tr("Error encountered changing MCU:\nOld MCU %1 and new MCU %2 are too different.\nApplication will now exit.")
                .arg(current.first(), newMpn));
        return false;
    }
    changeDevices(mpns);
    return true;
}

void KvConfiguratorMainWindow::exitWithChangeError(const QString &text)
{
    // The part numbers are the user's own input: shown as plain text.
    config_toolkit::showPlainMessage(this, QMessageBox::Critical, text);
    QCoreApplication::exit(1);
}

void KvConfiguratorMainWindow::offerProjectContext()
{
    if (!appQueryEnv() && designEnvironment().loadLibraryInfo(QString()).error().code() != 0) {
        // No environment could be made at all (a settings file that does not read): the start
        // ends with its own cause instead of going on as stand-alone.
        if (const KvZelEnv *env = appZelEnv(); env && env->queryEnvFailure.isError()) {
            const QString cause = env->queryEnvFailure.message().trimmed();
            qCCritical(lcLocal).noquote() << cause;
            config_toolkit::showPlainMessage(this, QMessageBox::Critical, cause);
            QCoreApplication::exit(1);
            return;
        }
        const QString hint = tr("To set the project context in stand-alone operation, start the %1 from the IDE with "
                                "your loaded project. Refer to the %2 for more details.")
                                 .arg(QCoreApplication::applicationName(), QStringLiteral("%1"));
        centralPanel()->setText(hint.arg(tr("<a href='#help'>user guide</a>")));
        const QString scheme = QStringLiteral("internal");
        QDesktopServices::setUrlHandler(scheme, this, "handleInteralLinkActivated");
        const QPointer<KvConfiguratorMainWindow> self(this);
        manager->userPrompts()->showInformation(hint.arg(tr("<a href='%1:#help'>user guide</a>").arg(scheme)),
                                                QString(), QString());
        QDesktopServices::unsetUrlHandler(scheme);
        if (!self)
            return;
    }
    connect(centralPanel(), &KvConditionalWidgetBase::linkActivated, this, &KvConfiguratorMainWindow::linkActivated);
}

} // namespace velden::base_configurator
