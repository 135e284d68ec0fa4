#pragma once

#include "app/kvdeviceswidget.h"
#include "toolkit/core/kvconditionalwidget.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/notices/zelcustomtoolview.h"
#include "toolkit/paramview/zelparamview.h"
#include "toolkit/windows/kvmainwindowwithdesignfilesupport.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

class QAction;
class QDockWidget;

namespace tessaly::zel::analytics {
class AnalyticsSession;
}

namespace velden::config_toolkit {
class KvDesignFileManager;
class KvSearchableTextView;
namespace paramview {
class KvParamViewWidget;
}
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class KvLocationSignatureCache;
class KvParameterEditHooks;
class KvResourceNavigator;

using config_toolkit::KvConditionalWidget;

/// The Parameters dock's widths by category tab text, in the stored form (QDataStream
/// version Qt 6.0); an empty or damaged array reads as an empty table.
QHash<QString, int> decodeParamWidths(const QByteArray &bytes);
QByteArray encodeParamWidths(const QHash<QString, int> &widths);

/// primary, then in parentheses secondary and the aliases without primary and repeats.
QString formatWithAliases(const QString &primary, const QString &secondary, const QStringList &aliases);

/// The configurator's main window: the open design's devices in the centre, the
/// Parameters and Code Preview docks on the right, the design's usage summary.
class KvConfiguratorMainWindow : public config_toolkit::KvMainWindowWithDesignFileSupport
{
    Q_OBJECT
public:
    /// The manager is not owned and must outlive the window.
    explicit KvConfiguratorMainWindow(config_toolkit::KvDesignFileManager *manager, QWidget *parent = nullptr);
    ~KvConfiguratorMainWindow() override;

    /// Rebuilds the device tabs and the central area, enables the personality update while a
    /// design is open and replaces the design's usage session.
    void currentFileChanged(const QString &fileName) override;
    /// The command line's design, its device change, the placeholder and the stand-alone hint.
    void handleCommandLine(const config_toolkit::KvCommandLineOptions &options) override;
    /// The About box's log list: the one path, or none for an empty path.
    void setLogFiles(const QString &path);

    void restoreParamWidths();
    void saveParamWidths();
    /// Stores the dock width of the old key and applies the width of the new one.
    void switchParamWidthKey(const QString &oldKey, const QString &newKey);
    /// Rebuilds the parameter-notice table from the notices with a four-part location path.
    void indexParameterNotices(const config_toolkit::KvNotices &notices);
    /// The notices of one parameter row; an empty entry is made when missing.
    const config_toolkit::KvNoticeSet *noticeSetFor(const QString &deviceId, const QString &locationId,
                                                        const QString &paramId);
    QString parameterChoiceDisplayName(const QString &deviceId, const QString &locationId, const QString &paramId,
                                       const QString &choiceId);

    void startAnalytics();
    void writeAnalyticsSummary();
    void endAnalytics();

    // The window's parts, for the code that builds on it.
    KvDevicesWidget *devices() const { return devicesWidget->widget(); }
    KvConditionalWidget<KvDevicesWidget> *centralPanel() const { return devicesWidget; }
    KvConditionalWidget<config_toolkit::paramview::KvParamViewWidget> *parameterPanel() const
    {
        return parameterViewWidget;
    }
    KvConditionalWidget<config_toolkit::KvSearchableTextView> *codePreviewPanel() const { return codePreviewWidget; }
    QDockWidget *parameterDock() const { return parametersDock; }
    QDockWidget *codePreviewDock() const { return codePreviewDockWidget; }
    QAction *updateAllPersonalitiesMenuAction() const { return updateAllPersonalitiesAction; }
    const QHash<QString, int> &paramWidths() const { return parameterDockWidths; }
    const KvLocationSignatures &locationSignatures() const { return deviceLocationKeys; }
    const std::shared_ptr<tessaly::zel::analytics::AnalyticsSession> &analytics() const { return analyticsSession; }

protected slots:
    void contentsModified(velden::config_toolkit::KvNotices notices, bool isModified) override;
    void gotoSignal(QString deviceId, QString signalId);
    bool gotoLocation(const velden::config_toolkit::KvLocation *location, bool notifyUserOnFailure) override;
    void handleGotoLocationRequest(velden::config_toolkit::KvLocationInfoLocation location);
    void save() override;

