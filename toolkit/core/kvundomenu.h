#pragma once

#include <QMenu>

class QEvent;
class QMouseEvent;

namespace velden::config_toolkit {

/// The history menu of an undo or redo tool button; tells when the pointer leaves it.
class KvUndoMenu : public QMenu
{
    Q_OBJECT
public:
    explicit KvUndoMenu(QWidget *parent = nullptr);
    ~KvUndoMenu() override;

signals:
    void onLeave();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

} // namespace velden::config_toolkit
