#pragma once

#include <QStyledItemDelegate>

namespace velden::base_configurator {

/// The delegate of the window's trees; a KvTreeWidget fits its rows' heights to their
/// wrapped second column only while it uses this delegate.
class KvItemDelegate : public QStyledItemDelegate
{
public:
    explicit KvItemDelegate(QObject *parent = nullptr);
    ~KvItemDelegate() override;

    /// The delegate's own style option of the index (QStyledItemDelegate keeps it protected).
    void initOption(QStyleOptionViewItem *option, const QModelIndex &index) const;
};

} // namespace velden::base_configurator
