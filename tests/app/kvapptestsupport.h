#pragma once

// The configurator window over the real design-file manager and the stand-in back end,
// with the test catalog, recorded message boxes and a Parameters dock whose width the
// test sets and whose resizes it records.

#include "app/kvconfiguratormainwindow.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/zellocationinfowidget.h"
#include "tests/common/kvtestcatalog.h"
#include "tests/design/kvstandinroadtest.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/design/kvdesignfilemanager.h"

#include <QSettings>
#include <QUndoStack>

#include <memory>
#include <vector>

namespace kvtest {

/// The manager counting the window's code-preview fetches and recording the order of its
/// preview, parameter and location queries.
class CountingManager : public velden::config_toolkit::KvDesignFileManager
{
public:
    using KvDesignFileManager::KvDesignFileManager;

    QString getCodePreview(const QString &deviceId, const QString &locationId) override
    {
        ++previews;
        calls << QStringLiteral("preview");
        return KvDesignFileManager::getCodePreview(deviceId, locationId);
    }
    std::vector<velden::config_toolkit::ZelParamView> getParameters(const QString &deviceId,
                                                                    const QString &locationId) override
    {
        calls << QStringLiteral("parameters");
        return KvDesignFileManager::getParameters(deviceId, locationId);
    }
    std::vector<velden::config_toolkit::KvLocationInfo> getAvailableLocations(const QString &deviceId) override
    {
        calls << QStringLiteral("locations");
        return KvDesignFileManager::getAvailableLocations(deviceId);
    }

    int previews = 0;
    QStringList calls;
};

/// The window with its parts open to the tests and a Parameters dock of a set width.
class TestWindow : public velden::base_configurator::KvConfiguratorMainWindow
{
public:
    using KvConfiguratorMainWindow::KvConfiguratorMainWindow;

    using KvConfiguratorMainWindow::closeAction;
    using KvConfiguratorMainWindow::deviceLocationKeys;
    using KvConfiguratorMainWindow::fileMenu;
    using KvConfiguratorMainWindow::indexParameterNotices;
    using KvConfiguratorMainWindow::loadFile;
    using KvConfiguratorMainWindow::noticeTable;
    using KvConfiguratorMainWindow::onCodePreviewVisibilityChanged;
    using KvConfiguratorMainWindow::parameterDockWidths;
    using KvConfiguratorMainWindow::registerMemoryChanged;
    using KvConfiguratorMainWindow::reportSetParameterFailure;
    using KvConfiguratorMainWindow::save;
    using KvConfiguratorMainWindow::saveAction;
    using KvConfiguratorMainWindow::switchParamWidthKey;
    using KvConfiguratorMainWindow::updateFromLocationsChanged;
    using KvConfiguratorMainWindow::updateParameters;
    using KvConfiguratorMainWindow::viewMenu;

    int currentParamDockWidth() const override { return dockWidth; }
    void applyParamDockWidth(int width) override { resizes.push_back(width); }

    int dockWidth = 250;
    std::vector<int> resizes;
};

/// The plain resource panel, read-only when asked, recording its message boxes.
class QuietPanel : public velden::base_configurator::ZelLocationInfoWidget
{
public:
    using ZelLocationInfoWidget::ZelLocationInfoWidget;
    QStringList messages;

protected:
    void showCriticalMessage(const QString &text) override { messages << text; }
    void openTemplateSource(const QString &) override {}
};

/// Removes the values the window and the device tabs keep between runs.
inline void clearStoredWindowState()
{
    velden::config_toolkit::KvAppSettings::settings()->remove(QStringLiteral("KvConfiguratorMainWindow"));
    velden::config_toolkit::KvAppSettings::nativeStore()->remove(QStringLiteral("KvDevicesWidget"));
}

class WindowRoadTest : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clearStoredWindowState();
        m_catalog = std::make_unique<ScopedTestCatalog>();
        usePanels(false);
        m_prompts = new RecordingPrompts;
        auto counting = std::make_unique<CountingManager>(std::nullopt, m_prompts, new QUndoStack, nullptr, false);
        m_counting = counting.get();
        m_manager = std::move(counting);
        m_window = std::make_unique<TestWindow>(m_manager.get(), nullptr);
    }

    void TearDown() override
    {
        m_window.reset();
        StandInRoadTest::TearDown();
        velden::base_configurator::KvPanelRegistry::setMaker(velden::base_configurator::KvPanelKind::Plain, {});
        m_catalog.reset();
    }

    /// Plain tabs get quiet panels, read-only when asked.
    static void usePanels(bool readOnly)
    {
        using namespace velden::base_configurator;
        KvPanelRegistry::setMaker(KvPanelKind::Plain, [readOnly](const KvPanelRequest &request) {
            return new QuietPanel(request.categories, request.manager, request.deviceId, readOnly);
        });
    }

    /// Writes a design into the suite's work folder; its path.
    QString writeDesign(const QString &name, const QByteArray &xml)
    {
        const QString path = m_suite->workDir() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
            return QString();
        return path;
    }

    velden::base_configurator::KvDevicesWidget *tabs() const { return m_window->devices(); }

    std::unique_ptr<ScopedTestCatalog> m_catalog;
    CountingManager *m_counting = nullptr;
    std::unique_ptr<TestWindow> m_window;
};

} // namespace kvtest
