/*
 * Shows a notice list as a filterable, sortable tree, with a fix-button menu on each row that has
 * fix-ups. setNotices copies the notices, minus side effects, into the owned KvNoticeSet and
 * rebuilds every row. Each row keeps its notice's index in that set under Qt::UserRole in all four
 * columns; filtering, copying and double-click find the notice again through it. Filter actions,
 * added by addTypeFilter before restoreSettings, hide rows by type code. The word-wrap delegate
 * measures rows against the description column's current width, which the view passes it after
 * resizes and rebuilds, and it caches the measured sizes.
 */
#include "toolkit/notices/kvnoticesetview.h"

#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvwidgettreehasfocus.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/notices/kvcustomsorttreewidgetitem.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvnoticefixup.h"
#include "toolkit/notices/kvnoticeset.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace velden::config_toolkit {

namespace {

// A fix menu lists at most this many fix-ups, followed by a disabled "..." entry when there are
// more.
constexpr int kMaxFixupEntries = 20;
// When the size cache reaches this many entries it is emptied as a whole, not trimmed.
constexpr qsizetype kMaxCachedSizes = 50000;
const char kGroup[] = "KvNoticeSetView";
// The object name of every fix button; refreshFixButtonIcons finds the buttons by it.
const char kFixButtonName[] = "FIX_BUTTON";

// A fix-up entry of a fix menu. It carries its own fix-up and the notice's location, so
// that a refresh of the list while the menu is open cannot make it apply another
// notice's fix. Its data and "fixup_index" name the notice and fix-up of the fill.
class KvFixupAction : public QAction
{
public:
    KvFixupAction(const QString &text, QObject *parent, std::shared_ptr<KvNoticeFixup> fixup,
                  std::shared_ptr<KvLocation> location)
        : QAction(text, parent)
        , m_fixup(std::move(fixup))
        , m_location(std::move(location))
    {
    }

    const std::shared_ptr<KvNoticeFixup> &fixup() const { return m_fixup; }
    const std::shared_ptr<KvLocation> &location() const { return m_location; }

private:
    std::shared_ptr<KvNoticeFixup> m_fixup;
    std::shared_ptr<KvLocation> m_location;
};

const QIcon &copyIcon()
{
    // Built on the first call and reused afterwards, unlike fixIcon, which is made anew on each
    // call.
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-copy"), QStringLiteral("copy"));
    return icon;
}

} // namespace

// ---- word wrap delegate ----

KvNoticeSetView::KvWordWrapDelegate::~KvWordWrapDelegate() = default;

void KvNoticeSetView::KvWordWrapDelegate::setColumnWidth(int column, int width)
{
    // Every change lays out all rows again, each one's text wrapped.
    const auto known = m_columnWidths.constFind(column);
    // An unchanged width returns early, so repeated resizes to the same width cause no relayout.
    if (known != m_columnWidths.constEnd() && known.value() == width)
        return;
    m_columnWidths.insert(column, width);
    // An invalid index tells the view that any size hint may have changed.
    emit sizeHintChanged(QModelIndex());
}

void KvNoticeSetView::KvWordWrapDelegate::clearColumnWidths()
{
    // Emits nothing, and afterwards the next setColumnWidth always emits, even for the width it
    // had before.
    m_columnWidths.clear();
}

