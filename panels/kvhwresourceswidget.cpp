/*
 * Builds the tabbed hardware-resource page of one device. The constructor asks the design manager
 * for the device's MPN and catalog, groups the provider's categories by display name and creates
 * one tab per name, choosing a panel kind from the group's purpose. Panels come from a shared
 * table of makers keyed by kind, with ZelLocationInfoWidget as the fallback. Except for a routing
 * panel, which is made at once to learn whether it is empty, a tab's panel is made by panel() on
 * first need, then laid into its page, relayed, given the model and any saved state that
 * restoreSettings recorded. Notice updates and location changes reach only panels already made; a
 * tab without its panel keeps a SavedState that points at its settings store.
 */
#include "panels/kvhwresourceswidget.h"

#include "panels/kvpanelmanagercall.h"
#include "panels/zellocationinfowidget.h"
#include "toolkit/design/kvdiagramdata.h"
#include "toolkit/design/kvnoticesbydeviceandlocation.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSettings>
#include <QTabWidget>

#include <map>
#include <utility>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;
using namespace config_toolkit::devicedb::viewstudio;

namespace {

// A function-local static, so the table is built on first use and shared by setMaker and make for
// every page.
std::map<KvPanelKind, KvPanelMaker> &makers()
{
    static std::map<KvPanelKind, KvPanelMaker> table;
    return table;
}

/// Connects the panel's signal to the page's signal of the same name when the panel has it.
void relay(QObject *panel, const char *signature, QObject *page)
{
    // indexOfSignal takes the bare signature, so a panel without the signal is skipped and no
    // connection is tried.
    if (panel && panel->metaObject()->indexOfSignal(signature) >= 0) {
        // "2" is the code the SIGNAL() macro puts before a signature, so one string names the
        // signal on both objects and the connection is signal to signal.
        const QByteArray signal = QByteArray("2") + signature;
        QObject::connect(panel, signal.constData(), page, signal.constData());
    }
}

// Top-level group under which saveSettings and restoreSettings keep the selection, the current tab
// and one subgroup per tab text.
const QString kGroup = QStringLiteral("KvHwResourcesWidget");

} // namespace

std::vector<KvHwResourceCategory> defaultHwResourceCategories(config_toolkit::IKvDcCatalog *catalog,
                                                              const QString &mpn)
{
    // Without a catalog the device has no categories and the page gets no tabs.
    if (!catalog)
        return {};
    // The look-up may load the part; what the catalog answers stays the same.
    const config_toolkit::KvDcDevice *device = catalog->findDevice(mpn);
    if (!device)
        return {};
    // Starts empty, so the result holds only the device's own categories, in the order
    // sortedHwResourceCategories gives.
    std::vector<KvHwResourceCategory> categories;
    config_toolkit::devicedb::mergeHwResourceCategories(categories, *device);
    return config_toolkit::devicedb::sortedHwResourceCategories(categories);
}

QJsonArray diagramComponents(const QByteArray &diagramJson)
{
    // Unparsable text gives a null document, which is not an object, so the result is an empty
    // array.
    const QJsonDocument document = QJsonDocument::fromJson(diagramJson);
    if (!document.isObject())
        return {};
    // A missing or non-array "components" member becomes an empty array through toArray.
    return document.object().value(QStringLiteral("components")).toArray();
}

bool hasConfigurableDiagramComponent(const QByteArray &diagramJson,
                                     const std::function<bool(const QString &resource)> &hasTemplates)
{
    for (const QJsonValue &component : diagramComponents(diagramJson)) {
        // A component that is not an object reads as an empty object; its missing "resource" is
        // not an array and it is skipped.
        const QJsonValue resources = component.toObject().value(QStringLiteral("resource"));
        if (!resources.isArray())
            continue;
        for (const QJsonValue &resource : resources.toArray()) {
            // A non-string entry is passed as a null QString, so hasTemplates still sees it; the
            // first true ends the search.
            if (hasTemplates(resource.isString() ? resource.toString() : QString()))
                return true;
        }
    }
    return false;
}

void KvPanelRegistry::setMaker(KvPanelKind kind, KvPanelMaker maker)
{
    // An empty function erases the entry, so make falls back to the plain panel for that kind.
    if (maker)
        makers()[kind] = std::move(maker);
    else
        makers().erase(kind);
}

