#pragma once

#include <QTreeWidget>

class QAbstractItemView;

namespace velden::config_toolkit::paramview {

/// The tree of the parameter rows. While sizingSuspended is set, a size-hint pass only
/// records in sizingPending that it was wanted.
class KvTreeWidget : public QTreeWidget
{
public:
    explicit KvTreeWidget(QWidget *parent = nullptr);
    ~KvTreeWidget() override;

    /// Lays the items out when a layout is still due; otherwise brings the scroll bars and
    /// the header up to date and leaves the item widgets to the moves already queued.
    void refreshLayout();
    /// Marks a layout as due: until it runs, a row that changes does not look its place up.
    void deferLayout() { scheduleDelayedItemsLayout(); }

    bool sizingSuspended = false;
    bool sizingPending = false;

private:
    bool m_widgetsKeepPlace = false;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void updateEditorGeometries() override;
};

/// Recomputes the size hints of all cells of the tree (a KvTreeWidget) so that long value
/// texts wrap at the value column's width and item widgets get their height; resizes the
/// value column when a hint changed.
void updateRowSizeHints(QAbstractItemView *view);

} // namespace velden::config_toolkit::paramview
