#pragma once

#include <QTreeWidget>

namespace velden::base_configurator {

/// The memories of the regions editor: a top-level row per memory whose one child row holds
/// the memory's regions page.
class ZelMemoryUsedTree : public QTreeWidget
{
public:
    /// Item data of a memory row: its id, size in bytes (qulonglong) and label.
    static constexpr int MemoryIdRole = Qt::UserRole + 1;
    static constexpr int MemorySizeRole = Qt::UserRole + 2;
    static constexpr int MemoryLabelRole = Qt::UserRole + 3;

    explicit ZelMemoryUsedTree(QWidget *parent = nullptr);
    ~ZelMemoryUsedTree() override;
};

} // namespace velden::base_configurator