IKvLocationInfoWidget *KvPanelRegistry::make(KvPanelKind kind, const KvPanelRequest &request)
{
    const auto it = makers().find(kind);
    if (it != makers().end()) {
        // A maker that returns null also falls through to the plain panel.
        if (IKvLocationInfoWidget *panel = it->second(request))
            return panel;
    }
    return new ZelLocationInfoWidget(request.categories, request.manager, request.deviceId, false);
}

KvHwResourcesWidget::KvHwResourcesWidget(IZelDesignFileManager *manager, const QString &deviceId,
                                         KvLocationInfoModel *model, QSettings *settings, QWidget *parent)
    : KvHwResourcesWidget(manager, deviceId, model, settings, &defaultHwResourceCategories, parent)
{
}

KvHwResourcesWidget::KvHwResourcesWidget(IZelDesignFileManager *manager, const QString &deviceId,
                                         KvLocationInfoModel *model, QSettings *settings,
                                         const KvHwResourceCategoryProvider &provider, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_deviceId(deviceId)
    , m_model(model)
{
    // The tab widget and layout get their parent through setLayout below.
    m_tabWidget = new QTabWidget;
    m_tabWidget->setFocusPolicy(Qt::StrongFocus);
    m_tabWidget->setDocumentMode(true);
    auto *layout = new QGridLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabWidget);
    setLayout(layout);

    // The model is reparented to this page, so it is deleted with it; its notices stay empty until
    // setNotices.
    if (m_model) {
        m_model->setParent(this);
        m_model->setNotices({});
    }

    const QString mpn = askManager(manager, config_toolkit::KvDeviceInfo(), [&](IZelDesignFileManager &m) {
                            return m.device(deviceId);
                        }).mpn();
    config_toolkit::IKvDcCatalog *catalog =
        askManager(manager, static_cast<config_toolkit::IKvDcCatalog *>(nullptr),
                   [](IZelDesignFileManager &m) { return m.deviceCatalog(); });
    const std::vector<KvHwResourceCategory> categories = provider(catalog, mpn);

    // names keeps each display name once, in first-seen order, so tabs follow the provider's order
    // and categories sharing a name share one tab.
    std::vector<QString> names;
    std::unordered_map<QString, std::vector<KvHwResourceCategory>> byName;
    std::unordered_map<QString, int> purposes;
    std::unordered_map<QString, KvDiagramResourceMap> diagrams;
    bool analogPresent = false;
    for (const KvHwResourceCategory &category : categories) {
        // Set when any category of the device, under any name, has the ANALOG purpose; createTab
        // then drops every ROUTING tab.
        analogPresent = analogPresent || category.purpose == ANALOG;
        if (std::find(names.begin(), names.end(), category.displayName) == names.end())
            names.push_back(category.displayName);
        byName[category.displayName].push_back(category);
        // try_emplace keeps the first non-NONE purpose of a name. For example, "Memory" categories
        // with purposes NONE, MEMORY and ANALOG make a MEMORY tab.
        if (category.purpose != NONE)
            purposes.try_emplace(category.displayName, category.purpose);
        // A name's diagrams gather those of all its categories.
        diagrams[category.displayName].append(category.diagrams);
    }
    for (const QString &name : names) {
        const auto purpose = purposes.find(name);
        // A name whose categories all have NONE gets the NONE purpose and so the default branch of
        // createTab.
        createTab(name, purpose == purposes.end() ? int(NONE) : purpose->second, diagrams[name], byName[name],
                  analogPresent);
    }
    // The tab bar hides itself while there is at most one tab.
    m_tabWidget->setTabBarAutoHide(true);
    // Restoring runs before the connections below, so tab changes it causes reach neither slot.
    restoreSettings(settings);
    // The current tab always has its panel; this connection comes before the one below.
    currentPanel();
    connect(m_tabWidget, &QTabWidget::currentChanged, this, [this] { currentPanel(); });
    // Runs after the lambda, so the currentPanel() call inside finds the panel the lambda made.
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &KvHwResourcesWidget::handleSelectedTabChanged);
}

KvHwResourcesWidget::~KvHwResourcesWidget() = default;