QSize KvNoticeSetView::KvWordWrapDelegate::sizeHint(const QStyleOptionViewItem &option,
                                                    const QModelIndex &index) const
{
    const auto width = m_columnWidths.constFind(index.column());
    // Columns without a stored width are measured with the option as given.
    const bool wrapped = width != m_columnWidths.constEnd();
    QStyleOptionViewItem wrappedOption;
    if (wrapped) {
        wrappedOption = option;
        // The height is the largest int, so only the width decides where the text wraps.
        wrappedOption.rect = QRect(0, 0, width.value(), 2147483647);
    }
    const QStyleOptionViewItem &measured = wrapped ? wrappedOption : option;

    // Laying out a text is the costly part of a fill: the tree asks for every cell's size
    // on each layout of its rows and each fit of a column to its contents, and the poll
    // lists the same texts again and again. Sizes are kept per cell text, icon and bounds
    // (the rows carry nothing else that sizes a cell), for one font, decoration size and
    // style.
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    // Any change of font, decoration size or style empties the cache, because every stored size
    // depends on them.
    if (m_cacheFont != option.font || m_cacheDecorationSize != option.decorationSize || m_cacheStyle != style) {
        m_sizeCache.clear();
        m_cacheFont = option.font;
        m_cacheDecorationSize = option.decorationSize;
        m_cacheStyle = style;
    }
    const QVariant decoration = index.data(Qt::DecorationRole);
    qint64 icon = 0;
    if (decoration.isValid()) {
        // A decoration that is not an icon has no place in SizeKey, so such cells are measured
        // each time and never cached.
        if (decoration.typeId() != QMetaType::QIcon)
            return QStyledItemDelegate::sizeHint(measured, index);
        icon = decoration.value<QIcon>().cacheKey();
    }
    // For a wrapped column the bounds are the wrap width by the largest int; otherwise they are
    // the option's rectangle, or an invalid size when it has none.
    const SizeKey key{index.column(), measured.rect.isValid() ? measured.rect.size() : QSize(), icon,
                      index.data(Qt::DisplayRole).toString()};
    if (const auto known = m_sizeCache.constFind(key); known != m_sizeCache.constEnd())
        return known.value();
    const QSize size = QStyledItemDelegate::sizeHint(measured, index);
    if (m_sizeCache.size() >= kMaxCachedSizes)
        m_sizeCache.clear();
    m_sizeCache.insert(key, size);
    return size;
}

// ---- view ----

