#pragma once

#include <QTreeWidget>

namespace velden::base_configurator {

/// A two-column tree whose rows grow with the word-wrapped text of their second column.
class KvTreeWidget : public QTreeWidget
{
public:
    explicit KvTreeWidget(QWidget *parent = nullptr);
    ~KvTreeWidget() override;

    /// Fits each row's column-1 size hint to its text wrapped at the column's width; does
    /// nothing unless the item delegate is a KvItemDelegate.
    void updateWrappedRowHeights();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace velden::base_configurator
