#pragma once

#include <QLineEdit>

namespace velden::config_toolkit {

/// A line edit that can select its whole text when it gains focus.
class ZelLineEdit : public QLineEdit
{
public:
    explicit ZelLineEdit(QWidget *parent = nullptr);
    ~ZelLineEdit() override;

    bool selectAllOnFocus = false;

protected:
    void focusInEvent(QFocusEvent *event) override;
};

} // namespace velden::config_toolkit
