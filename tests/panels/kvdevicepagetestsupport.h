#pragma once

#include "panels/kvhwresourceswidget.h"
#include "panels/kvlocationinfomodel.h"
#include "toolkit/design/kvdesignfilemanager.h"

#include <QSettings>
#include <QStringList>
#include <QTabWidget>

#include <cstdio>
#include <memory>

namespace kvtest {

/// Every kind of panel a maker can be set for.
inline constexpr velden::base_configurator::KvPanelKind kAllPanelKinds[] = {
    velden::base_configurator::KvPanelKind::Plain, velden::base_configurator::KvPanelKind::Diagram,
    velden::base_configurator::KvPanelKind::Memory, velden::base_configurator::KvPanelKind::AnalogRoute,
    velden::base_configurator::KvPanelKind::Routing};

/// Takes every panel maker away again, so that later tests get the plain panels.
inline void clearPanelMakers()
{
    for (const velden::base_configurator::KvPanelKind kind : kAllPanelKinds)
        velden::base_configurator::KvPanelRegistry::setMaker(kind, {});
}

/// The device page of an open design's device, as the window makes it, shown at 1200 by 900;
/// with settings, the page takes its state from them as the window's rebuilt pages do.
inline std::unique_ptr<velden::base_configurator::KvHwResourcesWidget>
showDevicePage(velden::config_toolkit::KvDesignFileManager &manager, const QString &deviceId,
               QSettings *settings = nullptr)
{
    using namespace velden::base_configurator;
    auto *locations = new KvLocationInfoModel(
        &manager, deviceId, groupLocationsByCategory(&manager, manager.deviceCatalog(), manager.device(deviceId)));
    auto page = std::make_unique<KvHwResourcesWidget>(&manager, deviceId, locations, settings);
    page->resize(1200, 900);
    page->show();
    return page;
}

/// Prints "TABS <tab>,<tab>,..." of the page.
inline void printTabs(const velden::base_configurator::KvHwResourcesWidget &page)
{
    QStringList tabs;
    for (int i = 0; i < page.tabWidget()->count(); ++i)
        tabs << page.tabWidget()->tabText(i);
    std::printf("TABS %s\n", qPrintable(tabs.join(QLatin1Char(','))));
}

} // namespace kvtest
