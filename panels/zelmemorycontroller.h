#pragma once

#include "panels/zellocationinfowidget.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

namespace velden::base_configurator {

class ZelMemoryAddressSummaryWidget;
class ZelMemoryRegionsWidget;
class ZelPeripheralAddressSummaryWidget;

/// The panel of a device's memory category: the resource tree above the memory pages, which
/// share one memory editor model of the device and are rebuilt when shown after the design
/// changed.
class ZelMemoryController : public ZelLocationInfoWidget
{
    Q_OBJECT
public:
    ZelMemoryController(std::vector<KvHwResourceCategory> categories, config_toolkit::IZelDesignFileManager *manager,
                        const QString &deviceId, bool hideDisabled, QWidget *parent = nullptr);
    ~ZelMemoryController() override;

    void refreshIfStale(KvLocationInfoModel *model) override;
    void markStale() override;

    ZelMemoryEditorModel &memoryModel() { return m_model; }
    ZelMemoryRegionsWidget *regionsWidget() const { return m_regionsWidget; }
    int regionsPageIndex() const { return m_regionsPageIndex; }
    ZelMemoryAddressSummaryWidget *memoryAddressView() const { return m_memoryAddressView; }
    ZelPeripheralAddressSummaryWidget *peripheralAddressView() const { return m_peripheralAddressView; }
    bool isStale() const { return m_stale; }
    /// Drops the model's design data and rebuilds the pages.
    void refresh();

signals:
    void memoryDataChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ZelMemoryEditorModel m_model;
    int m_regionsPageIndex = -1;
    ZelMemoryRegionsWidget *m_regionsWidget = nullptr;
    ZelMemoryAddressSummaryWidget *m_memoryAddressView = nullptr;
    ZelPeripheralAddressSummaryWidget *m_peripheralAddressView = nullptr;
    bool m_stale = true;
    bool m_refreshing = false;
};

} // namespace velden::base_configurator
