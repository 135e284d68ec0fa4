/*
 * Upper-cases the digits a spin box shows and, with an "0x" prefix, the digits the user types,
 * before the standard validation.
 */
#include "toolkit/core/zelspinboxupper.h"

namespace velden::config_toolkit {

ZelSpinBoxUpper::ZelSpinBoxUpper(QWidget *parent) : QSpinBox(parent) {}

ZelSpinBoxUpper::~ZelSpinBoxUpper() = default;

QValidator::State ZelSpinBoxUpper::validate(QString &input, int &pos) const
{
    static const QString hexPrefix = QStringLiteral("0x");
    // The prefix itself stays lower case; for example, "0xab" becomes "0xAB".
    if (prefix() == hexPrefix && input.startsWith(hexPrefix))
        input = hexPrefix + input.mid(2).toUpper();
    return QSpinBox::validate(input, pos);
}

QString ZelSpinBoxUpper::textFromValue(int value) const
{
    return QSpinBox::textFromValue(value).toUpper();
}

} // namespace velden::config_toolkit
