/*
 * Drives a device's memory panel, whose four tabs share one ZelMemoryEditorModel. Edit signals
 * from the regions page go to slots that funnel each change through changeRegions, which reports
 * failures and emits memoryDataChanged. Rebuilding is lazy: markStale sets m_stale, and
 * refreshIfStale or showEvent clears it and calls refresh. refresh empties the model cache and
 * rebuilds the pages in a fixed order. m_refreshing stops colour-change signals from rebuilding
 * the maps while refresh is running.
 */
#include "panels/zelmemorycontroller.h"

#include "panels/zelmemoryaddresssummarywidget.h"
#include "panels/zelmemoryreadmewidget.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelperipheraladdresssummarywidget.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfileuserprompts.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShowEvent>

#include <exception>

namespace velden::base_configurator {

namespace {

// The settings group that holds the regions page's colours and view state.
const QString kSettingsGroup = QStringLiteral("ZelMemoryController");

} // namespace

ZelMemoryController::ZelMemoryController(std::vector<KvHwResourceCategory> categories,
                                         config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                                         bool hideDisabled, QWidget *parent)
    : ZelLocationInfoWidget(std::move(categories), manager, deviceId, hideDisabled, parent)
    , m_model(manager, deviceId)
{
    // dynamic_cast gives null when the manager is not a QObject.
    m_regionsWidget = new ZelMemoryRegionsWidget(&m_model, dynamic_cast<QObject *>(manager));
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::addMemoryRegion, this, &ZelMemoryController::addMemoryRegion);
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::updateMemoryRegions, this,
            &ZelMemoryController::updateMemoryRegions);
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::removeMemoryRegions, this,
            &ZelMemoryController::removeMemoryRegions);
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::regionsChanged, this, &ZelMemoryController::memoryDataChanged);
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::submitGotoRequest, this,
            &ZelLocationInfoWidget::gotoLocationRequested);

    // The index is kept for showing or hiding the regions tab and for switching to it in
    // gotoLocation.
    m_regionsPageIndex = addInfoTab(m_regionsWidget, tr("Memory Regions"));
    m_memoryAddressView = new ZelMemoryAddressSummaryWidget;
    addInfoTab(m_memoryAddressView, tr("Memory Address View"));
    m_peripheralAddressView = new ZelPeripheralAddressSummaryWidget;
    addInfoTab(m_peripheralAddressView, tr("Peripheral Address View"));
    m_readMeWidget = new ZelMemoryReadMeWidget;
    addInfoTab(m_readMeWidget, tr("Read Me"));

    connect(this, &ZelLocationInfoWidget::dataChanged, this, &ZelMemoryController::memoryDataChanged);
    // The maps wear the regions page's domain colours.
    connect(m_regionsWidget, &ZelMemoryRegionsWidget::regionColorAssignmentsChanged, this,
            [this](QHash<QString, QColor> &colorAssignments, const ZelMemoryEditorModel &) {
                if (m_refreshing)
                    return; // refresh() rebuilds the maps next
                // Outside a refresh, both maps take the new colours at once against the current
                // model.
                m_memoryAddressView->updateSelection(colorAssignments, m_model);
                m_peripheralAddressView->updateSelection(colorAssignments, m_model);
            });
}

ZelMemoryController::~ZelMemoryController() = default;

void ZelMemoryController::refreshIfStale(KvLocationInfoModel *model)
{
    // The flag is cleared before refresh, then the base class gets its own chance to refresh.
    if (m_stale) {
        m_stale = false;
        refresh();
    }
    ZelLocationInfoWidget::refreshIfStale(model);
}

void ZelMemoryController::markStale()
{
    m_stale = true;
    // Both this panel's pages and the base widget are marked for rebuild.
    ZelLocationInfoWidget::markStale();
}

void ZelMemoryController::showEvent(QShowEvent *event)
{
    // A panel that went stale while hidden rebuilds its pages as it is shown.
    ZelLocationInfoWidget::showEvent(event);
    if (m_stale) {
        m_stale = false;
        refresh();
    }
}

