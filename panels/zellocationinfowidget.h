#pragma once

#include "panels/ikvlocationinfowidget.h"
#include "panels/kvlocationinfomodel.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/paramview/zelparamview.h"

#include <QIcon>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QAction;
class QSettings;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;

namespace velden::config_toolkit {
class IZelVerticalContainerMemberWidget;
class KvFilterBox;
class KvNoticeType;
class ZelVerticalContainerWidget;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class ZelLocationInfoTree;

/// Lock-reason kinds of a location, as the back end numbers them.
enum KvLockReasonKind : int { ENABLED = 1, DISABLED = 2, CONTENTS = 4 };

/// The notice type of a location held in its enabled state; more severe than an error.
const config_toolkit::KvNoticeType &lockedEnabledNoticeType();
/// The notice type of a location held in its disabled state.
const config_toolkit::KvNoticeType &lockedDisabledNoticeType();

/// The resources of one device in a set of categories: a filterable tree with enable check
/// boxes, aliases and personalities, lock and notice icons, and information pages about the
/// selected resource beside it. Every change goes to the design-file manager.
class ZelLocationInfoWidget : public QWidget, public IKvLocationInfoWidget
{
    Q_OBJECT
public:
    ZelLocationInfoWidget(std::vector<KvHwResourceCategory> categories,
                          config_toolkit::IZelDesignFileManager *manager, const QString &deviceId, bool readOnly,
                          QWidget *parent = nullptr);
    ~ZelLocationInfoWidget() override;

    // IKvLocationInfoWidget
    void locationsChanged(const std::set<QString> &ids) override;
    bool isReadOnly() override;
    void refreshIfStale(KvLocationInfoModel *model) override;
    void saveState(QSettings *settings) override;
    void restoreState(QSettings *settings) override;
    QString currentLocationId() override;
    bool gotoLocation(const QString &locationId, const QString &paramId) override;
    void updateLockAndNoticeIcons(KvLocationInfoModel *model) override;
    void markStale() override;
    QWidget *widget() override;
    bool isEmpty(KvLocationInfoModel *model) override;
    void connectTo(QObject *receiver) override;
    void setModel(KvLocationInfoModel *model) override;
    void showVisualizations(const std::vector<config_toolkit::ZelParamView> &params) override;

    /// Applies the filter text and the hide-disabled state to every row.
    virtual void applyFilter();

    /// A copy of the stored lock reasons of the location; empty when there are none.
    /// The lock reasons of a location by kind; empty for an unlocked one. Valid until the
    /// reasons are next refreshed.
    const std::map<int, QStringList> &lockReasons(const QString &id) const;
    /// Held in its enabled state while enabled, in its disabled state while not.
    bool isLocationLocked(const QString &id);
    /// Asks the manager again for the lock reasons of every location of the panel.
    void reloadLockReasons();
    /// Refreshes every row, then its icons.
    void refreshAllRows();

    QTreeWidgetItem *itemForLocation(const QString &id) const;
    QString rowText(const KvLocationInfoModel::Location &record);
    QString rowText(QTreeWidgetItem *row);
    bool hasInstance(const KvLocationInfoModel::Location &record);
    bool hasInstance(QTreeWidgetItem *row);

    /// Appends an information page; returns its index.
    int addInfoTab(QWidget *page, const QString &title);
    void setInfoTabVisible(int index, bool visible);
    void setCurrentInfoTab(int index);
    /// Shows the text in the message bar as plain text; an empty text hides the bar.
    void setErrorMessage(const QString &text);

