#pragma once

#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <cstdint>

namespace velden::base_configurator {

/// The memory ranges that the design's personalities reserve in one memory, by offset: their
/// id, offset, size, the user regions they include and their description, with a link to the
/// location of the personality that defines each. Read only; filled once. The model must
/// outlive the tree. GUI thread only.
class ZelRangesTree : public QTreeWidget
{
    Q_OBJECT
public:
    using KvHwMemoryBase = ZelMemoryEditorModel::KvHwMemoryBase;

    /// Item data roles of a row.
    enum Role : int {
        ValueRole = Qt::UserRole,
        LocationRole = Qt::UserRole + 8,
    };

    ZelRangesTree(const KvHwMemoryBase &memory, ZelMemoryEditorModel *model, QObject *designContext,
                  QWidget *parent = nullptr);
    ~ZelRangesTree() override;

    /// Fills the tree with the model's ranges of the memory, ascending by offset.
    void populate(ZelMemoryEditorModel *model);

    // Row data.
    void setRangeName(QTreeWidgetItem *item, const QString &name);
    void setRangeOffset(QTreeWidgetItem *item, std::uint64_t offset);
    void setRangeSize(QTreeWidgetItem *item, std::uint64_t size);
    void setRangeIncludedRegions(QTreeWidgetItem *item, const QStringList &names);
    void setRangeDescription(QTreeWidgetItem *item, const QString &description);
    void setRangeLocation(QTreeWidgetItem *item, const QString &location);
    QString rangeLocation(const QTreeWidgetItem *item) const;

    const QString &memoryId() const { return m_memoryId; }
    std::uint64_t memorySize() const { return m_memorySize; }
    int rangeIdColumn() const { return m_rangeIdColumn; }
    int linkColumn() const { return m_linkColumn; }
    int offsetColumn() const { return m_offsetColumn; }
    int sizeColumn() const { return m_sizeColumn; }
    int includedRegionsColumn() const { return m_includedRegionsColumn; }
    int descriptionColumn() const { return m_descriptionColumn; }

signals:
    void submitGotoRequest(const config_toolkit::KvLocationInfoLocation &gotoLocation);

public slots:
    /// Asks to show the location of the row's range when its link cell was clicked.
    void checkGotoLinkSelected(QTreeWidgetItem *item, int column);

private:
    QString m_memoryId;
    std::uint64_t m_memorySize = 0;
    QPointer<QObject> m_designContext;
    ZelMemoryEditorModel *m_memoryModel = nullptr;
    int m_rangeIdColumn = 0;
    int m_linkColumn = 0;
    int m_offsetColumn = 0;
    int m_sizeColumn = 0;
    int m_includedRegionsColumn = 0;
    int m_descriptionColumn = 0;
};

} // namespace velden::base_configurator
