#pragma once

#include "panels/zelregionoffsets.h"
#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kvhwmemorycapability.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/design/zelregionnameregistry.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"
#include "toolkit/memory/zelregionrules.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <map>

class QAction;
class QMenu;
class QMimeData;

namespace velden::config_toolkit::devicedb::viewlodra::memory {
class KvHwMemoryBase;
}

namespace velden::base_configurator {

class ZelMemoryRegionDelegate;

/// Empties a tree whose cells hold widgets: the focus leaves it first, and every item
/// widget is detached and deleted later.
void clearTreeWidget(QTreeWidget *tree);
/// Whether the widget or one of its descendants has the keyboard focus.
bool widgetTreeHasFocus(QWidget *widget);

/// The button in the first column of a regions tree row; it opens the tree's row menu, and
/// focusing it makes its row current.
class ZelRegionsTreeButton : public QPushButton
{
public:
    explicit ZelRegionsTreeButton(QTreeWidget *tree);
    ~ZelRegionsTreeButton() override;

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    QTreeWidget *m_tree;
};

/// The regions of one memory: a row per region in the model's order, an "UNALLOCATED" row
/// for each gap and an end row with the memory's usage, and the commands that change them.
/// The rows carry their region in item data read back through the accessors. The model
/// must outlive the tree. GUI thread only.
class ZelRegionsTree : public QTreeWidget
{
    Q_OBJECT
public:
    using KvHwMemoryBase = config_toolkit::devicedb::viewlodra::memory::KvHwMemoryBase;
    using KvHwMemoryCapabilities = config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapabilities;
    using ZelEditableFlags = config_toolkit::ZelEditableFlags;
    using ZelMemoryRegion = config_toolkit::ZelMemoryRegion;

    /// Item data roles of a row.
    enum Role : int {
        ValueRole = Qt::UserRole,
        BorderRole = Qt::UserRole + 1,
        GuidRole = Qt::UserRole + 2,
        EditableRole = Qt::UserRole + 3,
        CapabilitiesRole = Qt::UserRole + 4,
        MoveTargetsRole = Qt::UserRole + 5,
        IndexRole = Qt::UserRole + 6,
        RegionRowRole = Qt::UserRole + 7,
        LocationRole = Qt::UserRole + 8,
    };

    ZelRegionsTree(const KvHwMemoryBase &memory, ZelMemoryEditorModel *model, QObject *designContext,
                   QWidget *parent = nullptr);
    ~ZelRegionsTree() override;

    /// Rebuilds the rows from the model.
    void populate(ZelMemoryEditorModel *model);
    /// The memories other than this tree's that the region may move to.
    QList<ZelMoveTarget> moveTargets(ZelMemoryEditorModel *model, const ZelMemoryRegion &region);
    /// The view region shown in the column; an empty record for any other column.
    const ZelMemoryViewRegion &viewRegionOfColumn(int column) const;
    ZelRegionsTreeButton *createRowButton(bool unallocated);
    /// Makes the row of the region (by its index in the model's regions) current and
    /// scrolls to it; false when no row shows it. The selection is cleared either way.
    bool selectRegion(int index);
    void setViewColumnsHidden(bool hidden);
    /// Keeps the colours by protection domain and sets each region row's domain colour.
    void setColorAssignments(const QHash<QString, QColor> &colors);

