#pragma once

#include <QDialog>
#include <QMetaType>
#include <QString>

#include <functional>

class QLabel;

namespace velden::config_toolkit {
class KvFilterBox;
}

namespace velden::config_toolkit::paramview {

namespace impl {
class KvListWidget;
}

/// Lets the user pick one of several navigation targets, each a label and the action
/// that goes there.
class KvGotoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KvGotoDialog(QWidget *parent = nullptr);
    ~KvGotoDialog() override;

    /// Appends a target; the first one becomes the current entry.
    void addTarget(const QString &text, const std::function<void()> &action);
    /// The current entry's action; empty without one.
    std::function<void()> selectedAction() const;

    QLabel *label() const { return m_label; }
    impl::KvListWidget *list() const { return m_list; }
    KvFilterBox *filterBox() const { return m_filterBox; }

private slots:
    void setFilter(QString text);

private:
    QLabel *m_label = nullptr;
    impl::KvListWidget *m_list = nullptr;
    KvFilterBox *m_filterBox = nullptr;
};

} // namespace velden::config_toolkit::paramview

Q_DECLARE_METATYPE(std::function<void()>)
