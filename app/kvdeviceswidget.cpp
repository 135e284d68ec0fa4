/*
 * Builds the central tabbed area. rebuild clears the tabs and adds one resource page per design
 * device whose location model is not empty, and records every device's location signature along
 * the way. m_tabDevices maps tab index to device id. m_active gates notices, tab changes and
 * selection forwarding. The selected device and each page's settings persist in the native
 * settings store under the KvDevicesWidget group: setActive writes them and rebuild reads the
 * saved selection back.
 */
#include "app/kvdeviceswidget.h"

#include "panels/kvhwresourceswidget.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QGridLayout>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>

namespace velden::base_configurator {

using config_toolkit::IKvDcCatalog;
using config_toolkit::KvDesignFileManager;
using config_toolkit::KvDeviceInfo;
using config_toolkit::KvLocationInfo;

namespace {

// Settings group and key for the remembered device tab. Each device's page settings go into a
// subgroup named by the device id.
const QString kGroup = QStringLiteral("KvDevicesWidget");
const QString kCurrentSelection = QStringLiteral("currentSelection");

// The devices of the open design; none when they cannot be read.
std::vector<KvDeviceInfo> devicesOf(KvDesignFileManager *manager)
{
    // With no manager or no open file the manager is not asked at all.
    if (!manager || manager->fileName().isEmpty())
        return {};
    // An exception from reading the devices is logged and turned into an empty list. Callers then
    // treat it exactly like a design with no devices.
    try {
        return manager->devices();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Reading the design's devices failed:" << e.what();
    }
    return {};
}

} // namespace

// Each model is built on the stack and dropped after its keys are taken. A later device with a
// repeated id overwrites the earlier entry.
KvLocationSignatures designLocationSignatures(KvDesignFileManager *manager)
{
    KvLocationSignatures signatures;
    for (const KvDeviceInfo &device : devicesOf(manager)) {
        const KvLocationInfoModel model(manager, device.id(),
                                        groupLocationsByCategory(manager, manager->deviceCatalog(), device));
        signatures[device.id()] = model.locationKeys();
    }
    return signatures;
}

// The manager argument is unused. The tab bar always shows, even for a single tab, and the layout
// has no margins or spacing.
KvDevicesWidget::KvDevicesWidget(KvDesignFileManager *, QWidget *parent) : QWidget(parent)
{
    m_tabWidget = new QTabWidget;
    m_tabWidget->setFocusPolicy(Qt::StrongFocus);
    m_tabWidget->setDocumentMode(true);
    m_tabWidget->setTabBarAutoHide(false);
    auto *layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabWidget);
}

KvDevicesWidget::~KvDevicesWidget() = default;

KvLocationSignatures KvDevicesWidget::rebuild(KvLocationSignatures &result, KvDesignFileManager *manager, bool active)
{
    result.clear();
    // With updates off and currentChanged disconnected, removing and adding tabs neither repaints
    // nor calls handleSelectedTabChanged once per tab.
    m_tabWidget->setUpdatesEnabled(false);
    disconnect(m_tabWidget, &QTabWidget::currentChanged, this, &KvDevicesWidget::handleSelectedTabChanged);

    // Runs before the old tabs are removed, so their current device and page settings are still
    // there to be saved.
    setActive(active);

    // Index 0 is taken repeatedly until no tab is left. Each page is disabled and its deletion
    // deferred to the event loop.
    while (m_tabWidget->count() > 0) {
        QWidget *tab = m_tabWidget->widget(0);
        tab->setEnabled(false);
        m_tabWidget->removeTab(0);
        tab->deleteLater();
    }
    // Cleared because the indices of the new tabs start again at 0.
    m_tabDevices.clear();

    const std::unique_ptr<QSettings> store = config_toolkit::KvAppSettings::nativeStore();
    store->beginGroup(kGroup);
    const QString savedDevice = store->value(kCurrentSelection).toString();

    IKvDcCatalog *catalog = manager ? manager->deviceCatalog() : nullptr;
    for (const KvDeviceInfo &device : devicesOf(manager)) {
        auto *model = new KvLocationInfoModel(manager, device.id(), groupLocationsByCategory(manager, catalog, device),
                                              this);
        // The signature is recorded even for a device whose model is empty and so gets no tab. The
        // result can therefore name more devices than there are tabs.
        result[device.id()] = model->locationKeys();
        if (model->isEmpty()) {
            model->deleteLater();
            continue;
        }
        // The page receives the store positioned in its device's group, which is closed again
        // right after construction.
        store->beginGroup(device.id());
        auto *page = new KvHwResourcesWidget(manager, device.id(), model, store.get(), this);
        store->endGroup();
        const int index = m_tabWidget->addTab(page, device.displayName());
        // Tabs are only appended, so the index equals the tab count minus one.
        m_tabDevices[index] = device.id();
        // This selection happens while currentChanged is disconnected. The single selectionChanged
        // emitted after the loop stands in for it.
        if (device.id() == savedDevice)
            m_tabWidget->setCurrentIndex(index);
        connect(page, &KvHwResourcesWidget::selectionChanged, this, &KvDevicesWidget::selectionChanged);
        connect(page, &KvHwResourcesWidget::memoryDataChanged, this, &KvDevicesWidget::memoryDataChanged);
        connect(page, &KvHwResourcesWidget::analogDataChanged, this, &KvDevicesWidget::analogDataChanged);
        connect(page, &KvHwResourcesWidget::gotoLocationRequested, this, &KvDevicesWidget::gotoLocationRequested);
    }
    store->endGroup();

    connect(m_tabWidget, &QTabWidget::currentChanged, this, &KvDevicesWidget::handleSelectedTabChanged);
    m_tabWidget->setUpdatesEnabled(true);
    emit selectionChanged();
    return result;
}

