#pragma once

#include <QFrame>

namespace tessaly::zel::shared_toolkit {

/// Wraps one input widget and draws a red border around it while it is invalid.
class ErrorFrame : public QFrame
{
    Q_OBJECT
public:
    ErrorFrame(QWidget *child, QWidget *parent = nullptr);
    ~ErrorFrame() override;

    /// Valid: no frame; invalid: a one-pixel red border around the child.
    void setValid(bool valid);
    bool isValid() const { return m_valid; }

private:
    bool m_valid = true;
};

} // namespace tessaly::zel::shared_toolkit
