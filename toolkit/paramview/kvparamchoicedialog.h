#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidgetItem;

namespace velden::config_toolkit {
class KvFilterBox;
}

namespace velden::config_toolkit::paramview {

namespace impl {
class KvListWidget;
}

/// What a run of the choice dialog gave: the dialog's result code and the checked ids.
struct KvParamChoiceDialogResult
{
    int result = 0;
    QStringList values;
};

/// A dialog with a prompt, a filter box and a check-box list of choice entries.
class KvParamChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KvParamChoiceDialog(QWidget *parent = nullptr);
    ~KvParamChoiceDialog() override;

    /// Lists the selectable entries with a non-empty id, checked when selected holds the id.
    void setChoices(const QList<ZelParamChoiceEntryView> &entries, const QStringList &selected);
    /// The ids of the checked items in list order, hidden ones included.
    QStringList selectedValues() const;

    /// The list without check boxes, with the entry of the id current.
    void setSingleChoice(const QList<ZelParamChoiceEntryView> &entries, const QString &current);
    QString currentValue() const;

    QLabel *label() const { return m_label; }
    impl::KvListWidget *list() const { return m_list; }
    KvFilterBox *filterBox() const { return m_filterBox; }

    /// Whether the dialog lists an entry.
    static bool listsEntry(const ZelParamChoiceEntryView &entry);
    /// The value an accepted dialog makes of the old one: the old ids the dialog does not
    /// list (the empty id excepted) stay, listed ids stay while checked, in the old order;
    /// newly checked ids follow in list order.
    static QStringList mergedValue(const QStringList &oldValue, const QStringList &checked,
                                   const QList<ZelParamChoiceEntryView> &entries);

private slots:
    void setFilter(QString text);

private:
    /// Appends an item for each listed entry; finish completes it.
    void fillList(const QList<ZelParamChoiceEntryView> &entries,
                  const std::function<void(QListWidgetItem *, const ZelParamChoiceEntryView &)> &finish);

    QLabel *m_label = nullptr;
    impl::KvListWidget *m_list = nullptr;
    KvFilterBox *m_filterBox = nullptr;
};

} // namespace velden::config_toolkit::paramview
