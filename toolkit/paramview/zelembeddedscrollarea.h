#pragma once

#include <QScrollArea>

namespace velden::config_toolkit {

/// A scroll area inside a scrolled panel: wheel steps it cannot use itself go on to the
/// enclosing scroll area; with Control held they stay here (for zooming).
class ZelEmbeddedScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ZelEmbeddedScrollArea(QWidget *parent = nullptr);
    ~ZelEmbeddedScrollArea() override;

protected:
    bool event(QEvent *event) override;
};

} // namespace velden::config_toolkit
