#pragma once

#include <QSpinBox>

namespace velden::config_toolkit {

/// A spin box that steps on the mouse wheel only while it has the focus, and never
/// while `wheelDisabled` is set.
class KvSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit KvSpinBox(QWidget *parent = nullptr);
    ~KvSpinBox() override;

    bool wheelDisabled = false;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace velden::config_toolkit
