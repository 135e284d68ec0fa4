#pragma once

#include <QAbstractItemModel>

#include <memory>

namespace velden::config_toolkit {

class KvProperties;
class KvProperty;
struct KvPropertyNode;

/// Two columns, "Name" and "Value", over the visible properties of a collection's groups:
/// one category row per group with a visible property, its properties below. The model
/// does not own the properties; the collection must outlive its display.
class KvPropertyModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit KvPropertyModel(QObject *parent = nullptr);
    ~KvPropertyModel() override;

    /// Shows the collection (null: nothing) through a model reset.
    void rebuildTree(KvProperties *collection);

    /// The property of a grid model's index; null for an index of another model.
    static KvProperty *propertyOf(const QModelIndex &index);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /// Hands an edit or check-state value to the property (whatever it answers) and repaints all.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// dataChanged with two invalid indexes: every row and editor re-reads its value.
    void emitAllDataChanged();

private:
    static KvPropertyNode *nodeOf(const QModelIndex &index);
    static bool isCategory(const QModelIndex &index);
    QVariant displayData(const QModelIndex &index) const;
    QVariant decorationData(const QModelIndex &index) const;
    QVariant editData(const QModelIndex &index) const;
    QVariant toolTipData(const QModelIndex &index) const;
    QVariant backgroundData(const QModelIndex &index) const;
    QVariant foregroundData(const QModelIndex &index) const;
    QVariant checkStateData(const QModelIndex &index) const;

    std::unique_ptr<KvPropertyNode> root;
};

} // namespace velden::config_toolkit
