#pragma once

#include "query/api/sdkidentity.h"
#include "query/api/version.h"
#include "shared/widgets/sdkselectionwidget.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class BoardForm;
}

namespace tessaly::zel::zelqueryapi {
class BspGroup;
class BspItem;
class IToolDb;
class ManifestDb;
class ManifestItem;
class VersionKey;
} // namespace tessaly::zel::zelqueryapi

namespace tessaly::zel::shared_toolkit {

class TemporaryStorageBSPs;
class ZelImportBspApp;

/// The kits of the manifests by category, with their chips and versions, plus rows for connected
/// devices, imported BSP folders and BSPs created from an MPN; the description of the current
/// kit, an optional SDK row and a Destination box. Reports whether the dialog's OK may be enabled.
class BoardSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    enum class ItemType : int {
        Group = 0,
        Kit = 1,
        ImportedBsp = 2,
    };
    Q_ENUM(ItemType)

    /// Roles of column 0, and of the chip columns for the span flag.
    enum Role : int {
        ValueRole = Qt::UserRole,
        ItemTypeRole = Qt::UserRole + 1,
        SpanRole = Qt::UserRole + 2,
    };
    enum Column : int {
        KitColumn = 0,
        McuColumn = 1,
        ConnectivityColumn = 2,
        VersionColumn = 3,
    };

    struct Options
    {
        Options();

        /// The parent folder proposed for the chosen version (empty for an imported BSP).
        std::function<QString(std::shared_ptr<zelqueryapi::ManifestItem>)> directoryProposer;
        /// The BSP name proposed for a selection name, the parent folder text and the item kind.
        std::function<QString(QString, QString, int)> bspNameProposer;
        QString parentDirectory;
        std::shared_ptr<zelqueryapi::ManifestDb> manifestDb;
        zelqueryapi::Version toolsVersion;
        int flowVersion = 2;
        bool acceptGenerations1To3 = false;
        bool acceptGeneration4Up = true;
        bool showVersions = true;
        bool showDestination = true;
        bool parentDirectoryEditable = true;
        bool bspNameEditable = true;
        bool autoParentDirectory = false;
        bool autoBspName = false;
        bool spanChipColumns = false;
        bool showSdkSelection = false;
        bool eapMode = false;
        std::optional<zelqueryapi::SdkIdentity> sdkPreselection;
        int sdkSelectionMode = 0;
    };

    /// What a row selects: a kit's group, or an imported folder; neither for other rows.
    struct Selection
    {
        std::shared_ptr<zelqueryapi::BspGroup> group;
        std::optional<QDir> directory;
    };

    BoardSelectionWidget(QWidget *parent, std::shared_ptr<zelqueryapi::IToolDb> toolDb, bool showVersions,
                         bool showDestination, const QString &parentDirectory, TemporaryStorageBSPs *storage);
    BoardSelectionWidget(QWidget *parent, bool showVersions, bool showDestination, const QString &parentDirectory,
                         TemporaryStorageBSPs *storage);
    ~BoardSelectionWidget() override;

    void setOptions(const Options &options);
    const Options &options() const { return m_options; }
    void configure(std::shared_ptr<zelqueryapi::ManifestDb> db, bool showVersions, bool showDestination,
                   const zelqueryapi::Version &toolsVersion, int flowVersion, bool acceptGenerations1To3,
                   bool acceptGeneration4Up, const QString &parentDirectory);
    /// Rebuilds the tree from the options' database.
    void populate();

    Selection currentSelection() const;
    Selection selectionOf(const QTreeWidgetItem *row) const;
    void getSelection(Selection &selection, QString &version, QString &parentDirectory, QString &bspName) const;
    /// The version name chosen in the current row's combo box; empty without one.
    QString selectedVersion() const;
    void selectedBspName(QString &name, QString &bspName, int &isKindOne) const;
    /// The kind of the chosen version of the current kit; 0 when there is none.
    int selectedItemKind() const;

    void setTemporaryStorage(TemporaryStorageBSPs *storage);
    void setDestinationMode(int mode);
    void setParentDirectoryText(const QString &text);
    QByteArray saveSplitterState() const;
    bool restoreSplitterState(const QByteArray &state);