    void handleInteralLinkActivated(QUrl url);
    void invalidateCodePreview();
    void updateCodePreview();
    void updateParameters();
    void launchCustomTool(velden::config_toolkit::ZelCustomToolView info);
    void updateAllPersonalities();
    void displayWarning(QString text, QString info, QString details);
    void paramDockVisibilityChanged(bool visible);
    void updateFromLocationsChanged(QString deviceId, std::set<QString> ids);
    void registerMemoryChanged();
    void registerAnalogChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

    void createDocks();
    /// The Parameters dock's width, and its resize to a width (horizontal).
    virtual int currentParamDockWidth() const;
    virtual void applyParamDockWidth(int width);
    void onCodePreviewVisibilityChanged(bool visible);
    /// The --set-device change; false when it ended the program.
    bool changeDevicesFromCommandLine(const QStringList &mpns);
    /// Shows the failed device change and ends the event loop with 1.
    void exitWithChangeError(const QString &text);
    /// The hint for a program started outside a project; then the placeholder's links.
    void offerProjectContext();
    /// Shows the failure of a parameter edit once the edit has returned, then refills the view.
    void reportSetParameterFailure(const QString &message);

    // The parameter view's hooks.
    void onParameterEdited(const config_toolkit::ZelParamView &param, const QString &value);
    void onResetParametersRequested(const QString &deviceId, const QString &locationId, const QString &displayName);
    void onGotoResourceRequested(const QString &name);
    void onGotoLocationRequested(const QString &deviceId, const QString &locationId, const QString &paramId);
    /// The texts the parameter view shows for a location a parameter refers to.
    QString locationLabel(const QString &deviceId, const QString &locationId, const QString &text);
    QString gotoTargetLabel(const QString &deviceId, const QString &locationId, const QString &text);
    /// The root folders of the open design's device-support libraries, in the back end's order.
    QStringList designLibraryFolders() const;
    /// The root folder of the library that declares the device: the library that holds the
    /// catalog's part of the device, else the design's only library; empty when neither tells.
    QString declaringLibraryFolder(const QString &deviceId);

    QString parametersTitle;
    config_toolkit::KvDesignFileManager *manager = nullptr;
    QAction *updateAllPersonalitiesAction = nullptr;
    std::shared_ptr<tessaly::zel::analytics::AnalyticsSession> analyticsSession;
    QDockWidget *parametersDock = nullptr;
    KvConditionalWidget<KvDevicesWidget> *devicesWidget = nullptr;
    bool codePreviewStale = true;
    bool codePreviewVisible = true;
    KvConditionalWidget<config_toolkit::KvSearchableTextView> *codePreviewWidget = nullptr;
    KvConditionalWidget<config_toolkit::paramview::KvParamViewWidget> *parameterViewWidget = nullptr;
    KvLocationSignatures deviceLocationKeys;
    std::unordered_map<QString, std::unordered_map<QString, std::unordered_map<QString, config_toolkit::KvNoticeSet>>>
        noticeTable;
    QHash<QString, int> parameterDockWidths;
    QString currentCategoryTab;
    bool memoryChanged = false;
    bool analogChanged = false;
    QDockWidget *codePreviewDockWidget = nullptr;
    /// The full version text of the program folder's props.json, read once at construction.
    std::optional<QString> toolVersionText;

private:
    // The parameter view's edit and label hooks and the navigation, made on first use.
    KvParameterEditHooks *editHooks();
    KvResourceNavigator *navigator();
    KvParameterEditHooks *parameterEditHooks = nullptr;
    KvResourceNavigator *resourceNavigator = nullptr;
    /// The signatures the location-change checks compare, kept between checks.
    std::unique_ptr<KvLocationSignatureCache> signatureCache;
};

} // namespace velden::base_configurator
