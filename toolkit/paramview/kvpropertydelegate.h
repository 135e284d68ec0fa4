#pragma once

#include "toolkit/paramview/kvbasedelegate.h"

namespace velden::config_toolkit {

/// The value editors of the property grid: a combo box for properties with enumeration
/// items (checkable when the property holds a list of chosen values), spin boxes for
/// unsigned and floating-point properties, the ordinary editor otherwise.
class KvPropertyDelegate : public KvBaseDelegate
{
    Q_OBJECT
public:
    explicit KvPropertyDelegate(QObject *parent = nullptr);
    ~KvPropertyDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private slots:
    void commitAndClose();
};

} // namespace velden::config_toolkit
