#pragma once

#include "toolkit/core/kvconditionalwidget.h"
#include "toolkit/paramview/kvparamrowdisplay.h"
#include "toolkit/paramview/kvtreewidget.h"
#include "toolkit/paramview/zelparamview.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;
class QPushButton;
class QToolBar;
class QTreeWidgetItem;

namespace velden::config_toolkit {

class KvFilterBox;
class KvNoticeSet;
class ZelCustomToolView;

namespace paramview {

class KvTreeWidgetItem;

/// The parameters of one location in a grouped, filterable tree, each row with the editor
/// of its type. Edits go to the owner's hooks; the owner refills with setParameters.
class KvParamViewWidget : public QWidget
{
    Q_OBJECT
public:
    using TextProvider = std::function<QString(const QString &deviceId, const QString &locationId, const QString &)>;
    using NoticeProvider =
        std::function<const KvNoticeSet *(const QString &deviceId, const QString &locationId, const QString &paramId)>;

    explicit KvParamViewWidget(QWidget *parent = nullptr);
    ~KvParamViewWidget() override;

    QSize sizeHint() const override;

protected:
    /// Go-to buttons take the link icon of the new colour scheme.
    void changeEvent(QEvent *event) override;

public:

    void setParameters(const QString &deviceId, const QString &locationId, const QString &displayName, bool enabled,
                       const std::vector<ZelParamView> &params, bool readOnly,
                       const TextProvider &locationDisplayTextProvider, const TextProvider &gotoTargetTextProvider);
    void updateRowNotices(const NoticeProvider &noticeProvider);
    bool gotoParameter(const QString &paramId);

    void setResetToDefaultsHandler(
        const std::function<void(const QString &deviceId, const QString &locationId, const QString &displayName)>
            &handler);
    void setParamVisibilityChangedHandler(const std::function<void(bool nonEditableShown)> &handler);

    void updateRowDisplay(const QString &paramId, const KvNoticeSet *notices);
    std::vector<std::pair<QString, QIcon>> paramDisplayItems(const ZelParamView &param) const;
    QString paramDisplayText(const ZelParamView &param) const;

    /// Opens a documentation address: http and https, or an existing local file inside one
    /// of the folders that documentFolders lists, a relative one found from the folder that
    /// documentBaseFolder names for the view's device; anything else is refused with a message.
    void openDocumentLink(const QString &link);

    const QString &currentLocationId() const { return locationId; }
    const QString &currentDeviceId() const { return deviceId; }
    const QString &currentLocationDisplayName() const { return locationDisplayName; }
    KvTreeWidget *treeWidget() const { return tree; }
    KvFilterBox *filter() const { return filterBox; }
    QAction *resetParametersAction() const { return resetAction; }
    QAction *toggleNonEditableParamsAction() const { return toggleNonEditableAction; }
    QAction *collapseAllParamsAction() const { return collapseAllAction; }
    QAction *expandAllParamsAction() const { return expandAllAction; }
    QAction *groupSeparatorAction() const { return separatorAction; }
    bool treeShown() const;

    std::function<void(const ZelParamView &, const QString &value)> commitUserEditHandler;
    std::function<void(const QString &deviceId, const QString &locationId, const QString &paramId)>
        gotoLocationHandler;
    std::function<void(const QString &deviceId, const QString &signalId)> gotoSignalHandler;
    std::function<void(const QString &identifierName)> gotoResourceHandler;
    std::function<void(const ZelCustomToolView &)> launchCustomToolHandler;
    std::function<void(const ZelParamView &)> selectionChangedHandler;
    std::function<QString(const QString &deviceId, const QString &locationId, const QString &paramId,
                          const QString &choiceId)>
        choiceDisplayNameProvider;
    /// The design's device-support library folders; local documents must lie inside one.
    std::function<QStringList()> documentFolders;
    /// The folder of the library that declared the device's parameters: relative document
    /// addresses resolve against it (without one they are refused).
    std::function<QString(const QString &deviceId)> documentBaseFolder;

private slots:
    void resetToDefaultsActionHandler();
    void toggleNonEditableParamVisibility();
    void collapseAll(bool saveState = true);
    void expandAll(bool saveState = true);
    void setFilter(QString text);
    void updateSelection(QTreeWidgetItem *item);
    void handleParamEditorValueChanged();
    void updateSelectionFromWidget();
    void currentItemChanged();
    void handleItemCollapsedStateChange();
    void handleCommitUserEditHandler(ZelParamView param, QString paramValue);
    void handleGotoSignal(QString deviceId, QString signalId);
    void handleGotoLocation(QString deviceId, QString locationId, QString paramId = QString());
    void handleGotoResource(QString identifierName);
    void handleLaunchCustomTool(ZelCustomToolView info);
    void handleResetToDefaults(QString infoDeviceId, QString infoId, QString infoDisplayName);
    void handleSelectionChanged(ZelParamView param);
    void handleParamVisibilityChanged();

private:
    /// A target of a go-to button: its label and what choosing it does.
    struct GotoTarget
    {
        QString label;
        std::function<void()> action;
    };
    /// A row built whose widget is still to be made (or, on a refill of the same rows, taken
    /// over from the row it replaces).
    struct PendingRow
    {
        QTreeWidgetItem *item;
        std::size_t param; ///< index into params
        /// The go-to targets of a row without editor; a row with an editor finds them when
        /// its widget is made.
        std::vector<GotoTarget> targets;
    };

