#pragma once

#include "toolkit/core/kvnoticetype.h"
#include "toolkit/notices/kvnotice.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QSize>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <utility>

class QAction;
class QStyle;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace velden::config_toolkit {

class KvNoticeSet;

/// The notice list: type filters with counts, a sortable four-column tree (type, fix,
/// description, location), copy, double-click to go to a notice, and fix buttons whose
/// menus apply a notice's fix-ups. Side effects are never listed.
class KvNoticeSetView : public QWidget
{
    Q_OBJECT
public:
    /// Row heights that wrap the text of one column to a given width.
    class KvWordWrapDelegate : public QStyledItemDelegate
    {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;
        ~KvWordWrapDelegate() override;

        /// Wraps the column to the width from now on; tells the view when sizes changed.
        void setColumnWidth(int column, int width);
        /// Forgets every width.
        void clearColumnWidths();
        QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    private:
        // What a cell's size hint depends on besides the font, decoration size and style
        // that the whole cache is kept for.
        struct SizeKey
        {
            int column;
            QSize bounds; // the wrap width or the option's rectangle; invalid when none
            qint64 icon;  // the decoration's cache key, 0 without one
            QString text;

            bool operator==(const SizeKey &other) const
            {
                return column == other.column && bounds == other.bounds && icon == other.icon && text == other.text;
            }
            friend size_t qHash(const SizeKey &key, size_t seed = 0)
            {
                return qHashMulti(seed, key.column, key.bounds.width(), key.bounds.height(), key.icon, key.text);
            }
        };

        QHash<int, int> m_columnWidths;
        mutable QHash<SizeKey, QSize> m_sizeCache;
        mutable QFont m_cacheFont;
        mutable QSize m_cacheDecorationSize;
        mutable const QStyle *m_cacheStyle = nullptr;
    };

    explicit KvNoticeSetView(QWidget *parent = nullptr);
    ~KvNoticeSetView() override;

    /// A checkable filter button for the type, at the end of the tool bar.
    void addTypeFilter(const KvNoticeType &type);
    /// Lists the notices (side effects left out) and rebuilds every row; filters and
    /// sorting stay.
    void setNotices(const KvNotices &notices);

    /// Filters and sorting from the settings group "KvNoticeSetView".
    void restoreSettings();
    void saveSettings();

signals:
    void gotoNotice(velden::config_toolkit::KvNotice notice);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void updateFilter();
    void doubleClicked(QTreeWidgetItem *item, int column);
    void performFixup();
    void copy();
    void updateCopyActionEnabledState();

private:
    QString filterText(const KvNoticeType &type) const;
    QWidget *makeFixButton(int index, const KvNotice &notice, const QIcon &icon);
    void refreshFixButtonIcons();
    void updateDelegateWidth();

    std::unique_ptr<KvNoticeSet> m_notices;
    QToolBar *m_toolBar = nullptr;
    QTreeWidget *m_tree = nullptr;
    QList<QAction *> m_filterActions;
    QAction *m_copyAction = nullptr;
    QTimer *m_widthTimer = nullptr;
};

} // namespace velden::config_toolkit
