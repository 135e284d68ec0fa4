#pragma once

#include <QTableView>

namespace velden::config_toolkit {

/// A table view that starts editing an editable cell with one left click.
class KvTableView : public QTableView
{
    Q_OBJECT
public:
    explicit KvTableView(QWidget *parent = nullptr);
    ~KvTableView() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace velden::config_toolkit