    ZelLocationInfoTree *tree() const { return m_tree; }
    config_toolkit::KvFilterBox *filterBox() const { return m_filterBox; }
    QToolBar *toolBar() const { return m_toolBar; }
    QToolBar *errorBar() const { return m_errorBar; }
    QTabWidget *infoTabs() const { return m_infoTabs; }
    QSplitter *splitter() const { return m_splitter; }
    QAction *hideDisabledAction() const { return m_hideDisabledAction; }
    QAction *cutAction() const { return m_cutAction; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *pasteAction() const { return m_pasteAction; }
    config_toolkit::ZelVerticalContainerWidget *visualizationsPage() const { return m_visualizationsPage; }
    const std::vector<config_toolkit::IZelVerticalContainerMemberWidget *> &visualizationMembers() const
    {
        return m_visualizationMembers;
    }

    /// Every entry trimmed, the empty ones left out.
    static QStringList trimmedNonEmpty(const QStringList &list);
    /// "vrk-paste" with ":/images/paste"; made once.
    static QIcon pasteIcon();
    /// The current row's text; empty without one.
    QString currentItemText() const;
    /// Asks the manager to enable or disable the location; a refusal is shown and the row
    /// shows the design's state again.
    void setLocationEnabled(const QString &id, const QString &text, bool enable);
    /// True when the location is part of a larger solution and the user declines the change.
    bool confirmSolutionChange(const QString &id, const QString &action);

    /// The key under which an image parameter's widget is kept: equal keys, equal images.
    static QString visualizationKey(const config_toolkit::ZelParamView &param);

signals:
    void selectionChanged();
    void dataChanged();
    void gotoLocationRequested(velden::config_toolkit::KvLocationInfoLocation location);

protected slots:
    virtual void handleTreeItemDoubleClicked(QTreeWidgetItem *item);
    virtual void raiseSelectionChanged();
    virtual void handleTreeSelectionChanged();
    virtual void dataModelChanged(QModelIndex topLeft);

private slots:
    void collapseAll();
    void expandAll();
    void cut();
    void copy();
    void paste();
    void updateSelection(QTreeWidgetItem *item);
    void setFilter(QString text);
    void personalityWidgetValueChanged();
    void aliasWidgetValueChanged();
    void updateSelectionFromItemWidget();
    void updatePasteEnabledState();
    void toggleHideDisabledResources();
    void scrollToCurrentItem();
    void devOpenTemplateSrc();

protected:
    void changeEvent(QEvent *event) override;

    /// Clears the selection without announcing it twice.
    void clearTreeSelection();
    /// Drops (false) or makes (true) the connection of the tree model's dataChanged.
    void connectDataModel(bool connected);

    void updatePersonalityEditor(QTreeWidgetItem *row);
    void updateAliasEditor(QTreeWidgetItem *row);
    void updateCopyCutEnabledState();

    config_toolkit::IZelDesignFileManager *manager() const { return m_designFileManager.data(); }
    const QString &deviceId() const { return m_deviceId; }
    /// The model of the last setModel; null before it.
    KvLocationInfoModel *locationModel() const { return m_model; }
    /// A modal critical box titled with the application name, the text shown as plain text.
    virtual void showCriticalMessage(const QString &text);
    /// Opens a template source file with the desktop's handler.
    virtual void openTemplateSource(const QString &path);
    /// Whether the path names an existing regular file inside the design's library folders.
    bool isInsideLibraryFolders(const QString &path) const;
    /// The manager's enabled state; false without a manager.
    bool locationEnabled(const QString &id);

private:
    /// A location row under the parent (none: not yet in the tree), without its editors.
    QTreeWidgetItem *addLocationRow(const QString &id, const QString &text, const QString &name, KvLocationInfoDisplayMode mode,
                        QTreeWidgetItem *parent);
    /// A group row under the parent (none: not yet in the tree).
    QTreeWidgetItem *addGroupRow(const QString &name, QTreeWidgetItem *parent);
    bool isRowShown(QTreeWidgetItem *row);
    std::map<int, QStringList> askLockReason(const QString &id);
    std::unique_ptr<config_toolkit::KvLocation> ownerLocation(const QString &id);
    /// The current location id, when the panel is enabled and the user accepts the action.
    std::optional<QString> acceptedCurrentLocation(const QString &action);
    /// Shows a failed change's text, then announces the change; false when the panel went
    /// away meanwhile.
    bool finishChange(const config_toolkit::KvErrorInfo &result, const QString &failureText);
    /// Runs a change; without a manager it fails with a message.
    config_toolkit::KvErrorInfo runChange(
        const std::function<config_toolkit::KvErrorInfo(config_toolkit::IZelDesignFileManager &)> &change);
    void refreshDevButtonIcons();
    void setRowIconAndToolTip(QTreeWidgetItem *row, KvLocationInfoModel *model);
    /// The lock reasons, editors, texts and icons of the locations' rows asked anew.
    void refreshRows(const std::set<QString> &ids);

    QPointer<config_toolkit::IZelDesignFileManager> m_designFileManager;
    QString m_deviceId;
    std::vector<KvHwResourceCategory> m_categories;
    bool m_readOnly;
    KvLocationInfoModel *m_model = nullptr;
    QToolBar *m_toolBar = nullptr;
    QAction *m_hideDisabledAction = nullptr;
    QAction *m_collapseAllAction = nullptr;
    QAction *m_expandAllAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    config_toolkit::KvFilterBox *m_filterBox = nullptr;
    QSplitter *m_splitter = nullptr;
    QToolBar *m_errorBar = nullptr;
    ZelLocationInfoTree *m_tree = nullptr;
    QTabWidget *m_infoTabs = nullptr;
    std::unordered_map<QString, QTreeWidgetItem *> m_itemsById;
    std::unordered_map<QString, std::map<int, QStringList>> m_lockReasons;
    /// What the icon and tool tip of each location's row show (see setRowIconAndToolTip).
    std::unordered_map<QString, QString> m_iconKeys;
    /// The manager's change mark as of the rows' last refresh.
    quint64 m_changeMark = 0;
    std::vector<config_toolkit::ZelParamView> m_visualizationParams;
    std::vector<config_toolkit::IZelVerticalContainerMemberWidget *> m_visualizationMembers;
    std::unordered_map<QString, config_toolkit::IZelVerticalContainerMemberWidget *> m_visualizationWidgets;
    config_toolkit::ZelVerticalContainerWidget *m_visualizationsPage = nullptr;
    QMetaObject::Connection m_dataModelConnection;
    QMetaObject::Connection m_currentChangedConnection;
};

} // namespace velden::base_configurator
