#include "panels/zelmemorycontroller.h"

#include "panels/zelmemoryaddresssummarywidget.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelperipheraladdresssummarywidget.h"
#include "toolkit/core/logcategories.h"

#include <QScopedValueRollback>
#include <QShowEvent>

#include <exception>

namespace velden::base_configurator {

ZelMemoryController::ZelMemoryController(std::vector<KvHwResourceCategory> categories,
                                         config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                                         bool hideDisabled, QWidget *parent)
    : ZelLocationInfoWidget(std::move(categories), manager, deviceId, hideDisabled, parent)
    , m_model(manager, deviceId)
{
    m_regionsWidget = new ZelMemoryRegionsWidget(&m_model, dynamic_cast<QObject *>(manager));
    m_regionsPageIndex = addInfoTab(m_regionsWidget, tr("Memory Regions"));
    m_memoryAddressView = new ZelMemoryAddressSummaryWidget;
    addInfoTab(m_memoryAddressView, tr("Memory Address View"));
    m_peripheralAddressView = new ZelPeripheralAddressSummaryWidget;
    addInfoTab(m_peripheralAddressView, tr("Peripheral Address View"));
    // The maps wear the regions page's domain colours.
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::regionColorAssignmentsChanged, this,
            [this](QHash<QString, QColor> &colorAssignments, const ZelMemoryEditorModel &) {
                if (m_refreshing)
                    return; // refresh() rebuilds the maps next
                m_memoryAddressView->updateSelection(colorAssignments, m_model);
                m_peripheralAddressView->updateSelection(colorAssignments, m_model);
            });
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::regionsChanged, this, &ZelMemoryController::memoryDataChanged);
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::submitGotoRequest, this,
            &ZelLocationInfoWidget::gotoLocationRequested);
    connect(this, &ZelLocationInfoWidget::dataChanged, this, &ZelMemoryController::memoryDataChanged);
}

ZelMemoryController::~ZelMemoryController() = default;

void ZelMemoryController::refreshIfStale(KvLocationInfoModel *model)
{
    ZelLocationInfoWidget::refreshIfStale(model);
    if (m_stale)
        refresh();
}

void ZelMemoryController::markStale()
{
    ZelLocationInfoWidget::markStale();
    m_stale = true;
    if (isVisible())
        refresh();
}

void ZelMemoryController::showEvent(QShowEvent *event)
{
    ZelLocationInfoWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void ZelMemoryController::refresh()
{
    m_stale = false;
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    try {
        m_model.clearCache();
        m_regionsWidget->refresh(&m_model);
        m_memoryAddressView->rebuild(m_model, m_regionsWidget->colorAssignments());
        m_peripheralAddressView->rebuild(m_model, m_regionsWidget->colorAssignments());
    } catch (const std::exception &error) {
        qCWarning(lcLocal).noquote() << "The memory pages could not be rebuilt:" << error.what();
    } catch (...) {
        qCWarning(lcLocal) << "The memory pages could not be rebuilt";
    }
}

} // namespace velden::base_configurator
