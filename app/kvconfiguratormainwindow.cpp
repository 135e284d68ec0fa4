/*
 * Builds the configurator's main window around a design-file manager it does not own: a devices
 * widget in the centre, Parameters and Code Preview docks tabbed on the right, and a
 * usage-analytics session tied to the open design. Selection changes in the devices widget and the
 * manager's location and parameter signals drive updateParameters and the code preview, which
 * refreshes only while it is both stale and visible. currentFileChanged rebuilds the device tabs
 * in a busy scope and replaces the usage session. Parameter-dock widths are kept per category tab
 * text and saved to settings on close, and the parameter view's hooks log exceptions instead of
 * passing them on.
 */
#include "app/kvconfiguratormainwindow.h"

#include "app/kvlocationsignaturecache.h"
#include "query/api/version.h"
#include "toolkit/core/kvlocationlabel.h"
#include "toolkit/core/kvversion.h"
#include "toolkit/core/kvversionxml.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvpersonalitytemplate.h"
#include "toolkit/paramview/kvparamviewwidget.h"
#include "toolkit/windows/analyticssession.h"
#include "toolkit/windows/kvsearchabletextview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>

namespace velden::base_configurator {

using config_toolkit::KvDesignFileManager;
using config_toolkit::KvNotices;
using config_toolkit::KvNoticeSet;
using config_toolkit::KvSearchableTextView;
using config_toolkit::paramview::KvParamViewWidget;
using tessaly::zel::analytics::AnalyticsSession;

namespace {

// Group and key of the stored dock widths; renaming either makes restoreParamWidths find nothing
// and start from an empty table.
const QString kSettingsGroup = QStringLiteral("KvConfiguratorMainWindow");
const QString kParamWidthsKey = QStringLiteral("paramwidths");

// Runs the operation of a slot or hook; what it raises is logged, never passed on.
template <typename Operation>
void guarded(const char *what, Operation &&operation)
{
    // Whatever the operation did before it threw stays done, so callers that fill a local and
    // return it hand back that local's default value when the operation fails.
    try {
        std::forward<Operation>(operation)();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcLocal) << what << "failed";
    }
}

// The manager's busy state for the lifetime of the scope.
class BusyScope
{
public:
    // endBusy runs in the destructor, so the busy state ends even when a call inside the scope
    // throws; copying is deleted so each beginBusy gets exactly one endBusy.
    explicit BusyScope(KvDesignFileManager *manager) : m_manager(manager) { m_manager->beginBusy(); }
    ~BusyScope() { m_manager->endBusy(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    KvDesignFileManager *m_manager;
};

// The full version text of the props.json beside the program; none when it does not parse.
std::optional<QString> programFolderVersion()
{
    const auto version = config_toolkit::readPropsJsonVersion(QCoreApplication::applicationDirPath());
    // A failed read is logged and becomes nullopt; success gives the full version text, with
    // versionToString's second argument set to true.
    if (!version.isSuccess()) {
        qCWarning(lcLocal) << "The program's props.json has no readable version:"
                                           << version.error().message();
        return std::nullopt;
    }
    return config_toolkit::versionToString(version.value(), true);
}

} // namespace

QHash<QString, int> decodeParamWidths(const QByteArray &bytes)
{
    QHash<QString, int> widths;
    QDataStream stream(bytes);
    // Both sides pin the stream version, so bytes written by encodeParamWidths read back the same
    // under a newer Qt; on a read error the partly filled hash is dropped and an empty one
    // returned.
    stream.setVersion(QDataStream::Qt_6_0);
    stream >> widths;
    if (stream.status() != QDataStream::Ok)
        return {};
    return widths;
}

QByteArray encodeParamWidths(const QHash<QString, int> &widths)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << widths;
    return bytes;
}

QString formatWithAliases(const QString &primary, const QString &secondary, const QStringList &aliases)
{
    // locationLabel takes secondary before primary, hence the swapped order here.
    return config_toolkit::locationLabel(secondary, primary, aliases);
}

KvConfiguratorMainWindow::KvConfiguratorMainWindow(KvDesignFileManager *manager, QWidget *parent)
    : KvMainWindowWithDesignFileSupport(manager, parent, true)
    , parametersTitle(tr("Parameters"))
    , manager(manager)
    , signatureCache(std::make_unique<KvLocationSignatureCache>())
{
    // Read before any dock exists, so the first switchParamWidthKey call from updateParameters
    // already finds the stored widths.
    restoreParamWidths();

    devicesWidget = new KvConditionalWidget<KvDevicesWidget>(new KvDevicesWidget(manager, this), QString(), this);
    // Its messages carry links; back-end texts are escaped before they go there.
    devicesWidget->label()->setTextFormat(Qt::RichText);

    updateAllPersonalitiesAction = new QAction(tr("&Update All Personalities"), this);
    updateAllPersonalitiesAction->setStatusTip(tr("Updates all personalities to use the latest versions."));
    // Stays disabled until currentFileChanged sees an open design.
    updateAllPersonalitiesAction->setEnabled(false);
    connect(updateAllPersonalitiesAction, &QAction::triggered, this,
            &KvConfiguratorMainWindow::updateAllPersonalities);
    insertFileMenuSeparator();
    insertFileMenuAction(updateAllPersonalitiesAction);

    memoryChanged = false;
    analogChanged = false;
    setCentralWidget(devicesWidget);
    createDocks();

    KvDevicesWidget *tabs = devices();
    // Both slots run on each selection change, in connection order: the preview is marked stale
    // before the parameters refresh.
    connect(tabs, &KvDevicesWidget::selectionChanged, this, &KvConfiguratorMainWindow::invalidateCodePreview);
    connect(tabs, &KvDevicesWidget::selectionChanged, this, &KvConfiguratorMainWindow::updateParameters);
    connect(tabs, &KvDevicesWidget::gotoLocationRequested, this,
            &KvConfiguratorMainWindow::handleGotoLocationRequest);
    // A location change refreshes the parameters and may also lead updateFromLocationsChanged to
    // rebuild all device tabs.
    connect(manager, &config_toolkit::IZelDesignFileManager::locationChanged, this,
            &KvConfiguratorMainWindow::updateParameters);
    connect(manager, &config_toolkit::IZelDesignFileManager::locationChanged, this,
            &KvConfiguratorMainWindow::updateFromLocationsChanged);
    connect(manager, &KvDesignFileManager::paramValueChanged, this, &KvConfiguratorMainWindow::updateParameters);

    // The summary describes the design that is about to go, before another one is open.
    connect(manager, &config_toolkit::KvFileManager::aboutToClose, this, [this] {
        // The summary must be written first: endAnalytics sends the events and then drops the
        // session.
        writeAnalyticsSummary();
        endAnalytics();
    });
    // Read once here, so that a props.json changed later cannot break a design change.
    toolVersionText = programFolderVersion();
}

KvConfiguratorMainWindow::~KvConfiguratorMainWindow()
{
    // The base class hides the docks after this part is gone: their visibility must not reach
    // it then.
    for (QDockWidget *dock : {parametersDock, codePreviewDockWidget})
        if (dock)
            disconnect(dock, &QDockWidget::visibilityChanged, this, nullptr);
}

// ---- settings ----

void KvConfiguratorMainWindow::restoreParamWidths()
{
    // A missing key gives an empty byte array, which decodes to an empty table.
    QSettings *store = settings();
    store->beginGroup(kSettingsGroup);
    parameterDockWidths = decodeParamWidths(store->value(kParamWidthsKey).toByteArray());
    store->endGroup();
}

void KvConfiguratorMainWindow::saveParamWidths()
{
    QSettings *store = settings();
    store->beginGroup(kSettingsGroup);
    store->setValue(kParamWidthsKey, QVariant(encodeParamWidths(parameterDockWidths)));
    store->endGroup();
}

// ---- docks ----

void KvConfiguratorMainWindow::createDocks()
{
    parametersDock = new QDockWidget(parametersTitle, this);
    // Connected before the dock is added, so the first visibility change already reaches
    // paramDockVisibilityChanged.
    connect(parametersDock, &QDockWidget::visibilityChanged, this,
            &KvConfiguratorMainWindow::paramDockVisibilityChanged);
    parametersDock->setObjectName(QStringLiteral("Parameters"));

    auto *view = new KvParamViewWidget(parametersDock);
    parameterViewWidget = new KvConditionalWidget<KvParamViewWidget>(
        view, tr("Select an enabled resource to configure it."), parametersDock);

    // Each hook goes through guarded, so an exception in the window's handler is logged instead of
    // travelling back into the parameter view.
    view->gotoResourceHandler = [this](const QString &name) {
        guarded("Going to a resource", [&] { onGotoResourceRequested(name); });
    };
    view->gotoLocationHandler = [this](const QString &deviceId, const QString &locationId, const QString &paramId) {
        guarded("Going to a location", [&] { onGotoLocationRequested(deviceId, locationId, paramId); });
    };
    view->setResetToDefaultsHandler(
        [this](const QString &deviceId, const QString &locationId, const QString &displayName) {
            guarded("Resetting parameters", [&] { onResetParametersRequested(deviceId, locationId, displayName); });
        });
    view->commitUserEditHandler = [this](const config_toolkit::ZelParamView &param, const QString &value) {
        guarded("Setting a parameter", [&] { onParameterEdited(param, value); });
    };
    view->gotoSignalHandler = [this](const QString &deviceId, const QString &signalId) {
        guarded("Going to a signal", [&] { gotoSignal(deviceId, signalId); });
    };
    view->launchCustomToolHandler = [this](const config_toolkit::ZelCustomToolView &info) {
        guarded("Launching a tool", [&] { launchCustomTool(info); });
    };
    // Local documents open from the design's libraries only, relative ones from the library
    // that declares the device.
    view->documentFolders = [this] {
        // An empty list is returned when listing the folders throws.
        QStringList folders;
        guarded("Listing the library folders", [&] { folders = designLibraryFolders(); });
        return folders;
    };
    view->documentBaseFolder = [this](const QString &deviceId) {
        QString folder;
        guarded("Finding the device's library", [&] { folder = declaringLibraryFolder(deviceId); });
        return folder;
    };
    // Showing or hiding parameters refreshes the whole parameter set, not one row.
    view->setParamVisibilityChangedHandler([this](bool) { updateParameters(); });
    view->choiceDisplayNameProvider = [this](const QString &deviceId, const QString &locationId,
                                             const QString &paramId, const QString &choiceId) {
        QString name;
        guarded("Reading a choice name",
                [&] { name = parameterChoiceDisplayName(deviceId, locationId, paramId, choiceId); });
        return name;
    };

    parametersDock->setWidget(parameterViewWidget);
    addDockWidget(Qt::RightDockWidgetArea, parametersDock);
    QAction *parametersToggle = parametersDock->toggleViewAction();
    // The ampersand makes the first letter the menu mnemonic.
    parametersToggle->setText(QLatin1Char('&') + parametersTitle);
    parametersToggle->setStatusTip(
        tr("Show/hide the area used to edit the parameters of the currently selected resource."));
    insertViewMenuAction(parametersToggle);

    codePreviewDockWidget = new QDockWidget(tr("Code Preview"), this);
    codePreviewDockWidget->setObjectName(QStringLiteral("Code Preview"));
    codePreviewWidget = new KvConditionalWidget<KvSearchableTextView>(
        new KvSearchableTextView, tr("Select an enabled resource to view its code preview."), codePreviewDockWidget);
    codePreviewDockWidget->setWidget(codePreviewWidget);
    connect(codePreviewDockWidget, &QDockWidget::visibilityChanged, this,
            &KvConfiguratorMainWindow::onCodePreviewVisibilityChanged);
    addDockWidget(Qt::RightDockWidgetArea, codePreviewDockWidget);
    QAction *previewToggle = codePreviewDockWidget->toggleViewAction();
    previewToggle->setText(tr("&Code Preview"));
    previewToggle->setStatusTip(tr("Show/hide the code preview for the currently selected resource."));
    insertViewMenuAction(previewToggle);

    // Both docks share one tab area, with Parameters raised in front.
    tabifyDockWidget(parametersDock, codePreviewDockWidget);
    parametersDock->raise();
}

// ---- design changes ----

void KvConfiguratorMainWindow::currentFileChanged(const QString &fileName)
{
    // Whether a design is open is judged from the manager's file name, not from the argument.
    const bool open = !manager->fileName().isEmpty();
    // A session still running here is summarized and ended first; after aboutToClose it is already
    // gone, so nothing is sent twice.
    if (analyticsSession) {
        writeAnalyticsSummary();
        endAnalytics();
    }
    if (open)
        guarded("Starting the usage session", [&] { startAnalytics(); });

    updateAllPersonalitiesAction->setEnabled(open);
    {
        // The cache is cleared inside the busy scope so the signatures are computed afresh for the
        // rebuilt tabs.
        BusyScope busy(manager);
        signatureCache->clear();
        guarded("Rebuilding the device tabs", [&] { devices()->rebuild(deviceLocationKeys, manager, open); });
        // currentFileChanged runs on every design change and full rebuild; UniqueConnection keeps
        // these links from being made more than once.
        connect(devices(), &KvDevicesWidget::memoryDataChanged, this, &KvConfiguratorMainWindow::registerMemoryChanged,
                Qt::UniqueConnection);
        connect(devices(), &KvDevicesWidget::analogDataChanged, this, &KvConfiguratorMainWindow::registerAnalogChanged,
                Qt::UniqueConnection);
    }

    // emptyReason is asked only while a design is open; otherwise the default pair, false and
    // empty, is used.
    const std::pair<bool, QString> empty = open ? devices()->emptyReason(manager) : std::pair<bool, QString>();
    if (!open) {
        devicesWidget->restoreText();
        devicesWidget->setWidgetShown(false);
    } else if (empty.first) {
        // The reason names the back end's MPNs: plain text inside the rich-text label.
        const QString reason = empty.second.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        // For example, a reason "X<1\nY" arrives here as "X&lt;1<br/>Y".
        devicesWidget->setLabelText(tr("No resources available. %1").arg(reason));
        devicesWidget->setWidgetShown(false);
    } else {
        devicesWidget->restoreText();
        devicesWidget->setWidgetShown(true);
    }

    // The base class is called last, once the tabs and the central area match the new design.
    KvMainWindowWithDesignFileSupport::currentFileChanged(fileName);
}

void KvConfiguratorMainWindow::contentsModified(KvNotices notices, bool isModified)
{
    KvMainWindowWithDesignFileSupport::contentsModified(notices, isModified);
    // The notices go to the tabs and the parameter-notice table; the preview is invalidated
    // afterwards even when this step fails.
    guarded("Showing the notices", [&] {
        devices()->setNotices(notices);
        indexParameterNotices(notices);
    });
    invalidateCodePreview();
}

void KvConfiguratorMainWindow::closeEvent(QCloseEvent *event)
{
    // The width of the current tab is recorded here because switchParamWidthKey records a width
    // only when the tab changes.
    parameterDockWidths[devices()->currentTabText()] = currentParamDockWidth();
    saveParamWidths();
    KvMainWindowWithDesignFileSupport::closeEvent(event);
}

void KvConfiguratorMainWindow::handleGotoLocationRequest(config_toolkit::KvLocationInfoLocation location)
{
    gotoLocation(&location, true);
}

void KvConfiguratorMainWindow::handleInteralLinkActivated(QUrl url)
{
    // The scheme and its colon are dropped, leaving the link's target.
    linkActivated(url.toString(QUrl::RemoveScheme));
}

void KvConfiguratorMainWindow::displayWarning(QString text, QString info, QString details)
{
    // Reached only through the connection that save makes for the length of the save.
    manager->showWarning(text, info, details);
}

void KvConfiguratorMainWindow::updateFromLocationsChanged(QString deviceId, std::set<QString> ids)
{
    guarded("Updating changed locations", [&] {
        // Without a device catalog nothing is compared or refreshed.
        if (!manager->deviceCatalog())
            return;
        bool changed = false;
        for (const auto &[id, signature] : signatureCache->signatures(manager, deviceId, ids)) {
            const auto known = deviceLocationKeys.find(id);
            // Any id missing from deviceLocationKeys or with a different signature forces a full
            // rebuild; a full rebuild through currentFileChanged also ends and restarts the usage
            // session.
            changed = changed || known == deviceLocationKeys.end() || known->second != signature;
        }
        if (changed)
            currentFileChanged(manager->fileName());
        else
            devices()->updateLocations(deviceId, ids);
    });
}

// ---- parameters and code preview ----

void KvConfiguratorMainWindow::updateParameters()
{
    guarded("Refreshing the parameters", [&] {
        KvDevicesWidget *tabs = devices();
        const KvLocationInfoModel::Location selection = tabs->currentSelection();
        const bool readOnly = tabs->isCurrentReadOnly();
        const bool hasLocation = !selection.id.isEmpty();
        // A location counts as enabled only when it has both a location id and a device id and the
        // manager reports it enabled.
        const bool enabled = hasLocation && !selection.deviceId.isEmpty()
                             && manager->isLocationEnabled(selection.deviceId, selection.id);

        QString title = parametersTitle;
        if (hasLocation) {
            const QStringList aliases = manager->getAliases(selection.deviceId, selection.id);
            // For example, "UART1" with aliases U1 and SER gives "UART1 (U1, SER) - Parameters",
            // then " [DISABLED]" and " [READ ONLY]" as they apply.
            title = aliases.isEmpty()
                        ? tr("%1 - %2").arg(selection.displayName, parametersTitle)
                        : tr("%1 (%2) - %3").arg(selection.displayName, aliases.join(tr(", ")), parametersTitle);
            if (!enabled)
                title += tr(" [DISABLED]");
        }
        if (readOnly)
            title += tr(" [READ ONLY]");
        parametersDock->setWindowTitle(title);
        // Setting the dock title also renames its toggle action, so the plain menu text is put
        // back right after.
        parametersDock->toggleViewAction()->setText(QLatin1Char('&') + parametersTitle);

        std::vector<config_toolkit::ZelParamView> params;
        // Without a device id the list stays empty, yet the view is still shown while a location
        // is selected.
        if (hasLocation && !selection.deviceId.isEmpty())
            params = manager->getParameters(selection.deviceId, selection.id);

        KvParamViewWidget *view = parameterViewWidget->widget();
        view->setParameters(
            selection.deviceId, selection.id, selection.displayName, enabled, params, readOnly,
            [this](const QString &d, const QString &l, const QString &t) {
                QString label;
                guarded("Labelling a location", [&] { label = locationLabel(d, l, t); });
                return label;
            },
            [this](const QString &d, const QString &l, const QString &t) {
                QString label;
                guarded("Labelling a target", [&] { label = gotoTargetLabel(d, l, t); });
                return label;
            });
        view->updateRowNotices([this](const QString &d, const QString &l, const QString &p) {
            return noticeSetFor(d, l, p);
        });
        parameterViewWidget->setWidgetShown(hasLocation);
        tabs->setParameters(params);

        // The width switch comes after the new parameters are set, so the size hint reflects the
        // new rows.
        const QString key = tabs->currentTabText();
        switchParamWidthKey(currentCategoryTab, key);
        currentCategoryTab = key;
    });
}

void KvConfiguratorMainWindow::switchParamWidthKey(const QString &oldKey, const QString &newKey)
{
    // Leaving a tab records its current width unless the tab is marked -1, so a width taken while
    // the selection was disabled is not remembered.
    if (oldKey != newKey && !oldKey.isEmpty()) {
        const auto old = parameterDockWidths.constFind(oldKey);
        if (old == parameterDockWidths.constEnd() || *old != -1)
            parameterDockWidths[oldKey] = currentParamDockWidth();
    }
    int width = 0;
    const auto stored = parameterDockWidths.constFind(newKey);
    // -1 marks a tab first seen with a disabled selection; its width is computed again from the
    // size hint on the next visit. For example, moving to an unseen tab with an enabled selection
    // and a hint of 420 stores and applies 420; with a disabled one it applies 420 but stores -1.
    if (newKey.isEmpty() || stored == parameterDockWidths.constEnd() || *stored == -1) {
        width = parameterViewWidget->widget()->sizeHint().width();
        const KvLocationInfoModel::Location selection = devices()->currentSelection();
        const bool enabled = !selection.id.isEmpty() && manager->isLocationEnabled(selection.deviceId, selection.id);
        if (!newKey.isEmpty())
            parameterDockWidths[newKey] = enabled ? width : -1;
    } else {
        // Staying on the same tab with a stored width keeps whatever width the user has set, with
        // no resize.
        if (oldKey == newKey)
            return;
        width = *stored;
    }
    applyParamDockWidth(width);
}

int KvConfiguratorMainWindow::currentParamDockWidth() const
{
    return parametersDock->width();
}

void KvConfiguratorMainWindow::applyParamDockWidth(int width)
{
    resizeDocks({parametersDock}, {width}, Qt::Horizontal);
}

void KvConfiguratorMainWindow::invalidateCodePreview()
{
    codePreviewStale = true;
    // While the dock is hidden the stale flag stays set and the refresh waits for
    // onCodePreviewVisibilityChanged.
    updateCodePreview();
}

void KvConfiguratorMainWindow::onCodePreviewVisibilityChanged(bool visible)
{
    codePreviewVisible = visible;
    updateCodePreview();
}

void KvConfiguratorMainWindow::updateCodePreview()
{
    if (!codePreviewStale || !codePreviewVisible)
        return;
    guarded("Refreshing the code preview", [&] {
        const KvLocationInfoModel::Location selection = devices()->currentSelection();
        QString text;
        bool shown = false;
        if (!selection.id.isEmpty() && manager->isLocationEnabled(selection.deviceId, selection.id)) {
            text = manager->getCodePreview(selection.deviceId, selection.id);
            shown = true;
        }
        codePreviewWidget->widget()->setTextKeepingScroll(text);
        codePreviewWidget->setWidgetShown(shown);
    });
    // Cleared even when the refresh threw, so a failing preview is not tried again until the next
    // invalidation.
    codePreviewStale = false;
}

void KvConfiguratorMainWindow::indexParameterNotices(const KvNotices &notices)
{
    decltype(noticeTable) table;
    for (const config_toolkit::KvNotice &notice : notices) {
        if (!notice.location())
            continue;
        // Path parts 0, 1 and 3 become the device, location and parameter keys; part 2 is not
        // used, so a path a/b/c/d is filed under a, b, d.
        const QStringList path = notice.location()->path();
        if (path.size() < 4)
            continue;
        table[path.at(0)][path.at(1)][path.at(3)].add(notice.type(), notice.location(), notice.message(),
                                                       notice.fixups());
    }
    // Built aside and moved in whole, then the view's rows are pointed at the new table at once,
    // since pointers into the old one are gone.
    noticeTable = std::move(table);
    parameterViewWidget->widget()->updateRowNotices(
        [this](const QString &d, const QString &l, const QString &p) { return noticeSetFor(d, l, p); });
}

const KvNoticeSet *KvConfiguratorMainWindow::noticeSetFor(const QString &deviceId, const QString &locationId,
                                                              const QString &paramId)
{
    // operator[] inserts empty sets for unknown rows; the returned pointer stays valid until a new
    // table is moved in, because unordered_map insertions do not move existing elements.
    return &noticeTable[deviceId][locationId][paramId];
}

QString KvConfiguratorMainWindow::parameterChoiceDisplayName(const QString &deviceId, const QString &locationId,
                                                             const QString &paramId, const QString &choiceId)
{
    return manager->getParameterChoiceDisplayName(deviceId, locationId, paramId, choiceId);
}


void KvConfiguratorMainWindow::paramDockVisibilityChanged(bool visible)
{
    // Only hiding matters: moving the focus away and back commits an open editor's value before
    // the dock is gone.
    if (visible)
        return;
    // Moving the focus away and back makes an open editor commit its value.
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
        focused->setFocus(Qt::OtherFocusReason);
    }
}