bool KvHwResourcesWidget::passesComponentTest(const KvHwResourceCategory &category)
{
    bool passes = false;
    // Each diagram of the category is fetched and tested.
    for (const auto &entry : category.diagrams) {
        const QString &diagram = entry.second;
        const config_toolkit::KvDiagramJson json =
            askManager(m_manager.data(), config_toolkit::KvDiagramJson(), [&](IZelDesignFileManager &m) {
                return m.getDiagramJSON(m_deviceId, QString(), diagram, false);
            });
        // The call comes before "|| passes", so a true result from an earlier diagram does not
        // skip fetching and testing the later ones.
        passes = hasConfigurableDiagramComponent(json.jsonShapes,
                                                 [&](const QString &resource) {
                                                     return askManager(m_manager.data(), false,
                                                                       [&](IZelDesignFileManager &m) {
                                                                           return m.hasPersonalityTemplates(
                                                                               m_deviceId, resource);
                                                                       });
                                                 })
            || passes;
    }
    return passes;
}

void KvHwResourcesWidget::createTab(const QString &tabName, int purpose, const KvDiagramResourceMap &diagrams,
                                    const std::vector<KvHwResourceCategory> &categories, bool analogPresent)
{
    KvPanelKind kind = KvPanelKind::Plain;
    // The tab's purpose picks the panel kind; a ROUTING tab is added only when no ANALOG category
    // exists and some category passes the component test.
    switch (purpose) {
    case MEMORY:
        kind = KvPanelKind::Memory;
        break;
    case ROUTING: {
        if (analogPresent)
            return;
        const bool passes = std::any_of(categories.begin(), categories.end(),
                                        [this](const KvHwResourceCategory &c) { return passesComponentTest(c); });
        if (!passes)
            return;
        kind = KvPanelKind::AnalogRoute;
        break;
    }
    case ANALOG:
        kind = KvPanelKind::Routing;
        break;
    default: {
        // Any other purpose gets a diagram panel only when a non-empty diagram is found for the
        // tab's resources.
        const std::optional<QString> diagram = diagrams.findDiagramForResource();
        kind = diagram && !diagram->isEmpty() ? KvPanelKind::Diagram : KvPanelKind::Plain;
        break;
    }
    }
    // The request is moved into the tab below, so it is what makePanel hands the maker later.
    KvPanelRequest request{categories, diagrams, m_manager.data(), m_deviceId};
    // A routing panel knows only from its diagram whether it shows anything: it is made now.
    // Every other panel is empty when the model has no location of its categories.
    IKvLocationInfoWidget *made = nullptr;
    if (kind == KvPanelKind::AnalogRoute) {
        made = KvPanelRegistry::make(kind, request);
        // An empty routing panel is scheduled for deletion and no tab is added for it.
        if (made->isEmpty(m_model)) {
            if (QObject *object = made->asObject())
                object->deleteLater();
            return;
        }
    } else if (!m_model || m_model->hasNoLocations(categories)) {
        return;
    }
    // The page holds a zero-margin layout, into which makePanel puts the panel when it is made.
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabWidget->addTab(page, tabName);
    // state starts empty; restoreSettings fills it for a tab whose panel is not made yet.
    m_tabs.push_back(Tab{kind, std::move(request), page, made, std::nullopt});
    // The routing panel already exists; makePanel only installs it and makes no other.
    if (made)
        makePanel(m_tabs.size() - 1);
}

IKvLocationInfoWidget *KvHwResourcesWidget::makePanel(size_t index)
{
    Tab &tab = m_tabs[index];
    if (!tab.panel) {
        // m_manager is a QPointer, so a manager deleted since the tab was built is passed on as
        // null.
        tab.request.manager = m_manager.data();
        tab.panel = KvPanelRegistry::make(tab.kind, tab.request);
    }
    IKvLocationInfoWidget *panel = tab.panel;
    QWidget *widget = panel->widget();
    // Adding the widget to the page's layout reparents it to the page.
    tab.page->layout()->addWidget(widget);
    // Shown at once, as a page of the tabs is; showing it lays out its page.
    widget->show();
    QObject *object = panel->asObject();
    relay(object, "memoryDataChanged()", this);
    relay(object, "analogDataChanged()", this);
    panel->connectTo(this);
    panel->setModel(m_model);
    // std::exchange clears the saved state, so it is applied only once and saveSettings later asks
    // the panel itself.
    if (const std::optional<SavedState> state = std::exchange(tab.state, std::nullopt)) {
        // The store is reopened from its file name and format and entered at the group the tab had
        // during restoreSettings.
        QSettings settings(state->fileName, QSettings::Format(state->format));
        settings.beginGroup(state->group);
        panel->restoreState(&settings);
        settings.endGroup();
    }
    return panel;
}

