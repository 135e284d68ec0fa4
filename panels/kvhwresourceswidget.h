#pragma once

#include "panels/ikvlocationinfowidget.h"
#include "panels/kvlocationinfomodel.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/paramview/zelparamview.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QSettings;
class QTabWidget;

namespace velden::config_toolkit {
class IKvDcCatalog;
}

namespace velden::base_configurator {

using config_toolkit::KvDiagramResourceMap;

/// The hardware-resource categories of a device in display order, from the design's catalog
/// (null when the design has none) and the device's MPN.
using KvHwResourceCategoryProvider =
    std::function<std::vector<KvHwResourceCategory>(config_toolkit::IKvDcCatalog *catalog, const QString &mpn)>;

/// The device's categories from the catalog; none for an MPN the catalog does not hold.
std::vector<KvHwResourceCategory> defaultHwResourceCategories(config_toolkit::IKvDcCatalog *catalog,
                                                              const QString &mpn);

/// The top-level "components" array of the diagram JSON; empty when the text is no object
/// or the member no array.
QJsonArray diagramComponents(const QByteArray &diagramJson);

/// Whether some component of the diagram JSON lists, in its "resource" array, a resource
/// for which hasTemplates answers true. Anything unreadable has no component.
bool hasConfigurableDiagramComponent(const QByteArray &diagramJson,
                                     const std::function<bool(const QString &resource)> &hasTemplates);

/// The kinds of panel a tab can hold.
enum class KvPanelKind { Plain, Diagram, Memory, AnalogRoute, Routing };

/// What a panel maker gets: the tab's categories, their diagrams, the manager and device.
struct KvPanelRequest
{
    std::vector<KvHwResourceCategory> categories;
    KvDiagramResourceMap diagrams;
    config_toolkit::IZelDesignFileManager *manager = nullptr;
    QString deviceId;
};

/// Makes a panel without a parent; the caller owns it through its QObject. A panel of any
/// kind but AnalogRoute lists the locations of the request's categories: it is empty exactly
/// when the model holds none of them, which the page decides before the panel is made.
using KvPanelMaker = std::function<IKvLocationInfoWidget *(const KvPanelRequest &request)>;

/// The panel makers by kind. A kind without a maker, or whose maker makes none, gets the
/// plain panel.
class KvPanelRegistry
{
public:
    /// Registers the maker of a kind (an empty function removes it). GUI thread only.
    static void setMaker(KvPanelKind kind, KvPanelMaker maker);
    static IKvLocationInfoWidget *make(KvPanelKind kind, const KvPanelRequest &request);
};

/// The page of one device: a tab per hardware-resource category name with the panel that
/// suits its purpose, relaying between the panels and the window. A tab's panel is made (and
/// filled from the model, with the state its settings held) when the tab is first shown or
/// something needs it; until then the tab holds an empty page.
class KvHwResourcesWidget : public QWidget
{
    Q_OBJECT
public:
    KvHwResourcesWidget(config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                        KvLocationInfoModel *model, QSettings *settings, QWidget *parent = nullptr);
    KvHwResourcesWidget(config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                        KvLocationInfoModel *model, QSettings *settings, const KvHwResourceCategoryProvider &provider,
                        QWidget *parent = nullptr);
    ~KvHwResourcesWidget() override;

    /// The current panel's selection; a default location without one.
    KvLocationInfoModel::Location currentSelection();
    QString currentTabText() const;
    bool isCurrentSelectionReadOnly();
    void showVisualizations(const std::vector<config_toolkit::ZelParamView> &params);
    void locationsChanged(const std::set<QString> &ids);
    /// The notices of the whole design.
    void setNotices(const config_toolkit::KvNotices &notices);
    void saveSettings(QSettings *settings);

    QTabWidget *tabWidget() const { return m_tabWidget; }
    /// The number of tabs, each with its panel.
    size_t panelCount() const { return m_tabs.size(); }
    /// The panel of the tab at the index, made and filled now when it was not yet; null only
    /// for an index out of range.
    IKvLocationInfoWidget *panel(size_t index);
    /// Whether the tab's panel was made already.
    bool hasPanel(size_t index) const { return index < m_tabs.size() && m_tabs[index].panel; }
    KvLocationInfoModel *model() const { return m_model; }

public slots:
    bool gotoLocation(const QString &locationId, const QString &paramId = QString());
    void handleEditorSelectionChanged();
    void handleSelectedTabChanged();

signals:
    void selectionChanged();
    void memoryDataChanged();
    void analogDataChanged();
    void gotoLocationRequested(velden::config_toolkit::KvLocationInfoLocation location);

private:
    /// The current tab's panel; null without a tab.
    IKvLocationInfoWidget *currentPanel();
    void createTab(const QString &tabName, int purpose, const KvDiagramResourceMap &diagrams,
                   const std::vector<KvHwResourceCategory> &categories, bool analogPresent);
    /// Makes the tab's panel unless it was made already, puts it in the tab's page, relays
    /// its signals and fills it.
    IKvLocationInfoWidget *makePanel(size_t index);
    bool passesComponentTest(const KvHwResourceCategory &category);
    void restoreSettings(QSettings *settings);
    /// Whether the tab's panel would hold the location (a row per location of its categories).
    bool holdsLocation(size_t index, const QString &locationId) const;

    /// Where a panel's saved state was when the page was built.
    struct SavedState
    {
        QString fileName;
        int format = 0;
        QString group;
    };

    /// A tab: what its panel is made of, the panel once made, and until then where its
    /// saved state is.
    struct Tab
    {
        KvPanelKind kind = KvPanelKind::Plain;
        KvPanelRequest request;
        QWidget *page = nullptr;
        IKvLocationInfoWidget *panel = nullptr;
        std::optional<SavedState> state;
    };

    QTabWidget *m_tabWidget = nullptr;
    std::vector<Tab> m_tabs;
    QPointer<config_toolkit::IZelDesignFileManager> m_manager;
    QString m_deviceId;
    KvLocationInfoModel *m_model = nullptr;
    std::unordered_map<QString, config_toolkit::KvNotices> m_notices;
};

} // namespace velden::base_configurator
