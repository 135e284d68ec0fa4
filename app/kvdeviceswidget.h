#pragma once

#include "panels/kvlocationinfomodel.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/paramview/zelparamview.h"

#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class QSettings;
class QTabWidget;

namespace velden::config_toolkit {
class IKvDcCatalog;
class KvDesignFileManager;
class KvDeviceInfo;
namespace devicedb {
class KvDcDevice;
}
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class KvHwResourcesWidget;

/// The location signature of a device: "category:location" for every location of its model.
using KvLocationSignature = std::set<QString>;
/// The signatures of a design's devices by device id.
using KvLocationSignatures = std::map<QString, KvLocationSignature>;

/// The location signature of every device of the open design, each from a model made and
/// dropped again; empty when the devices cannot be read.
KvLocationSignatures designLocationSignatures(config_toolkit::KvDesignFileManager *manager);

/// The central area: one tab per device of the design holding its resource page, with the
/// current device tab remembered between runs in the native settings store.
class KvDevicesWidget : public QWidget
{
    Q_OBJECT
public:
    /// The manager is not kept; every call that needs one gets it.
    KvDevicesWidget(config_toolkit::KvDesignFileManager *manager, QWidget *parent = nullptr);
    ~KvDevicesWidget() override;

    /// Replaces every tab by those of the open design's devices (none with no design open)
    /// and fills result with each device's location signature, which it also returns.
    KvLocationSignatures rebuild(KvLocationSignatures &result, config_toolkit::KvDesignFileManager *manager,
                                 bool active);
    /// Saves the tabs' state when the widget was active, then takes the flag.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    /// Why no tab is shown: (false, "") when there is one.
    std::pair<bool, QString> emptyReason(config_toolkit::KvDesignFileManager *manager) const;

    void setNotices(const config_toolkit::KvNotices &notices);
    /// Hands the changed locations to every tab of the device.
    void updateLocations(const QString &deviceId, const std::set<QString> &ids);

    // The current device tab's answers; the defaults without one.
    KvLocationInfoModel::Location currentSelection() const;
    QString currentTabText() const;
    bool isCurrentReadOnly() const;
    void setParameters(const std::vector<config_toolkit::ZelParamView> &params);

    QTabWidget *tabWidget() const { return m_tabWidget; }
    /// The device id of the tab; empty for an unknown index.
    QString tabDevice(int index) const;

public slots:
    void handleEditorSelectionChanged();
    /// Selects the location in the first tab of the device that can show it.
    bool gotoLocation(QString deviceId, QString locationId, QString paramId = QString());
    void handleSelectedTabChanged();

signals:
    void selectionChanged();
    void memoryDataChanged();
    void analogDataChanged();
    void gotoLocationRequested(velden::config_toolkit::KvLocationInfoLocation location);

private:
    KvHwResourcesWidget *currentPage() const;
    KvHwResourcesWidget *page(int index) const;

    QTabWidget *m_tabWidget = nullptr;
    bool m_active = false;
    std::unordered_map<int, QString> m_tabDevices;
};

} // namespace velden::base_configurator