IKvLocationInfoWidget *KvHwResourcesWidget::panel(size_t index)
{
    if (index >= m_tabs.size())
        return nullptr;
    // The panel is made here on first request.
    return m_tabs[index].panel ? m_tabs[index].panel : makePanel(index);
}

bool KvHwResourcesWidget::holdsLocation(size_t index, const QString &locationId) const
{
    if (!m_model || locationId.isEmpty() || index >= m_tabs.size())
        return false;
    for (const KvHwResourceCategory &category : m_tabs[index].request.categories) {
        // Every category of the tab is checked against the model's location ids.
        const std::vector<QString> &ids = m_model->locationIds(category);
        if (std::find(ids.begin(), ids.end(), locationId) != ids.end())
            return true;
    }
    return false;
}

IKvLocationInfoWidget *KvHwResourcesWidget::currentPanel()
{
    const int index = m_tabWidget->currentIndex();
    // currentIndex is -1 when there are no tabs.
    return index >= 0 ? panel(size_t(index)) : nullptr;
}

bool KvHwResourcesWidget::gotoLocation(const QString &locationId, const QString &paramId)
{
    // A disabled page finds nothing and switches no tab.
    if (!isEnabled())
        return false;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        // A panel not made yet is made only when it would hold the location.
        if (!hasPanel(i) && !holdsLocation(i, locationId))
            continue;
        // Tabs are tried in order; the first panel that takes the location makes its tab current.
        if (panel(i)->gotoLocation(locationId, paramId)) {
            m_tabWidget->setCurrentIndex(int(i));
            return true;
        }
    }
    return false;
}

void KvHwResourcesWidget::handleSelectedTabChanged()
{
    // A disabled page neither refreshes nor reports a selection change.
    if (!isEnabled())
        return;
    if (IKvLocationInfoWidget *panel = currentPanel())
        panel->refreshIfStale(m_model);
    emit selectionChanged();
}

void KvHwResourcesWidget::handleEditorSelectionChanged()
{
    if (!isEnabled())
        return;
    // A panel made while the page is built (for the saved selection) may report before the
    // current tab has its own: it is not the current one then, and none is made for asking.
    const int index = m_tabWidget->currentIndex();
    // sender() is null for a direct call, which reports nothing; only a signal from the current
    // tab's own panel is passed on.
    if (index >= 0 && hasPanel(size_t(index)) && sender() && panel(size_t(index))->asObject() == sender())
        emit selectionChanged();
}

KvLocationInfoModel::Location KvHwResourcesWidget::currentSelection()
{
    IKvLocationInfoWidget *panel = currentPanel();
    // Without a current panel or a model the selection is a default location.
    if (!panel || !m_model)
        return KvLocationInfoModel::Location();
    return m_model->location(panel->currentLocationId());
}

QString KvHwResourcesWidget::currentTabText() const
{
    const int index = m_tabWidget->currentIndex();
    // Without a tab the text is empty.
    return index >= 0 ? m_tabWidget->tabText(index) : QString();
}

bool KvHwResourcesWidget::isCurrentSelectionReadOnly()
{
    IKvLocationInfoWidget *panel = currentPanel();
    // Without a current panel the selection does not count as read-only.
    return panel && panel->isReadOnly();
}

void KvHwResourcesWidget::showVisualizations(const std::vector<config_toolkit::ZelParamView> &params)
{
    // Only the current tab's panel shows the visualizations.
    if (IKvLocationInfoWidget *panel = currentPanel())
        panel->showVisualizations(params);
}