KvNoticeSetView::KvNoticeSetView(QWidget *parent)
    : QWidget(parent)
    , m_notices(std::make_unique<KvNoticeSet>())
{
    // The tool bar is created without a parent and hidden; the layout below adopts it, and
    // addTypeFilter shows it with the first filter.
    m_toolBar = new QToolBar(tr("Filter"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->hide();

    m_tree = new QTreeWidget(this);
    m_tree->setAlternatingRowColors(true);
    m_tree->setIndentation(0);
    m_tree->setObjectName(QStringLiteral("TEST_VIEW"));
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setColumnCount(4);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree owns the delegate; setNotices and updateDelegateWidth reach it again through
    // itemDelegate.
    m_tree->setItemDelegate(new KvWordWrapDelegate(m_tree));
    m_tree->setWordWrap(true);
    // Right-clicking the tree shows its own actions, which here means the Copy action.
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_copyAction = new QAction(tr("Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    // The shortcut works while focus is anywhere inside the tree, the fix buttons included.
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_copyAction->setIcon(copyIcon());
    // Disabled until a row is selected; updateCopyActionEnabledState then follows the selection.
    m_copyAction->setEnabled(false);
    m_copyAction->setStatusTip(tr("Copy the currently selected notice to the clipboard."));
    m_tree->addAction(m_copyAction);
    connect(m_copyAction, &QAction::triggered, this, &KvNoticeSetView::copy);

    QStringList labels;
    // The titles come from KvNoticeSet::headerData, so the tree and the set share the same four
    // titles.
    for (int section = 0; section < 4; ++section)
        labels.append(KvNoticeSet::headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    m_tree->setHeaderLabels(labels);
    QHeaderView *header = m_tree->header();
    header->setMinimumSectionSize(16);
    // Only the description column stretches; the others take the width of their contents.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->setDefaultAlignment(Qt::AlignLeft);
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_tree);

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &KvNoticeSetView::doubleClicked);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &KvNoticeSetView::updateCopyActionEnabledState);
    // The stretched description column settles its width after the view's own resize, and
    // each new width lays out every row again: the widths a layout passes through while the
    // other columns fit their contents come to the delegate once, afterwards.
    m_widthTimer = new QTimer(this);
    m_widthTimer->setSingleShot(true);
    m_widthTimer->setInterval(0);
    connect(m_widthTimer, &QTimer::timeout, this, &KvNoticeSetView::updateDelegateWidth);
    // Only resizes of the description column matter, and repeated restarts merge into one timeout.
    connect(header, &QHeaderView::sectionResized, this, [this](int section) {
        if (section == 2)
            m_widthTimer->start();
    });
}

KvNoticeSetView::~KvNoticeSetView() = default;

// Counts come from the listed notices, so side effects always count zero. A count of 1 uses the
// singular name, and 0 or more than 1 use the plural.
QString KvNoticeSetView::filterText(const KvNoticeType &type) const
{
    const int count = m_notices->count(type);
    return tr("%1 %2").arg(QString::number(count), count == 1 ? type.name() : type.pluralName());
}

void KvNoticeSetView::addTypeFilter(const KvNoticeType &type)
{
    // The action is owned by the view, and its data holds the type; updateFilter, setNotices and
    // the settings read the code from it.
    auto *action = new QAction(filterText(type), this);
    action->setStatusTip(tr("Shows/Hides %1 notices.").arg(type.name()));
    action->setIcon(type.icon());
    action->setData(QVariant::fromValue(type));
    action->setCheckable(true);
    // New filters start checked, so their rows show until the user or restoreSettings unchecks
    // them.
    action->setChecked(true);
    connect(action, &QAction::triggered, this, &KvNoticeSetView::updateFilter);
    m_filterActions.append(action);
    m_toolBar->addAction(action);
    if (QWidget *button = m_toolBar->widgetForAction(action))
        button->setObjectName(QStringLiteral("TEST_FILTER"));
    if (m_toolBar->isHidden())
        m_toolBar->show();
}

QWidget *KvNoticeSetView::makeFixButton(int index, const KvNotice &notice, const QIcon &icon)
{
    // The button is parented to the tree now; setNotices places it into a cell once its row is in
    // the tree.
    auto *button = new QPushButton(m_tree);
    button->setObjectName(QLatin1String(kFixButtonName));
    button->setIconSize(QSize(16, 16));
    button->setIcon(icon);
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    const KvNoticeFixupList &fixups = notice.fixups();
    for (int j = 0; j < fixups.size() && j < kMaxFixupEntries; ++j) {
        const std::shared_ptr<KvNoticeFixup> &fixup = fixups.at(j);
        // A null fix-up still gets an entry, with empty text, and performFixup then does nothing
        // for it.
        const QString text = fixup ? fixup->description() : QString();
        auto *action = new KvFixupAction(text, menu, fixup, notice.location());
        action->setStatusTip(text);
        action->setData(index);
        action->setProperty("fixup_index", j);
        connect(action, &QAction::triggered, this, &KvNoticeSetView::performFixup);
        menu->addAction(action);
    }
    // The extra entry is disabled and only shows that further fix-ups exist.
    if (fixups.size() > kMaxFixupEntries) {
        auto *more = new QAction(QStringLiteral("..."), menu);
        more->setEnabled(false);
        more->setData(index);
        more->setProperty("fixup_index", kMaxFixupEntries);
        menu->addAction(more);
    }
    return button;
}

void KvNoticeSetView::setNotices(const KvNotices &notices)
{
    // Side effects never reach the set, so every index stored in a row refers to this filtered
    // list.
    KvNotices listed;
    listed.reserve(notices.size());
    for (const KvNotice &notice : notices) {
        if (notice.type() != KvNoticeType::sideEffect())
            listed.append(notice);
    }
    *m_notices = listed;

    // Filter labels are rewritten with the new counts, and a count that drops to 1 switches the
    // label to the singular name.
    for (QAction *action : std::as_const(m_filterActions))
        action->setText(filterText(action->data().value<KvNoticeType>()));

    // With the widths forgotten, the final updateDelegateWidth emits a size change even when the
    // column width is the same, so the new rows get measured.
    if (auto *delegate = dynamic_cast<KvWordWrapDelegate *>(m_tree->itemDelegate()))
        delegate->clearColumnWidths();

    // Focus leaves the tree before its rows and buttons go away.
    if (widgetTreeHasFocus(m_tree)) {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    }
    if (m_tree->selectionModel())
        m_tree->selectionModel()->clear();

    // Buttons go at once from the tree into one holder, deleted later with all of them: a
    // button whose menu is open goes only when its menu has returned to the event loop.
    QWidget *discarded = nullptr;
    for (int row = 0; row < m_tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_tree->topLevelItem(row);
        for (int column = 0; column < m_tree->columnCount(); ++column) {
            // The QPointer lets the code see whether the widget still exists when it is
            // reparented.
            QPointer<QWidget> widget = m_tree->itemWidget(item, column);
            if (!widget)
                continue;
            m_tree->setItemWidget(item, column, nullptr);
            if (widget) {
                if (!discarded)
                    discarded = new QWidget;
                widget->hide();
                widget->setParent(discarded);
            }
        }
    }
    if (discarded)
        discarded->deleteLater();
    // Deletes every row item; the buttons already sit in the holder.
    m_tree->clear();
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Rows are built in index order, stable-sorted by type code: codes [2, 0, 2] give indices 1,
    // 0, 2, with equal codes keeping their list order.
    std::vector<int> order(std::size_t(m_notices->size()));
    for (int i = 0; i < m_notices->size(); ++i)
        order[std::size_t(i)] = i;
    const KvNotices &all = m_notices->notices();
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return all.at(a).type().code() < all.at(b).type().code(); });

    // One icon for all buttons of the fill, read once.
    const QIcon buttonIcon = fixIcon();
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(order.size()));
    std::vector<std::pair<QTreeWidgetItem *, QWidget *>> buttons;
    for (int index : order) {
        const KvNotice &notice = all.at(index);
        // Each item gets the set, and the UserRole of every column gets the notice's index, so
        // doubleClicked can read it from whichever column was clicked.
        auto *item = new KvCustomSortTreeWidgetItem(m_notices.get(), nullptr);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        for (int column = 0; column < 4; ++column)
            item->setData(column, Qt::UserRole, index);
        item->setIcon(0, notice.type().icon());
        item->setText(2, notice.message());
        item->setText(3, notice.location() ? notice.location()->displayName() : QString());
        // Only notices with fix-ups get a button. The widgets are placed after addTopLevelItems,
        // because a cell widget needs its item to be in the tree.
        if (!notice.fixups().isEmpty())
            buttons.emplace_back(item, makeFixButton(index, notice, buttonIcon));
        items.append(item);
    }
    m_tree->addTopLevelItems(items);
    for (const auto &[item, button] : buttons)
        m_tree->setItemWidget(item, 1, button);
    // The current filter checks are applied to the new rows.
    updateFilter();
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateDelegateWidth();
}