    // Row data.
    void setRegionName(QTreeWidgetItem *item, const QString &name);
    QString regionName(const QTreeWidgetItem *item) const;
    void setRegionDomain(QTreeWidgetItem *item, const QString &text, const QString &domainId);
    QString regionDomainId(const QTreeWidgetItem *item) const;
    void setRegionOffset(QTreeWidgetItem *item, std::uint64_t offset);
    std::uint64_t regionOffset(const QTreeWidgetItem *item) const;
    void setRegionSize(QTreeWidgetItem *item, std::uint64_t size);
    std::uint64_t regionSize(const QTreeWidgetItem *item) const;
    void setRegionDescription(QTreeWidgetItem *item, const QString &description);
    QString regionDescription(const QTreeWidgetItem *item) const;
    void setRegionGuid(QTreeWidgetItem *item, const QString &guid);
    QString regionGuid(const QTreeWidgetItem *item) const;
    void setRegionEditableFields(QTreeWidgetItem *item, ZelEditableFlags fields);
    ZelEditableFlags regionEditableFields(const QTreeWidgetItem *item) const;
    void setRegionRequiredCapabilities(QTreeWidgetItem *item, KvHwMemoryCapabilities capabilities);
    KvHwMemoryCapabilities regionRequiredCapabilities(const QTreeWidgetItem *item) const;
    void setRegionMoveTargets(QTreeWidgetItem *item, const QList<ZelMoveTarget> &targets);
    QList<ZelMoveTarget> regionMoveTargets(const QTreeWidgetItem *item) const;
    void setRegionIndex(QTreeWidgetItem *item, int index);
    /// -1 when the row has none.
    int regionIndex(const QTreeWidgetItem *item) const;
    bool isRegionRow(const QTreeWidgetItem *item) const;
    void setRegionLocation(QTreeWidgetItem *item, const QString &location);
    QString regionLocation(const QTreeWidgetItem *item) const;
    /// Greys the cell's text (the disabled text colour) or gives it the active one.
    void setCellDimmed(QTreeWidgetItem *item, int column, bool dimmed);

    const QString &memoryId() const { return m_memoryId; }
    int buttonsColumn() const { return m_buttonsColumn; }
    int nameColumn() const { return m_nameColumn; }
    int domainColumn() const { return m_domainColumn; }
    int offsetColumn() const { return m_offsetColumn; }
    int sizeColumn() const { return m_sizeColumn; }
    int firstViewColumn() const { return m_firstViewColumn; }
    int lastViewColumn() const { return m_lastViewColumn; }
    int descriptionColumn() const { return m_descriptionColumn; }
    /// The region names in use by core, as the last population found them.
    const config_toolkit::ZelRegionNameRegistry &nameRegistry() const { return m_nameRegistry; }

    // Editing helpers.
    /// The region a row stands for, in the tree's memory; it has a location only when the
    /// row's location text reads as one.
    ZelMemoryRegion regionFromItem(const QTreeWidgetItem *item) const;
    /// The regions of the region rows, in row order.
    QList<ZelMemoryRegion> rowRegions() const;
    /// Whether a region row follows the row (for -1: whether there is any).
    bool hasRegionRowBelow(int row) const;
    /// Moves the offsets of the rows from fromRow up to the end row, stopping before the first
    /// region row whose offset is fixed; answers the region rows moved. When one offset would
    /// leave [0, 2^64), nothing moves.
    QList<QTreeWidgetItem *> shiftOffsets(int fromRow, const ZelOffsetShift &shift);
    /// Removes the row; with closeGap the rows below move up by its size first. Answers the
    /// region rows moved.
    QList<QTreeWidgetItem *> removeItem(QTreeWidgetItem *item, bool closeGap);
    /// Removes the row and sends the change (one undo step when undo is on).
    void deleteItem(QTreeWidgetItem *item);
    /// The clipboard data of the first item when it is a region row, else null; the caller
    /// owns it.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    /// Writes the clipboard's region into the row, packs the rows below against it and sends
    /// the change; false (nothing changed) when the data does not read, the row refuses it or
    /// an offset would leave [0, 2^64).
    bool pasteIntoItem(QTreeWidgetItem *item, const QMimeData *data, bool uniqueName);

