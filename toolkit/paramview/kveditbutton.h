#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

#include <utility>
#include <vector>

namespace velden::config_toolkit::paramview {

/// One row of an edit button: a text and an icon, either of which may be empty.
using KvEditButtonItem = std::pair<QString, QIcon>;
using KvEditButtonItems = std::vector<KvEditButtonItem>;

/// A push button that shows rows of icon and text with "..." at its right end.
class KvEditButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KvEditButton(const QString &text, QWidget *parent = nullptr);
    ~KvEditButton() override;

    /// Replaces the rows shown by one row per item.
    void setItems(const KvEditButtonItems &items);

    QSize sizeHint() const override;
};

} // namespace velden::config_toolkit::paramview