void KvNoticeSetView::updateFilter()
{
    // These are the codes of unchecked filters; a row is hidden when its notice's code is among
    // them.
    QSet<int> hidden;
    for (const QAction *action : std::as_const(m_filterActions)) {
        if (!action->isChecked())
            hidden.insert(action->data().value<KvNoticeType>().code());
    }
    for (int row = 0; row < m_tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_tree->topLevelItem(row);
        const int index = item->data(0, Qt::UserRole).toInt();
        // A stored index outside the set maps to code -1, which only a filter with that code would
        // hide.
        const int code =
            index >= 0 && index < m_notices->size() ? m_notices->notices().at(index).type().code() : -1;
        const bool hide = hidden.contains(code);
        if (item->isHidden() != hide)
            item->setHidden(hide);
    }
    // Columns the header already sizes to their contents follow on its next layout.
    for (int column : {0, 1, 3}) {
        if (m_tree->header()->sectionResizeMode(column) != QHeaderView::ResizeToContents)
            m_tree->resizeColumnToContents(column);
    }
}

void KvNoticeSetView::doubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    // The index comes from the clicked column, and every column stores the same one.
    const int index = item->data(column, Qt::UserRole).toInt();
    if (index < 0 || index >= m_notices->size())
        return;
    // The signal carries a copy of the notice from the set.
    emit gotoNotice(m_notices->at(index));
}

void KvNoticeSetView::performFixup()
{
    // Anything but a KvFixupAction that has both a fix-up and a location is ignored.
    const auto *action = dynamic_cast<const KvFixupAction *>(sender());
    if (!action || !action->fixup() || !action->location())
        return;
    // Both stay alive for the call, whatever a refresh does to the menu meanwhile.
    const std::shared_ptr<KvNoticeFixup> fixup = action->fixup();
    const std::shared_ptr<KvLocation> location = action->location();
    try {
        // The fix takes ownership of a fresh clone of the location; the shared location itself is
        // not handed over.
        fixup->apply(location->clone());
    } catch (const std::exception &e) {
        qCWarning(lcLocal).noquote() << "Applying the fix" << fixup->description() << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcLocal).noquote() << "Applying the fix" << fixup->description() << "failed.";
    }
}

