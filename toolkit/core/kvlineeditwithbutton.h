#pragma once

#include <QFrame>

class QLineEdit;
class QToolButton;

namespace velden::config_toolkit {

/// A framed, frameless line edit with an auto-raised tool button beside it,
/// painted in the line edit's background.
class KvLineEditWithButton : public QFrame
{
    Q_OBJECT
public:
    explicit KvLineEditWithButton(QWidget *parent = nullptr);
    ~KvLineEditWithButton() override;

    void setText(const QString &text);

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QToolButton *button() const { return m_button; }

private:
    QLineEdit *m_lineEdit = nullptr;
    QToolButton *m_button = nullptr;
};

} // namespace velden::config_toolkit
