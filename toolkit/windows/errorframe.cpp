/*
 * Puts one child widget in a zero-margin layout inside the frame and switches a red-border style
 * sheet on or off to mark the input as invalid or valid.
 */
#include "toolkit/windows/errorframe.h"

#include <QHBoxLayout>

namespace tessaly::zel::shared_toolkit {

namespace {
// The class selector keeps the border off the wrapped input.
const QString &invalidStyleSheet()
{
    static const QString sheet = QStringLiteral(".QFrame {border: 1px solid red}");
    return sheet;
}
} // namespace

ErrorFrame::ErrorFrame(QWidget *child, QWidget *parent) : QFrame(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout makes the frame the child's parent.
    layout->addWidget(child);
}

ErrorFrame::~ErrorFrame() = default;

void ErrorFrame::setValid(bool valid)
{
    m_valid = valid;
    if (valid) {
        setFrameStyle(QFrame::NoFrame);
        // Clearing the sheet removes the red border, so the frame falls back to the inherited
        // style.
        setStyleSheet(QString());
    } else {
        setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
        setStyleSheet(invalidStyleSheet());
    }
}

} // namespace tessaly::zel::shared_toolkit
