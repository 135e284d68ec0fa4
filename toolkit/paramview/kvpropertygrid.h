#pragma once

#include <QWidget>

class QStackedLayout;
class QTreeView;

namespace velden::config_toolkit {

class KvProperties;
class KvPropertyModel;

/// A two-column editor of a collection's grouped properties; a hint text while no
/// collection is shown.
class KvPropertyGrid : public QWidget
{
    Q_OBJECT
public:
    explicit KvPropertyGrid(QWidget *parent = nullptr);
    ~KvPropertyGrid() override;

    /// Shows the collection with every row expanded; null shows the hint. The collection
    /// must outlive its display.
    void setProperties(KvProperties *collection);

signals:
    void propertyValueChanged();

private slots:
    void collapseAll();
    void expandAll();

private:
    KvPropertyModel *model = nullptr;
    QTreeView *view = nullptr;
    QStackedLayout *pages = nullptr;
};

} // namespace velden::config_toolkit