    KvTreeWidgetItem *buildParameterRow(std::vector<PendingRow> &pendingRows, std::size_t paramIndex,
                                        const QString &displayName, const TextProvider &locationDisplayTextProvider,
                                        const TextProvider &gotoTargetTextProvider);
    /// The widget of a pending row: its editor (with its go-to button), or the value with a
    /// go-to button of a row without editor; none for a row that shows its value as text.
    QWidget *makeRowWidget(PendingRow &row, const TextProvider &locationDisplayTextProvider,
                           const TextProvider &gotoTargetTextProvider, bool readOnly);
    QWidget *makeEditor(const ZelParamView &param, bool readOnly);
    std::vector<GotoTarget> gotoTargetsForParameter(const ZelParamView &param,
                                                    const TextProvider &locationDisplayTextProvider,
                                                    const TextProvider &gotoTargetTextProvider);
    QPushButton *makeGotoButton(const std::vector<GotoTarget> &targets);
    QWidget *makeRowContainer(const QList<QWidget *> &widgets);
    /// Takes the widgets of the shown rows over for the built rows when both trees have the
    /// same rows; false (nothing changed) when they differ.
    bool refillInPlace(const std::vector<QTreeWidgetItem *> &topLevel, std::vector<PendingRow> &pendingRows,
                       bool sameReadOnly, std::vector<std::pair<QTreeWidgetItem *, QWidget *>> &rowWidgets,
                       std::vector<QWidget *> &keptWidgets, const TextProvider &locationDisplayTextProvider,
                       const TextProvider &gotoTargetTextProvider);
    /// The built rows and groups by their parent (null: top level) and first-column text,
    /// the first one added for each.
    using BuiltByText = QHash<std::pair<QTreeWidgetItem *, QString>, QTreeWidgetItem *>;
    QTreeWidgetItem *groupItemForPath(std::vector<QTreeWidgetItem *> &topLevel, BuiltByText &built,
                                      const QStringList &path);
    QTreeWidgetItem *findItem(const QString &paramId) const;
    const ZelParamView *paramById(const QString &paramId) const;
    ZelParamView currentParam() const;
    void applyFilter();
    bool filterItem(QTreeWidgetItem *item);
    bool rowMatchesFilter(QTreeWidgetItem *item) const;
    void saveTreeState();
    void restoreTreeState();
    void connectCollapseSignals(bool connected);
    /// The refill changes what the tree lays out: the view stops painting until the refill's
    /// deferred step, which lays the tree out again.
    void noteLayoutChange();

    bool readOnly = false;
    QString locationId;
    QString locationDisplayName;
    QString deviceId;
    std::vector<ZelParamView> params;
    std::unordered_map<QString, int> paramIndexById;
    /// A row's help (paramHelpHtml) and its icon and tooltip without notices.
    struct RowHelp
    {
        QString html;
        KvRowDisplay plain;
    };
    /// The rows' help by parameter index, made on first use and kept through refills while
    /// the parameter's help stays the same.
    std::vector<std::optional<RowHelp>> helpTexts;
    std::function<void(const QString &, const QString &, const QString &)> resetToDefaultsHandler;
    std::function<void(bool)> paramVisibilityChangedHandler;
    QAction *resetAction = nullptr;
    QAction *separatorAction = nullptr;
    QAction *collapseAllAction = nullptr;
    QAction *expandAllAction = nullptr;
    QAction *toggleNonEditableAction = nullptr;
    KvFilterBox *filterBox = nullptr;
    QToolBar *toolBar = nullptr;
    KvTreeWidget *tree = nullptr;
    QFont normalFont;
    QFont strikeOutFont;
    KvConditionalWidget<KvTreeWidget> *treePage = nullptr;
    bool stateRestored = false;
    /// Counts refills so that an outer refill stops once a nested one has run.
    quint64 refillGeneration = 0;
    /// The refill under way changed what the tree lays out (rows, widgets, widths, folding).
    bool layoutDue = false;
    /// A refill is under way.
    bool refilling = false;
};

/// The checked state a boolean value text stands for: digits non-zero, or "true" in any case.
bool boolEditorChecked(const QString &value);

/// The address to open for a documentation link: http and https with a host, or an
/// existing local file inside one of the folders, a relative path taken from baseFolder
/// (never from the current folder); an invalid QUrl otherwise.
QUrl allowedDocumentUrl(const QString &link, const QStringList &folders, const QString &baseFolder = QString());

/// "Enter a number between %1 and %2 with a step of %3." for the range.
QString numberEditorStatusTip(const ZelParamRangeInfo &range);

} // namespace paramview
} // namespace velden::config_toolkit
