#pragma once

#include <QListWidget>

namespace velden::config_toolkit::paramview::impl {

/// The list of the view's dialogs: as wide as its widest entry plus frame and scroll bar.
class KvListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit KvListWidget(QWidget *parent = nullptr);
    ~KvListWidget() override;

    QSize sizeHint() const override;
};

} // namespace velden::config_toolkit::paramview::impl