void ZelMemoryController::refresh()
{
    // The rollback resets m_refreshing on scope exit, even when an exception leaves the try block.
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    try {
        m_model.clearCache();
        // The regions tab is shown only when the model has a memory personality.
        setInfoTabVisible(m_regionsPageIndex, m_model.hasMemoryPersonality());
        m_regionsWidget->refresh(&m_model);
        // After the regions page, so that the colours include the domains of the new data.
        m_memoryAddressView->rebuild(m_model, m_regionsWidget->colorAssignments());
        m_peripheralAddressView->rebuild(m_model, m_regionsWidget->colorAssignments());
        m_readMeWidget->buildPage(m_model);
    } catch (const std::exception &error) {
        qCWarning(lcLocal).noquote() << "The memory pages could not be rebuilt:" << error.what();
    } catch (...) {
        qCWarning(lcLocal) << "The memory pages could not be rebuilt";
    }
}

bool ZelMemoryController::gotoLocation(const QString &locationId, const QString &paramId)
{
    try {
        // Only memory locations switch tabs. A decimal paramId such as "3" selects region 3, while
        // text that does not parse selects nothing. The base call runs after a caught exception
        // too.
        if (m_model.isMemoryLocation(locationId)) {
            setCurrentInfoTab(m_regionsPageIndex);
            bool ok = false;
            const int index = paramId.toInt(&ok, 10);
            if (ok)
                m_regionsWidget->gotoRegion(index);
        }
    } catch (const std::exception &error) {
        qCWarning(lcLocal).noquote() << "The memory region could not be shown:" << error.what();
    }
    return ZelLocationInfoWidget::gotoLocation(locationId, paramId);
}

void ZelMemoryController::saveState(QSettings *settings)
{
    // A null settings object skips the group but is still passed to the base class.
    if (settings) {
        settings->beginGroup(kSettingsGroup);
        m_regionsWidget->saveColors(*settings);
        m_regionsWidget->saveViewState(*settings);
        settings->endGroup();
    }
    ZelLocationInfoWidget::saveState(settings);
}

void ZelMemoryController::restoreState(QSettings *settings)
{
    if (settings) {
        settings->beginGroup(kSettingsGroup);
        m_regionsWidget->restoreColors(*settings);
        m_regionsWidget->restoreViewState(*settings);
        settings->endGroup();
    }
    ZelLocationInfoWidget::restoreState(settings);
}

void ZelMemoryController::addMemoryRegion(config_toolkit::ZelMemoryRegion region)
{
    changeRegions([&] { return m_model.addMemoryRegion(region); });
}

void ZelMemoryController::updateMemoryRegions(QList<config_toolkit::ZelMemoryRegion> regions)
{
    // An empty list returns early, and memoryDataChanged is not emitted.
    if (regions.isEmpty())
        return;
    changeRegions([&] { return m_model.updateMemoryRegions(regions); });
}

void ZelMemoryController::removeMemoryRegions(QStringList locations)
{
    changeRegions([&] { return m_model.removeMemoryRegions(locations); });
}

void ZelMemoryController::updateSavedRegions()
{
    emit memoryDataChanged();
}

void ZelMemoryController::changeRegions(const std::function<config_toolkit::KvErrorInfo()> &change)
{
    // The message box runs an event loop, in which the design may close and take the panel.
    const QPointer<ZelMemoryController> self(this);
    QString failure;
    bool failed = false;
    try {
        const config_toolkit::KvErrorInfo result = change();
        // Any non-zero code counts as a failure. The message is only used when the change failed.
        failed = result.code() != 0;
        failure = result.message();
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failed = true;
        failure = tr("Unknown failure.");
    }
    // If the panel was destroyed during the change, no member is touched.
    if (!self)
        return;
    if (failed) {
        qCWarning(lcLocal).noquote() << "A memory region change failed:" << failure;
        reportFailedChange(failure);
        if (!self)
            return;
        // After a failure the pages are rebuilt from the model, then the change is announced as on
        // success.
        refresh();
    }
    emit memoryDataChanged();
}

void ZelMemoryController::reportFailedChange(const QString &reason)
{
    const QString text = tr("Failed to complete memory region change.");
    // Uses the manager's user prompts when they exist, passing the reason as foreign text.
    // Otherwise the reason goes below the text in a critical message box.
    if (config_toolkit::KvDesignFileUserPrompts *prompts = manager() ? manager()->userPrompts() : nullptr)
        prompts->showError(text, config_toolkit::KvDesignFileUserPrompts::foreignText(reason), QString());
    else
        showCriticalMessage(text + QStringLiteral("\n\n") + reason);
}

} // namespace velden::base_configurator