// Saves only if the widget was active before the call, whatever the new value is: true to false
// and true to true both save, while false to true does not. The current device is stored as empty
// when no tab exists, because index -1 is not in m_tabDevices.
void KvDevicesWidget::setActive(bool active)
{
    const bool wasActive = m_active;
    m_active = active;
    if (!wasActive)
        return;
    const std::unique_ptr<QSettings> store = config_toolkit::KvAppSettings::nativeStore();
    store->beginGroup(kGroup);
    store->setValue(kCurrentSelection, tabDevice(m_tabWidget->currentIndex()));
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (KvHwResourcesWidget *tab = page(i)) {
            store->beginGroup(tabDevice(i));
            tab->saveSettings(store.get());
            store->endGroup();
        }
    }
    store->endGroup();
}

std::pair<bool, QString> KvDevicesWidget::emptyReason(KvDesignFileManager *manager) const
{
    if (m_tabWidget->count() > 0)
        return {false, QString()};
    const std::vector<KvDeviceInfo> devices = devicesOf(manager);
    // This also covers a design that is not open or whose devices could not be read.
    if (devices.empty())
        return {true, tr("Malformed velden file. No devices selected.")};
    QStringList mpns;
    for (const KvDeviceInfo &device : devices)
        mpns.append(device.mpn());
    return {true, tr("The most likely cause is that an unsupported library is being used. To correct the problem, "
                     "use a supported library.\n\nSelected Devices: %1")
                      .arg(mpns.join(tr(", ")))};
}

// Notices are dropped while inactive and are not replayed on activation.
void KvDevicesWidget::setNotices(const config_toolkit::KvNotices &notices)
{
    if (!m_active)
        return;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (KvHwResourcesWidget *tab = page(i))
            tab->setNotices(notices);
    }
}

void KvDevicesWidget::updateLocations(const QString &deviceId, const std::set<QString> &ids)
{
    // Every tab mapped to the device id receives the changed locations.
    for (const auto &[index, device] : m_tabDevices) {
        if (device != deviceId)
            continue;
        if (KvHwResourcesWidget *tab = page(index))
            tab->locationsChanged(ids);
    }
}

KvLocationInfoModel::Location KvDevicesWidget::currentSelection() const
{
    KvHwResourcesWidget *tab = currentPage();
    return tab ? tab->currentSelection() : KvLocationInfoModel::Location();
}

QString KvDevicesWidget::currentTabText() const
{
    KvHwResourcesWidget *tab = currentPage();
    return tab ? tab->currentTabText() : QString();
}

bool KvDevicesWidget::isCurrentReadOnly() const
{
    KvHwResourcesWidget *tab = currentPage();
    return tab && tab->isCurrentSelectionReadOnly();
}

void KvDevicesWidget::setParameters(const std::vector<config_toolkit::ZelParamView> &params)
{
    if (KvHwResourcesWidget *tab = currentPage())
        tab->showVisualizations(params);
}

QString KvDevicesWidget::tabDevice(int index) const
{
    const auto it = m_tabDevices.find(index);
    return it == m_tabDevices.end() ? QString() : it->second;
}

void KvDevicesWidget::handleEditorSelectionChanged()
{
    // Forwards only the current page's signal while active. A direct call has no sender and is
    // ignored.
    if (m_active && sender() && sender() == m_tabWidget->currentWidget())
        emit selectionChanged();
}

bool KvDevicesWidget::gotoLocation(QString deviceId, QString locationId, QString paramId)
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        KvHwResourcesWidget *tab = page(i);
        // Pages without a model, or for another device, are skipped.
        if (!tab || !tab->model() || tab->model()->device().id() != deviceId)
            continue;
        if (tab->gotoLocation(locationId, paramId)) {
            // The tab is switched to only after the page has accepted the location.
            m_tabWidget->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void KvDevicesWidget::handleSelectedTabChanged()
{
    if (!m_active)
        return;
    // Without a current page, that is with no tabs, listeners are still told that the selection
    // changed.
    if (KvHwResourcesWidget *tab = currentPage())
        tab->handleSelectedTabChanged();
    else
        emit selectionChanged();
}

// qobject_cast yields null for an invalid index or for a widget of another type, so every caller
// checks the result.
KvHwResourcesWidget *KvDevicesWidget::currentPage() const
{
    return qobject_cast<KvHwResourcesWidget *>(m_tabWidget->currentWidget());
}

KvHwResourcesWidget *KvDevicesWidget::page(int index) const
{
    return qobject_cast<KvHwResourcesWidget *>(m_tabWidget->widget(index));
}

} // namespace velden::base_configurator