void KvConfiguratorMainWindow::save()
{
    // The warning connection lives only for this save, so code-generation failures elsewhere do
    // not show this warning.
    const QMetaObject::Connection warning =
        connect(manager, &KvDesignFileManager::codeGenerationFailed, this, &KvConfiguratorMainWindow::displayWarning);
    KvMainWindowWithDesignFileSupport::save();
    disconnect(warning);
    // The summary is refreshed after each save but only sent when the session ends.
    writeAnalyticsSummary();
}

void KvConfiguratorMainWindow::registerMemoryChanged()
{
    memoryChanged = true;
}

void KvConfiguratorMainWindow::registerAnalogChanged()
{
    analogChanged = true;
}

// ---- usage analytics ----

void KvConfiguratorMainWindow::startAnalytics()
{
    // A session already running is kept as it is.
    if (analyticsSession)
        return;
    analyticsSession = std::make_shared<AnalyticsSession>();
    analyticsSession->setFeatureId(AnalyticsSession::findToolId(AnalyticsSession::applicationToolPath()));

    const QString fullText = toolVersionText.value_or(QString());
    QString toolVersion = fullText;
    // The query environment's version is preferred, then the file's text parsed; when either step
    // throws, the raw file text is used unchanged.
    guarded("Reading the tool version", [&] {
        if (config_toolkit::appQueryEnv())
            toolVersion = config_toolkit::appQueryEnvVersion().toString(true);
        else if (!fullText.isEmpty())
            toolVersion = tessaly::zel::zelqueryapi::Version(fullText).toString(true);
    });
    analyticsSession->setVersion(toolVersion);
    analyticsSession->setValue(QStringLiteral("toolVersion"), fullText);
    analyticsSession->setValue(QStringLiteral("operatingSystem"), QStringLiteral("linux"));
}

