#pragma once

#include "panels/zellocationinfowidget.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace velden::base_configurator {

class ZelMemoryAddressSummaryWidget;
class ZelMemoryReadMeWidget;
class ZelMemoryRegionsWidget;
class ZelPeripheralAddressSummaryWidget;

/// The panel of a device's memory category: the resource tree above the pages "Memory
/// Regions", "Memory Address View", "Peripheral Address View" and "Read Me", which share one
/// memory editor model of the device. The pages are rebuilt when the panel is refreshed after
/// the design changed; every region change of the pages goes to the design as one undoable
/// change, and a failed one is shown and followed by a refresh.
class ZelMemoryController : public ZelLocationInfoWidget
{
    Q_OBJECT
public:
    ZelMemoryController(std::vector<KvHwResourceCategory> categories, config_toolkit::IZelDesignFileManager *manager,
                        const QString &deviceId, bool hideDisabled, QWidget *parent = nullptr);
    ~ZelMemoryController() override;

    // IKvLocationInfoWidget
    void refreshIfStale(KvLocationInfoModel *model) override;
    void saveState(QSettings *settings) override;
    void restoreState(QSettings *settings) override;
    bool gotoLocation(const QString &locationId, const QString &paramId) override;
    void markStale() override;

    ZelMemoryEditorModel &memoryModel() { return m_model; }
    ZelMemoryRegionsWidget *regionsWidget() const { return m_regionsWidget; }
    int regionsPageIndex() const { return m_regionsPageIndex; }
    ZelMemoryAddressSummaryWidget *memoryAddressView() const { return m_memoryAddressView; }
    ZelPeripheralAddressSummaryWidget *peripheralAddressView() const { return m_peripheralAddressView; }
    ZelMemoryReadMeWidget *readMeWidget() const { return m_readMeWidget; }
    bool isStale() const { return m_stale; }
    /// Drops the model's design data and rebuilds the pages.
    void refresh();

signals:
    void memoryDataChanged();

public slots:
    void addMemoryRegion(velden::config_toolkit::ZelMemoryRegion region);
    void updateMemoryRegions(QList<velden::config_toolkit::ZelMemoryRegion> regions);
    void removeMemoryRegions(QStringList locations);

private slots:
    void updateSavedRegions();

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Runs one region change; a failure is shown and the pages are refreshed. Then announces
    /// the change.
    void changeRegions(const std::function<config_toolkit::KvErrorInfo()> &change);
    void reportFailedChange(const QString &reason);

    ZelMemoryEditorModel m_model;
    int m_regionsPageIndex = -1;
    ZelMemoryRegionsWidget *m_regionsWidget = nullptr;
    ZelMemoryAddressSummaryWidget *m_memoryAddressView = nullptr;
    ZelPeripheralAddressSummaryWidget *m_peripheralAddressView = nullptr;
    ZelMemoryReadMeWidget *m_readMeWidget = nullptr;
    bool m_stale = true;
    bool m_refreshing = false;
};

} // namespace velden::base_configurator
