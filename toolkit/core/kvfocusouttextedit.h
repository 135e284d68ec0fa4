#pragma once

#include <QTextEdit>

namespace velden::config_toolkit {

/// A text edit that reports when it loses the keyboard focus.
class KvFocusOutTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit KvFocusOutTextEdit(QWidget *parent = nullptr);
    ~KvFocusOutTextEdit() override;

signals:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace velden::config_toolkit