void KvConfiguratorMainWindow::writeAnalyticsSummary()
{
    if (!analyticsSession)
        return;
    AnalyticsSession &session = *analyticsSession;
    // setValue replaces earlier values, so each call rewrites the summary for the design as it
    // stands; the first device gives the mpn and the second the companion part.
    guarded("Writing the usage summary", [&] {
        session.setValue(QStringLiteral("projectId"), config_toolkit::appAnalyticsProjectId());
        session.setValue(QStringLiteral("DataVersion"), QStringLiteral("1.0.0"));
        std::vector<config_toolkit::KvDeviceInfo> designDevices;
        if (!manager->fileName().isEmpty())
            designDevices = manager->devices();
        if (!designDevices.empty())
            session.setValue(QStringLiteral("mpn"), designDevices.at(0).mpn());
        if (designDevices.size() >= 2)
            session.setValue(QStringLiteral("companionPart"), designDevices.at(1).mpn());

        QJsonArray personalities;
        for (const config_toolkit::KvDeviceInfo &device : designDevices) {
            for (const config_toolkit::KvLocationInfo &location : manager->getAvailableLocations(device.id())) {
                if (!manager->isLocationEnabled(device.id(), location.id()))
                    continue;
                // The template is all the summary names: the personality without its parameters,
                // which the resource panels have read already, answers.
                const QString templateId = manager->getPersonalityTemplateId(device.id(), location.id());
                if (templateId.isEmpty())
                    continue;
                const config_toolkit::KvPersonalityTemplate personalityTemplate(templateId, QString(), QString());
                personalities.append(QJsonObject{
                    {QStringLiteral("blockId"), location.id()},
                    {QStringLiteral("name"), config_toolkit::personalityNameFromId(personalityTemplate)},
                    {QStringLiteral("version"), config_toolkit::personalityVersionFromId(personalityTemplate)}});
            }
        }
        if (!personalities.isEmpty())
            session.setValue(QStringLiteral("personalities"), personalities);
    });
    // Written outside guarded, so the memory and analog flags are recorded even when listing the
    // devices fails.
    session.setValue(QStringLiteral("memoryUsed"), memoryChanged);
    session.setValue(QStringLiteral("analogUsed"), analogChanged);
}

void KvConfiguratorMainWindow::endAnalytics()
{
    if (analyticsSession)
        analyticsSession->sendEvents();
    // The flags are cleared together with the session, so the next design's summary starts from
    // false.
    analyticsSession.reset();
    memoryChanged = false;
    analogChanged = false;
}

} // namespace velden::base_configurator
