#pragma once

#include <QStyledItemDelegate>

namespace velden::config_toolkit {

/// A combo-box delegate for a model that offers, in Qt::UserRole, the list of `KvEnumItem`s
/// allowed for an index; picking an item writes its value and closes the editor.
class KvEnumDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KvEnumDelegate(QObject *parent = nullptr);
    ~KvEnumDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void editingFinished();

private slots:
    void commitAndClose();
};

} // namespace velden::config_toolkit
