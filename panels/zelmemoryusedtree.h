#pragma once

#include <QTreeWidget>

namespace velden::base_configurator {

class ZelMemoryUsedDelegate;

/// The memories of the regions editor: a top-level row per memory, drawn as a usage bar,
/// whose one child row holds the memory's regions page. Resting the pointer on a box of a bar
/// names the regions and ranges under it.
class ZelMemoryUsedTree : public QTreeWidget
{
public:
    /// Item data of a memory row: its id, size in bytes (qulonglong) and label.
    static constexpr int MemoryIdRole = Qt::UserRole + 1;
    static constexpr int MemorySizeRole = Qt::UserRole + 2;
    static constexpr int MemoryLabelRole = Qt::UserRole + 3;

    explicit ZelMemoryUsedTree(QWidget *parent = nullptr);
    ~ZelMemoryUsedTree() override;

    ZelMemoryUsedDelegate *usageDelegate() const { return m_usageDelegate; }
    /// The tooltip text for a point of the viewport: the region and the ranges whose boxes,
    /// as the point's row was last painted, hold it; empty over no box.
    QString toolTipAt(const QPoint &viewportPos) const;

protected:
    bool event(QEvent *event) override;

private:
    ZelMemoryUsedDelegate *m_usageDelegate = nullptr;
};

} // namespace velden::base_configurator
