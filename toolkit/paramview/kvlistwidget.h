#pragma once

#include <QListWidget>

class QDialog;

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

/// Stacks the prompt, the filter box, the list and Ok and Cancel buttons (which accept and
/// reject) on the dialog.
void layOutListDialog(QDialog *dialog, QWidget *label, QWidget *filterBox, KvListWidget *list);

} // namespace velden::config_toolkit::paramview::impl
