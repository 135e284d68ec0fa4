#pragma once

#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWidgetAction>

class QAction;
class QLabel;
class QSettings;
class QToolBar;

namespace velden::base_configurator {

class ZelMemoryUsedTree;
class ZelRangesTree;
class ZelRegionsTree;

/// A legend entry: a tool button with the colour of a protection domain beside its text.
class ZelColorAction : public QWidgetAction
{
public:
    ZelColorAction(QString text, QColor color, QObject *parent);
    ~ZelColorAction() override;

    const QString &entryText() const { return m_text; }
    const QColor &color() const { return m_color; }

protected:
    QWidget *createWidget(QWidget *parent) override;

private:
    QString m_text;
    QColor m_color;
};

/// The "Memory Regions" page: every memory of the device as a row whose child holds the
/// memory's regions tree, a toolbar of commands over all memories and the legend of the
/// protection domains' colours. It edits nothing itself: the trees' requests leave as its
/// signals. GUI thread only.
class ZelMemoryRegionsWidget : public QWidget
{
    Q_OBJECT
public:
    ZelMemoryRegionsWidget(ZelMemoryEditorModel *model, QObject *designContext, QWidget *parent = nullptr);
    ~ZelMemoryRegionsWidget() override;

    /// Rebuilds every tree from the model; the open memory rows stay open.
    void refresh(ZelMemoryEditorModel *model);
    /// Writes which memory rows are open and whether the detailed view is hidden, so that a
    /// page built anew (the window rebuilds its device pages after a complete refresh, an
    /// undo among them) shows the memories as the user left them.
    void saveViewState(QSettings &settings) const;
    /// Takes the state saveViewState wrote: the memory rows shown now open or close at once;
    /// without rows, the next refresh opens the memories.
    void restoreViewState(QSettings &settings);
    /// Selects the row of the region (by its index in the model's regions) and opens its memory.
    void gotoRegion(int index);
    /// Rebuilds the legend from the model's protection domains; new domains get a colour.
    void updateLegend(ZelMemoryEditorModel *model);
    /// Writes every domain colour into the group "domain_color" of the settings.
    void saveColors(QSettings &settings);
    /// Takes, from the group "domain_color", the colour of each domain that has one already;
    /// the trees and bars show it from the next legend update on.
    void restoreColors(QSettings &settings);
    QHash<QString, QColor> &regionColorAssignments() { return m_colorAssignments; }

    QToolBar *topToolBar() const { return m_topToolBar; }
    QToolBar *legendBar() const { return m_legendBar; }
    QAction *hideDetailedViewAction() const { return m_hideDetailedViewAction; }
    QAction *deleteAllAction() const { return m_deleteAllAction; }
    QAction *autoCorrectAllAction() const { return m_autoCorrectAllAction; }
    ZelMemoryUsedTree *memoryUsedTree() const { return m_memoryUsedTree; }
    const QHash<QString, ZelRegionsTree *> &regionsTrees() const { return m_regionsTrees; }
    /// The "Memory Ranges" label and ranges tree of each memory that has ranges.
    const QHash<QString, QPair<QLabel *, ZelRangesTree *>> &rangesTrees() const { return m_rangesTrees; }
    const QHash<QString, QColor> &colorAssignments() const { return m_colorAssignments; }
    const QString &memoryToExpand() const { return m_memoryToExpand; }
    /// The regions of every tree's region rows, tree by tree.
    QList<config_toolkit::ZelMemoryRegion> allRegions() const;

signals:
    void regionsChanged();
    void addMemoryRegion(const config_toolkit::ZelMemoryRegion &region);
    void updateMemoryRegions(const QList<config_toolkit::ZelMemoryRegion> &regions);
    void removeMemoryRegions(const QStringList &locations);
    void submitGotoRequest(const config_toolkit::KvLocationInfoLocation &gotoLocation);
    void regionColorAssignmentsChanged(QHash<QString, QColor> &colorAssignments,
                                       const ZelMemoryEditorModel &memoryModel);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void changeColor(QPointer<ZelMemoryEditorModel> memoryModel, const QString &domainId);
    void updateDetailedViewVisibleState();
    void deleteAllMemoryRegions();
    void autoCorrectAllOverlaps();

private:
    /// The ids of the memories whose rows are open.
    QSet<QString> openMemories() const;
    /// Adds the "Memory Ranges" label and the memory's ranges tree to its regions page.
    void addRangesTree(const ZelMemoryEditorModel::KvHwMemoryBase &memory, ZelMemoryEditorModel *model,
                       QWidget *page);

    QToolBar *m_topToolBar = nullptr;
    QToolBar *m_legendBar = nullptr;
    QAction *m_hideDetailedViewAction = nullptr;
    QAction *m_deleteAllAction = nullptr;
    QAction *m_autoCorrectAllAction = nullptr;
    QHash<QString, QColor> m_colorAssignments;
    QList<QAction *> m_colorActions;
    ZelMemoryUsedTree *m_memoryUsedTree = nullptr;
    QHash<QString, ZelRegionsTree *> m_regionsTrees;
    QHash<QString, QPair<QLabel *, ZelRangesTree *>> m_rangesTrees;
    QString m_memoryToExpand;
    /// Memories whose rows the next refresh opens, restored before there were rows.
    QSet<QString> m_memoriesToOpen;
    QPointer<QObject> m_designContext;
};

} // namespace velden::base_configurator
