#pragma once

#include "panels/kvlocationinfodisplaymode.h"

#include <QHeaderView>
#include <QList>
#include <QProxyStyle>
#include <QTreeWidget>

namespace velden::base_configurator {

/// Data roles of the location tree's rows (column 0 unless stated).
enum ZelLocationInfoRole : int {
    LocationIdRole = Qt::UserRole,           // empty on group rows
    PersonalityChoicesRole = Qt::UserRole + 1,
    FilterTextRole = Qt::UserRole + 3,       // per column
    ItemPathRole = Qt::UserRole + 4,
    DisplayModeRole = Qt::UserRole + 5,
    ItemNameRole = Qt::UserRole + 6,
};

/// The resources of a device: group rows, location rows with their enable check box,
/// aliases and personality.
class ZelLocationInfoTree : public QTreeWidget
{
public:
    /// Draws the "add" image for the check box of a dynamic location that is not enabled.
    class KvCheckboxStyle : public QProxyStyle
    {
    public:
        ~KvCheckboxStyle() override;
        void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const override;
    };

    ZelLocationInfoTree();
    ~ZelLocationInfoTree() override;

    /// From here to the matching endBulkUpdate (they nest), once prepareForChange was called,
    /// the tree does not paint, the columns keep their widths and the rows are laid out once,
    /// at the end, instead of after every change of a row. A bulk update that changes nothing
    /// costs nothing.
    void beginBulkUpdate();
    void endBulkUpdate();
    /// Called before a row changes: inside a bulk update, fixes the columns and defers the layout.
    void prepareForChange();
    bool inBulkUpdate() const { return m_bulkDepth > 0; }

protected:
    /// Places the item widgets walking the rows in view order: Qt's own placement looks every
    /// widget's row up from an arbitrary place, which costs a pass over the rows per widget.
    void updateEditorGeometries() override;

private:
    void placeEditors(QTreeWidgetItem *parent, bool shown, const QStyleOptionViewItem &option);

    int m_bulkDepth = 0;
    bool m_bulkEngaged = false;
    bool m_bulkPausedPainting = false;
    QList<QHeaderView::ResizeMode> m_bulkModes;
    bool m_placing = false;
};

/// Keeps a ZelLocationInfoTree in a bulk update for the lifetime of the scope.
class ZelLocationInfoTreeBulkUpdate
{
public:
    explicit ZelLocationInfoTreeBulkUpdate(ZelLocationInfoTree *tree) : m_tree(tree) { m_tree->beginBulkUpdate(); }
    ~ZelLocationInfoTreeBulkUpdate() { m_tree->endBulkUpdate(); }
    ZelLocationInfoTreeBulkUpdate(const ZelLocationInfoTreeBulkUpdate &) = delete;
    ZelLocationInfoTreeBulkUpdate &operator=(const ZelLocationInfoTreeBulkUpdate &) = delete;

private:
    ZelLocationInfoTree *m_tree;
};

/// The columns, headers and sizes the panel gives its tree.
void setUpLocationInfoTree(QTreeWidget *tree);

} // namespace velden::base_configurator
