#pragma once

#include <QSpinBox>

namespace velden::config_toolkit {

/// A spin box that shows its digits in upper case and, with the prefix "0x", upper-cases
/// typed hexadecimal digits.
class ZelSpinBoxUpper : public QSpinBox
{
    Q_OBJECT
public:
    explicit ZelSpinBoxUpper(QWidget *parent = nullptr);
    ~ZelSpinBoxUpper() override;

    QValidator::State validate(QString &input, int &pos) const override;

protected:
    QString textFromValue(int value) const override;
};

} // namespace velden::config_toolkit