void KvNoticeSetView::copy()
{
    QString text;
    // Lines follow the selectedItems order, one per row as "type: message [location]", with empty
    // brackets for a null location.
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    for (const QTreeWidgetItem *item : selected) {
        const int index = item->data(0, Qt::UserRole).toInt();
        if (index < 0 || index >= m_notices->size())
            continue;
        const KvNotice notice = m_notices->at(index);
        text += tr("%1: %2 [%3]\n")
                    .arg(notice.type().name(), notice.message(),
                         notice.location() ? notice.location()->displayName() : QString());
    }
    // Trimming removes the last line feed, and an empty selection leaves the clipboard as it was.
    text = text.trimmed();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void KvNoticeSetView::updateCopyActionEnabledState()
{
    m_copyAction->setEnabled(!m_tree->selectedItems().isEmpty());
}

// Only filters added before this call are restored. Each is checked unless its code is in the
// stored list, and all of them are checked when no list was ever stored.
void KvNoticeSetView::restoreSettings()
{
    QSettings *settings = KvAppSettings::settings();
    settings->beginGroup(QLatin1String(kGroup));
    const bool stored = settings->contains(QStringLiteral("filters"));
    const QStringList hidden = settings->value(QStringLiteral("filters")).toStringList();
    for (QAction *action : std::as_const(m_filterActions)) {
        const QString code = QString::number(action->data().value<KvNoticeType>().code());
        action->setChecked(!stored || !hidden.contains(code));
    }
    updateFilter();
    // Sorting defaults to column 0 ascending; only a stored 1 means descending.
    const int column = settings->value(QStringLiteral("sortColumn"), 0).toInt();
    const int order = settings->value(QStringLiteral("sortOrder"), 0).toInt();
    m_tree->sortByColumn(column, order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    settings->endGroup();
}

// Unchecked filters are stored as code strings, and restoreSettings compares them as strings.
void KvNoticeSetView::saveSettings()
{
    QStringList hidden;
    for (const QAction *action : std::as_const(m_filterActions)) {
        if (!action->isChecked())
            hidden.append(QString::number(action->data().value<KvNoticeType>().code()));
    }
    QSettings *settings = KvAppSettings::settings();
    settings->beginGroup(QLatin1String(kGroup));
    settings->setValue(QStringLiteral("filters"), hidden);
    settings->setValue(QStringLiteral("sortColumn"), m_tree->sortColumn());
    // The order is stored as its Qt::SortOrder value: 0 for ascending and 1 for descending.
    settings->setValue(QStringLiteral("sortOrder"), int(m_tree->header()->sortIndicatorOrder()));
    settings->endGroup();
}

void KvNoticeSetView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // setColumnWidth ignores an unchanged width, so a resize that leaves the description column
    // alone causes no relayout.
    updateDelegateWidth();
}

void KvNoticeSetView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt 6.4 tells of no colour scheme change; a palette change stands for it.
    if (event->type() == QEvent::PaletteChange)
        refreshFixButtonIcons();
}

// Every fix button is found by object name among the view's descendants and gets the same freshly
// made icon. Buttons already moved into the discard holder are no longer descendants.
void KvNoticeSetView::refreshFixButtonIcons()
{
    const QList<QPushButton *> buttons = findChildren<QPushButton *>(QLatin1String(kFixButtonName));
    if (buttons.isEmpty())
        return;
    const QIcon icon = fixIcon();
    for (QPushButton *button : buttons)
        button->setIcon(icon);
}

void KvNoticeSetView::updateDelegateWidth()
{
    // Only the description column is wrapped; the other columns are measured without a width.
    if (auto *delegate = dynamic_cast<KvWordWrapDelegate *>(m_tree->itemDelegate()))
        delegate->setColumnWidth(2, m_tree->columnWidth(2));
}

} // namespace velden::config_toolkit