    /// A version combo box of the items that pass the flow, tools and generation tests, the
    /// preferred version current.
    QComboBox *makeVersionComboBox(QWidget *parent, const QList<std::shared_ptr<zelqueryapi::BspItem>> &items,
                                   int flowVersion, const zelqueryapi::Version &toolsVersion,
                                   bool acceptGenerations1To3, bool acceptGeneration4Up) const;
    QTreeWidgetItem *groupItem(const QString &name);
    /// The rows named after the kits whose chips or kit-id lists name the id.
    QList<QTreeWidgetItem *> itemsForKitId(const QString &kitId) const;

    QTreeWidget *tree() const;

signals:
    void manifestDoneLoading();
    void okButtonStateChanged(bool newState, QString tipText);
    void sdkSelectionChanged(std::shared_ptr<const tessaly::zel::zelqueryapi::SdkItem> sdkItem);
    void treeItemChanged(QString name);

public slots:
    void addConnectedDevice(QString deviceBulkId, QString deviceName);
    void removeDisconnectedDevice(QString deviceBulkId);

private slots:
    void createPressed();
    void importPressed();
    void directorySelected(QDir importDir);
    void filterTextChanged(QString filterText);
    void itemExpanded();
    void onHeaderClick(int logicalIndex);
    void sortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    void treeWidgetItemChanged(const QTreeWidgetItem *pCurrent, const QTreeWidgetItem *pPrevious);
    void versionComboBoxIndexChanged(int currentIndex);
    void browsePressed();
    void directoryEdited(QString text);
    void bspNameEdited(QString text);
    void switchToBoardsTree();
    void switchToFilter();

private:
    void construct(bool showVersions, bool showDestination, const QString &parentDirectory,
                   TemporaryStorageBSPs *storage);
    void updateVersionColumn();
    void updateDestinationBox();
    void updateSdkRow();
    void clearTree();
    void fillDestination(const Selection &selection, const QString &name);
    void resizeAllColumns();
    void criticalBox(const QString &text);

    Ui::BoardForm *m_form;
    Options m_options;
    QMap<QString, QTreeWidgetItem *> m_groupItems;
    int m_destinationMode = 0;
    std::shared_ptr<ZelImportBspApp> m_importChooser;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    std::shared_ptr<zelqueryapi::IToolDb> m_toolDb;
    QString m_noneText;
    QString m_detectedDevicesGroupName;
    QHash<QString, QStringList> m_detectedDevices;
    TemporaryStorageBSPs *m_temporaryStorage = nullptr;
};

/// The text without a leading "TARGET_".
QString stripTargetPrefix(const QString &text);
/// The group's display name, else the imported folder's name, else empty.
QString selectionName(const BoardSelectionWidget::Selection &selection);
/// Releases before latest keys before named keys; within a class the greater key.
bool isPreferredVersion(const zelqueryapi::VersionKey &candidate, const zelqueryapi::VersionKey &best);
/// Expands the top-level rows with a visible child and collapses the others (for a filter).
void expandGroupsWithVisibleChildren(const QString &filter, QTreeWidget *tree);
/// The row, or its first descendant, whose text in the column is the text; null when none.
QTreeWidgetItem *findChildByText(QTreeWidgetItem *row, int column, const QString &text);
/// The serial in a device's bulk id ("CMSIS-DAP" removed, the part after the first '-').
QString detectedDeviceSerial(const QString &bulkId);
/// "<name> (<first 6 bytes of the serial>)".
QString detectedDeviceLabel(const QString &bulkId, const QString &name);

/// Draws equal MCU and connectivity cells as one cell over both columns while they stand
/// side by side.
class spanColumnsStyledDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit spanColumnsStyledDelegate(QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    bool columnsAdjacent() const;
    int leftSpanColumn() const;
    int rightSpanColumn() const;

    QTreeView *tree = nullptr;

private:
    bool spans(const QModelIndex &index) const;
};

} // namespace tessaly::zel::shared_toolkit