void KvHwResourcesWidget::locationsChanged(const std::set<QString> &ids)
{
    // A panel not made yet reads the design's state when it is made.
    for (const Tab &tab : m_tabs) {
        if (tab.panel)
            tab.panel->locationsChanged(ids);
    }
}

void KvHwResourcesWidget::setNotices(const config_toolkit::KvNotices &notices)
{
    // The design's notices are grouped by device and then location, and only this device's are
    // kept.
    config_toolkit::KvNoticeTable table = config_toolkit::noticesByDeviceAndLocation(notices);
    const QString id = askManager(m_manager.data(), config_toolkit::KvDeviceInfo(), [&](IZelDesignFileManager &m) {
                           return m.device(m_deviceId);
                       }).id();
    const auto device = table.find(id);
    // Cleared first, so a location that no longer has notices loses its old ones.
    m_notices.clear();
    if (device != table.end()) {
        for (const auto &[location, list] : device->second)
            m_notices.emplace(location, list);
    }
    if (m_model) {
        // The notices are copied into a QHash for the model's setNotices.
        QHash<QString, config_toolkit::KvNotices> byLocation;
        for (const auto &[location, list] : m_notices)
            byLocation.insert(location, list);
        m_model->setNotices(byLocation);
        for (const Tab &tab : m_tabs) {
            // Only panels already made update their icons now.
            if (tab.panel)
                tab.panel->updateLockAndNoticeIcons(m_model);
        }
    }
    // A panel not made yet takes the notices from the model when it is made.
    for (const Tab &tab : m_tabs) {
        // Every made panel is marked stale, but only the current one refreshes below; the others
        // refresh when their tab is selected, through handleSelectedTabChanged.
        if (tab.panel)
            tab.panel->markStale();
    }
    if (IKvLocationInfoWidget *panel = currentPanel())
        panel->refreshIfStale(m_model);
}

void KvHwResourcesWidget::saveSettings(QSettings *settings)
{
    if (!settings)
        return;
    // Keys are kept under the page's group and one subgroup per tab text; tab texts differ because
    // display names were taken once each.
    settings->beginGroup(kGroup);
    // The selection id and tab text are what restoreSettings reads back.
    settings->setValue(QStringLiteral("currentSelection"), currentSelection().id);
    settings->setValue(QStringLiteral("currentTab"), currentTabText());
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        settings->beginGroup(m_tabWidget->tabText(int(i)));
        // A page built without saved state has none to keep: the panel is made and saves its own.
        if (!m_tabs[i].state) {
            panel(i)->saveState(settings);
        } else if (const std::optional<SavedState> &state = m_tabs[i].state;
                   state->fileName != settings->fileName() || state->group != settings->group()) {
            // A panel never shown keeps the state it was given; the same store holds it already.
            QSettings source(state->fileName, QSettings::Format(state->format));
            // allKeys is relative to the group, so each key lands at the same place under the
            // tab's group of the target store. For example, a state in file A saved into file B is
            // copied into B's group of the same tab text.
            source.beginGroup(state->group);
            for (const QString &key : source.allKeys())
                settings->setValue(key, source.value(key));
            source.endGroup();
        }
        settings->endGroup();
    }
    settings->endGroup();
}

void KvHwResourcesWidget::restoreSettings(QSettings *settings)
{
    if (!settings)
        return;
    settings->beginGroup(kGroup);
    // Going to the saved selection may make the panels of the tabs holding it and switch to one of
    // them.
    gotoLocation(settings->value(QStringLiteral("currentSelection")).toString(), QString());
    const QString currentTab = settings->value(QStringLiteral("currentTab")).toString();
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        const QString text = m_tabWidget->tabText(int(i));
        // A tab whose text matches the saved one becomes current, replacing the tab chosen by
        // gotoLocation.
        if (text == currentTab)
            m_tabWidget->setCurrentIndex(int(i));
        settings->beginGroup(text);
        // A panel already made, for example by the gotoLocation above, restores at once; any other
        // tab records where its state is for makePanel.
        if (m_tabs[i].panel)
            m_tabs[i].panel->restoreState(settings);
        else
            m_tabs[i].state = SavedState{settings->fileName(), int(settings->format()), settings->group()};
        settings->endGroup();
    }
    settings->endGroup();
}

} // namespace velden::base_configurator