    QAction *editAction() const { return m_editAction; }
    QAction *addAction() const { return m_addAction; }
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *deleteAllAction() const { return m_deleteAllAction; }
    QAction *cutAction() const { return m_cutAction; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *pasteAboveAction() const { return m_pasteAboveAction; }
    QAction *pasteOverAction() const { return m_pasteOverAction; }
    QAction *pasteBelowAction() const { return m_pasteBelowAction; }
    QAction *autoCorrectAction() const { return m_autoCorrectAction; }
    QAction *moveUpAction() const { return m_moveUpAction; }
    QAction *moveDownAction() const { return m_moveDownAction; }
    QAction *moveToAction() const { return m_moveToAction; }
    QMenu *moveToMenu() const { return m_moveToMenu; }
    /// The menu of the tree's actions that every row button opens.
    QMenu *rowMenu() const { return m_rowMenu; }

signals:
    void regionsChanged();
    void expandMemory(const QString &memoryId);
    void addMemoryRegion(const config_toolkit::ZelMemoryRegion &region);
    void updateMemoryRegions(const QList<config_toolkit::ZelMemoryRegion> &regions);
    void removeMemoryRegions(const QStringList &locations);

public slots:
    void deleteAllMemoryRegions();
    QList<config_toolkit::ZelMemoryRegion> autoCorrectOverlaps();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void updateActionEnabledStates();
    void editCurrentItem(ZelMemoryEditorModel *memoryModel);
    void deleteCurrentItem();
    void cutCurrentItem();
    void copyCurrentItem();
    void pasteAboveCurrentItem();
    void pasteAtCurrentItem();
    void pasteBelowCurrentItem();
    void moveUpCurrentItem();
    void moveDownCurrentItem();
    void handleSourceMoveCurrentItemToMemory(const QString &targetMemoryId);
    void handleSourceMoveCurrentItemToMemoryAndOffset(const QString &targetMemoryDisplay,
                                                      const QString &targetMemoryId);
    void moveItemToMemoryAndOffset(QTreeWidgetItem *item, const config_toolkit::ZelMemoryRegion &fromRegion,
                                   const QString &targetMemoryId, std::uint64_t targetOffset);
    void editMemoryRegion(int row, const config_toolkit::ZelMemoryRegion &region,
                          ZelMemoryEditorModel *memoryModel);

private:
    QAction *makeAction(const QString &text, const QString &statusTip, const QIcon &icon);
    /// The end row; used is the number of bytes the memory's regions cover, last the last
    /// region row or null.
    QTreeWidgetItem *makeEndRow(std::uint64_t used, const QTreeWidgetItem *last);
    /// The rows with "UNALLOCATED" rows before each row that follows free bytes: the stretches
    /// between the highest end of the rows above and the row's offset that no region (used)
    /// covers.
    QList<QTreeWidgetItem *> withUnallocatedRows(ZelMemoryEditorModel *model, const QList<QTreeWidgetItem *> &rows,
                                                 const ZelAddressCoverage &used);
    void fillRegionRow(QTreeWidgetItem *item, ZelMemoryEditorModel *model, const ZelMemoryRegion &region, int index);
    /// The view cells of a row: the view address of the offset in each view column.
    void setViewCells(QTreeWidgetItem *item, ZelMemoryEditorModel *model, std::uint64_t offset);
    int lastColumn() const;
    /// Gives first the offset of second and puts second right behind it, then sends both.
    void tradePlaces(QTreeWidgetItem *first, QTreeWidgetItem *second);

    QString m_memoryId;
    std::uint64_t m_memorySize = 0;
    std::map<int, ZelMemoryViewRegion> m_viewRegionByColumn;
    ZelMemoryRegionDelegate *m_regionDelegate = nullptr;
    QHash<QString, QColor> m_colorAssignments;
    ZelMemoryEditorModel::CoreMap m_deviceCores;
    config_toolkit::ZelRegionNameRegistry m_nameRegistry;
    ZelProtectionDomains m_protectionDomains;
    QPointer<QObject> m_designContext;
    ZelMemoryEditorModel *m_memoryModel = nullptr;
    int m_buttonsColumn = 0;
    int m_nameColumn = 0;
    int m_domainColumn = 0;
    int m_offsetColumn = 0;
    int m_sizeColumn = 0;
    int m_firstViewColumn = 0;
    int m_lastViewColumn = 0;
    int m_descriptionColumn = 0;
    QAction *m_editAction = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_deleteAllAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAboveAction = nullptr;
    QAction *m_pasteOverAction = nullptr;
    QAction *m_pasteBelowAction = nullptr;
    QAction *m_autoCorrectAction = nullptr;
    QAction *m_moveUpAction = nullptr;
    QAction *m_moveDownAction = nullptr;
    QAction *m_moveToAction = nullptr;
    QMenu *m_moveToMenu = nullptr;
    QMenu *m_rowMenu = nullptr;
    /// Move targets by required capabilities and protection domain, for one population.
    QHash<QPair<int, QString>, QList<ZelMoveTarget>> m_moveTargetsCache;
};

} // namespace velden::base_configurator
