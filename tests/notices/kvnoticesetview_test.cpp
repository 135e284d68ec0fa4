/*
 * Drives a KvNoticeSetView through its tree, filter buttons and fix menus, which the tests find by
 * the object names TEST_VIEW, TEST_FILTER and FIX_BUTTON. setNotices refills the tree, updates the
 * counts on the filter buttons and puts a fix button with a menu in column 1 of each row whose
 * notice has fix-ups. Triggering a menu entry applies a RecordingFixup, and the shared log shows
 * which fix-up ran and at which location path. Filters and sorting are saved in and restored from
 * the "KvNoticeSetView" settings group, which the fixture clears before and after each test. The
 * last test checks the view's word-wrap delegate against a plain QStyledItemDelegate.
 */
#include "tests/notices/kvnoticetestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/notices/kvnoticesetview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using kvtest::makeNotice;
using kvtest::RecordingFixup;

namespace {

using Log = std::vector<RecordingFixup::Applied>;

// Makes fix-ups named prefix0, prefix1 and so on, all writing to one log, so the log's names tell
// which entry ran.
KvNoticeFixupList fixups(int count, const std::shared_ptr<Log> &log, const QString &prefix = QStringLiteral("fix"))
{
    KvNoticeFixupList list;
    for (int i = 0; i < count; ++i)
        list.append(std::make_shared<RecordingFixup>(prefix + QString::number(i), log));
    return list;
}

// A notice list as the window makes it: filters for Error, Warning, Task and Info.
class NoticeSetView : public ::testing::Test
{
protected:
    // Settings are cleared before the view is made, so nothing stored by another test can be
    // restored into it.
    void SetUp() override
    {
        KvAppSettings::settings()->remove(QStringLiteral("KvNoticeSetView"));
        m_view = makeView();
    }

    // Clearing again afterwards keeps the saves made in these tests from carrying over to later
    // tests.
    void TearDown() override { KvAppSettings::settings()->remove(QStringLiteral("KvNoticeSetView")); }

    static std::unique_ptr<KvNoticeSetView> makeView()
    {
        auto view = std::make_unique<KvNoticeSetView>();
        // filterButtons returns the buttons in this order, so index 1 is the warning filter.
        for (const KvNoticeType *type :
             {&KvNoticeType::error(), &KvNoticeType::warning(), &KvNoticeType::task(), &KvNoticeType::info()})
            view->addTypeFilter(*type);
        // DescriptionsWrapToTheColumnWidth later narrows this width to make rows taller.
        view->resize(800, 400);
        return view;
    }

    // Looks in the given view, or in the fixture's view when none is given, so a second restored
    // view can be inspected too.
    QTreeWidget *tree(KvNoticeSetView *view = nullptr) const
    {
        return (view ? view : m_view.get())->findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
    }

    QList<QToolButton *> filterButtons() const
    {
        return m_view->findChildren<QToolButton *>(QStringLiteral("TEST_FILTER"));
    }

    QStringList filterTexts() const
    {
        QStringList texts;
        for (const QToolButton *button : filterButtons())
            texts.append(button->defaultAction()->text());
        return texts;
    }

    // The messages of the visible rows, top to bottom.
    QStringList visibleMessages(KvNoticeSetView *view = nullptr) const
    {
        QStringList messages;
        QTreeWidget *t = tree(view);
        for (int row = 0; row < t->topLevelItemCount(); ++row) {
            // Filtered-out rows stay in the tree as hidden items, so they are skipped here.
            if (!t->topLevelItem(row)->isHidden())
                messages.append(t->topLevelItem(row)->text(2));
        }
        return messages;
    }

    QPushButton *fixButton(int row) const
    {
        // Null when the row has no fix button, as for a notice without fix-ups.
        return qobject_cast<QPushButton *>(tree()->itemWidget(tree()->topLevelItem(row), 1));
    }

    std::unique_ptr<KvNoticeSetView> m_view;
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
};

} // namespace

TEST_F(NoticeSetView, FilterTextsCountTheListedTypes)
{
    const KvNoticeType &w = KvNoticeType::warning();
    const KvNoticeType &s = KvNoticeType::sideEffect();
    struct Case
    {
        const char *name;
        KvNotices notices;
        QStringList texts;
        int rows;
    };
    // Side effects get no filter and no row. Counts use the singular for 1 and the plural
    // otherwise, including "0 Errors".
    const Case cases[] = {
        {"nothing", {}, {"0 Errors", "0 Warnings", "0 Tasks", "0 Infos"}, 0},
        {"side effects only", {makeNotice(s, "s1"), makeNotice(s, "s2")},
         {"0 Errors", "0 Warnings", "0 Tasks", "0 Infos"}, 0},
        {"one warning", {makeNotice(w, "w1"), makeNotice(s, "s1")}, {"0 Errors", "1 Warning", "0 Tasks", "0 Infos"}, 1},
        {"two warnings", {makeNotice(w, "w1"), makeNotice(w, "w2")}, {"0 Errors", "2 Warnings", "0 Tasks", "0 Infos"}, 2},
        {"one of each",
         {makeNotice(KvNoticeType::info(), "i"), makeNotice(KvNoticeType::task(), "t"),
          makeNotice(KvNoticeType::error(), "e"), makeNotice(w, "w")},
         {"1 Error", "1 Warning", "1 Task", "1 Info"}, 4},
    };
    // One filter for each of the four types added in makeView.
    ASSERT_EQ(filterButtons().size(), 4);
    for (const Case &c : cases) {
        m_view->setNotices(c.notices);
        EXPECT_EQ(filterTexts(), c.texts) << c.name;
        EXPECT_EQ(tree()->topLevelItemCount(), c.rows) << c.name;
    }
    // Headers for columns 1 to 3; column 0 holds the type.
    EXPECT_EQ(tree()->headerItem()->text(1), "Fix");
    EXPECT_EQ(tree()->headerItem()->text(2), "Description");
    EXPECT_EQ(tree()->headerItem()->text(3), "Location");
}

TEST_F(NoticeSetView, HiddenTypeStaysHiddenAndIsSaved)
{
    const KvNotices notices = {makeNotice(KvNoticeType::warning(), "w1"), makeNotice(KvNoticeType::error(), "e1"),
                               makeNotice(KvNoticeType::warning(), "w2")};
    m_view->setNotices(notices);
    // Rows sort by type code first, so the error comes before both warnings, which keep list
    // order.
    EXPECT_EQ(visibleMessages(), QStringList({"e1", "w1", "w2"}));

    QToolButton *warnings = filterButtons().at(1);
    // A click unchecks the warning filter and hides the warning rows.
    QTest::mouseClick(warnings, Qt::LeftButton);
    EXPECT_FALSE(warnings->defaultAction()->isChecked());
    EXPECT_EQ(visibleMessages(), QStringList({"e1"}));

    // A refill keeps the filter unchecked, and the button still counts the hidden type.
    m_view->setNotices(notices + KvNotices{makeNotice(KvNoticeType::warning(), "w3")});
    EXPECT_EQ(visibleMessages(), QStringList({"e1"}));
    EXPECT_EQ(filterTexts().at(1), "3 Warnings");

    m_view->saveSettings();
    QSettings *settings = KvAppSettings::settings();
    // Only unchecked filters are stored, by type code; 20 is the warning.
    EXPECT_EQ(settings->value("KvNoticeSetView/filters").toStringList(), QStringList({"20"}));
}

TEST_F(NoticeSetView, FixMenusHoldAtMostTwentyEntries)
{
    struct Case
    {
        int fixups;
        bool button;
        int entries;
        bool ellipsis;
    };
    // Zero fix-ups give no button, and up to twenty give one entry each. With twenty-one the menu
    // keeps twenty entries and adds a disabled "..." entry.
    const Case cases[] = {{0, false, 0, false}, {1, true, 1, false}, {20, true, 20, false}, {21, true, 20, true}};
    for (const Case &c : cases) {
        m_view->setNotices({makeNotice(KvNoticeType::error(), "e", "here", fixups(c.fixups, m_log))});
        QPushButton *button = fixButton(0);
        ASSERT_EQ(button != nullptr, c.button) << c.fixups;
        if (!button)
            continue;
        EXPECT_EQ(button->objectName(), "FIX_BUTTON");
        ASSERT_NE(button->menu(), nullptr);
        const QList<QAction *> actions = button->menu()->actions();
        ASSERT_EQ(actions.size(), c.entries + (c.ellipsis ? 1 : 0)) << c.fixups;
        for (int j = 0; j < c.entries; ++j) {
            EXPECT_EQ(actions.at(j)->text(), QStringLiteral("fix%1").arg(j));
            // The entry's data is 0 for this list of one notice, and fixup_index is the position
            // of the entry's fix-up.
            EXPECT_EQ(actions.at(j)->data().toInt(), 0);
            EXPECT_EQ(actions.at(j)->property("fixup_index").toInt(), j);
            EXPECT_TRUE(actions.at(j)->isEnabled());
        }
        if (c.ellipsis) {
            EXPECT_EQ(actions.last()->text(), "...");
            EXPECT_FALSE(actions.last()->isEnabled());
            // The ellipsis takes index 20, one past the last entry shown.
            EXPECT_EQ(actions.last()->property("fixup_index").toInt(), 20);
        }
    }
    // The last entry applies the last fix-up shown, with a copy of the notice's location.
    m_view->setNotices({makeNotice(KvNoticeType::error(), "e", "here", fixups(20, m_log), "pin")});
    // Entry 19 is the twentieth and last entry shown.
    fixButton(0)->menu()->actions().at(19)->trigger();
    ASSERT_EQ(m_log->size(), 1u);
    EXPECT_EQ(m_log->at(0).fixup, "fix19");
    // The path is the notice's location: dev0, then "pin", padded to four slots.
    EXPECT_EQ(m_log->at(0).path, QStringList({"dev0", "pin", "", ""}));
}

TEST_F(NoticeSetView, CopiesTheSelectedRowWithoutTrailingBreak)
{
    m_view->setNotices({makeNotice(KvNoticeType::warning(), "w", "Pin 1"),
                        makeNotice(KvNoticeType::error(), "Label empty", "dev0 / Pin 2")});
    QApplication::clipboard()->setText("before");
    // The copy action is the tree's first action; value(0) gives null when there is none, and the
    // ASSERT catches that.
    QAction *copy = tree()->actions().value(0);
    ASSERT_NE(copy, nullptr);
    // With nothing selected the action is disabled, and triggering it leaves the clipboard as it
    // was.
    EXPECT_FALSE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    // Row 0 is the error because rows sort by type code. The copy is "Name: message [location]"
    // with no line break at the end.
    tree()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Error: Label empty [dev0 / Pin 2]");

    // A refill clears the selection and takes the focus out of the tree.
    m_view->show();
    m_view->activateWindow();
    // Focus can only be checked once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    tree()->setFocus();
    ASSERT_TRUE(tree()->hasFocus());
    m_view->setNotices({makeNotice(KvNoticeType::warning(), "w", "Pin 1")});
    EXPECT_TRUE(tree()->selectedItems().isEmpty());
    // With the selection gone, the copy action is disabled again.
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(tree()->hasFocus());
}

TEST_F(NoticeSetView, DoubleClickEmitsTheRowsNotice)
{
    const KvNotices notices = {makeNotice(KvNoticeType::warning(), "w", "Pin 1", {}, "p1"),
                               makeNotice(KvNoticeType::error(), "e", "Pin 2", {}, "p2")};
    m_view->setNotices(notices);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    // The signal carries the notice as a QVariant in its first argument.
    QSignalSpy spy(m_view.get(), &KvNoticeSetView::gotoNotice);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 2; ++row) {
            QTreeWidgetItem *item = tree()->topLevelItem(row);
            QRect rect = tree()->visualItemRect(item);
            // Moves the point into each column's section so that every column is hit.
            rect.setLeft(tree()->header()->sectionViewportPosition(column));
            rect.setWidth(tree()->header()->sectionSize(column));
            spy.clear();
            // A single click selects the row first; the double click at the same point must then
            // emit exactly one signal.
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, rect.center());
            ASSERT_EQ(spy.size(), 1) << row << ' ' << column;
            const QVariant carried = spy.at(0).at(0);
            ASSERT_EQ(carried.metaType(), QMetaType::fromType<KvNotice>());
            // Row 0 shows notice 1, the error, because rows sort by type code.
            EXPECT_EQ(*static_cast<const KvNotice *>(carried.constData()), notices.at(row == 0 ? 1 : 0))
                << row << ' ' << column;
        }
    }
}

TEST_F(NoticeSetView, SortsByEachColumnWithTiesInListOrder)
{
    const KvNotices notices = {
        makeNotice(KvNoticeType::info(), "item10", "b", fixups(1, m_log)),
        makeNotice(KvNoticeType::error(), "Item2", "a"),
        makeNotice(KvNoticeType::warning(), "item2", "B", fixups(2, m_log)),
        makeNotice(KvNoticeType::error(), "alpha", "c"),
        makeNotice(KvNoticeType::task(), "beta", "a"),
    };
    struct Case
    {
        int column;
        Qt::SortOrder order;
        QStringList messages;
    };
    // Descending order is the exact reverse of ascending, ties included. Ascending, column 0 sorts
    // by type code with ties in list order. Column 1 puts rows without fix-ups first. Column 2
    // ignores case and compares numbers by value, so "item2" comes before "item10". Column 3
    // ignores case, so "b" and "B" tie and keep list order.
    const Case cases[] = {
        {0, Qt::AscendingOrder, {"Item2", "alpha", "item2", "beta", "item10"}},
        {0, Qt::DescendingOrder, {"item10", "beta", "item2", "alpha", "Item2"}},
        {1, Qt::AscendingOrder, {"Item2", "alpha", "beta", "item10", "item2"}},
        {1, Qt::DescendingOrder, {"item2", "item10", "beta", "alpha", "Item2"}},
        {2, Qt::AscendingOrder, {"alpha", "beta", "Item2", "item2", "item10"}},
        {3, Qt::AscendingOrder, {"Item2", "beta", "item10", "item2", "alpha"}},
        {3, Qt::DescendingOrder, {"alpha", "item2", "item10", "beta", "Item2"}},
    };
    m_view->setNotices(notices);
    for (const Case &c : cases) {
        tree()->sortByColumn(c.column, c.order);
        EXPECT_EQ(visibleMessages(), c.messages) << c.column << ' ' << c.order;
    }
    // Fix buttons stay with their rows.
    tree()->sortByColumn(2, Qt::DescendingOrder);
    for (int row = 0; row < tree()->topLevelItemCount(); ++row) {
        // Column 1's user-role data is the row's index in the notices list, and it survives
        // sorting.
        const int index = tree()->topLevelItem(row)->data(1, Qt::UserRole).toInt();
        QPushButton *button = fixButton(row);
        // Each button belongs to its row's own notice: it is there only if that notice has
        // fix-ups, and it has one entry per fix-up.
        EXPECT_EQ(button != nullptr, !notices.at(index).fixups().isEmpty()) << row;
        if (button)
            EXPECT_EQ(button->menu()->actions().size(), notices.at(index).fixups().size());
    }
}

TEST_F(NoticeSetView, RestoresFiltersAndSorting)
{
    const KvNotices notices = {makeNotice(KvNoticeType::warning(), "b"), makeNotice(KvNoticeType::error(), "c"),
                               makeNotice(KvNoticeType::info(), "a"), makeNotice(KvNoticeType::error(), "d")};
    // Nothing stored: every filter on, by type ascending, list order within a type.
    m_view->restoreSettings();
    m_view->setNotices(notices);
    EXPECT_EQ(visibleMessages(), QStringList({"c", "d", "b", "a"}));
    EXPECT_EQ(tree()->sortColumn(), 0);

    // Triggering the action hides errors just as a click does.
    filterButtons().at(0)->defaultAction()->trigger();
    tree()->sortByColumn(2, Qt::DescendingOrder);
    m_view->saveSettings();
    QSettings *settings = KvAppSettings::settings();
    EXPECT_EQ(settings->value("KvNoticeSetView/sortColumn").toInt(), 2);
    // An order of 1 is Qt::DescendingOrder.
    EXPECT_EQ(settings->value("KvNoticeSetView/sortOrder").toInt(), 1);

    const std::unique_ptr<KvNoticeSetView> restored = makeView();
    // Notices are set before restoring, so restoring must filter and re-sort rows that are already
    // shown.
    restored->setNotices(notices);
    restored->restoreSettings();
    // With errors hidden and descriptions sorted descending, "b" comes before "a".
    EXPECT_EQ(visibleMessages(restored.get()), QStringList({"b", "a"}));
    EXPECT_FALSE(restored->findChildren<QToolButton *>("TEST_FILTER").at(0)->defaultAction()->isChecked());
    EXPECT_TRUE(restored->findChildren<QToolButton *>("TEST_FILTER").at(1)->defaultAction()->isChecked());
}

// The poll may refill the list while a fix menu is open: the entry then applies the fix
// of the notice it was shown for, never one of the new list.
TEST_F(NoticeSetView, RefillWhileAFixMenuIsOpen)
{
    m_view->setNotices({makeNotice(KvNoticeType::error(), "old", "Pin 1", fixups(2, m_log, "old"), "p1")});
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    // QPointer turns null when the widget is deleted, so the refill's deletions can be observed.
    QPointer<QPushButton> button = fixButton(0);
    ASSERT_NE(button, nullptr);
    QPointer<QMenu> menu = button->menu();

    bool ran = false;
    // showMenu blocks in the menu's own event loop, so the refill and the trigger are queued to
    // run while the menu is open.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(menu && menu->isVisible());
        // The entry is taken before the refill replaces the rows and their buttons.
        QAction *second = menu->actions().at(1);
        m_view->setNotices({makeNotice(KvNoticeType::warning(), "new", "Pin 9", fixups(3, m_log, "new"), "p9")});
        second->trigger();
        menu->close();
        ran = true;
    });
    button->showMenu();
    ASSERT_TRUE(ran);
    // Delivers the deferred deletions so the old button, which the refill removed, is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
    ASSERT_EQ(m_log->size(), 1u);
    // "old1" and path p1 show that the old notice's second fix-up ran at the old location.
    EXPECT_EQ(m_log->at(0).fixup, "old1");
    EXPECT_EQ(m_log->at(0).path, QStringList({"dev0", "p1", "", ""}));
    EXPECT_EQ(visibleMessages(), QStringList({"new"}));
}

TEST_F(NoticeSetView, FixButtonsFollowThePalette)
{
    m_view->setNotices({makeNotice(KvNoticeType::error(), "e", "here", fixups(1, m_log))});
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    QPushButton *button = fixButton(0);
    ASSERT_NE(button, nullptr);
    // The button icon's cache key before the palette change.
    const qint64 before = button->icon().cacheKey();
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    // The application's palette (a test runs no event loop, so it is not spread) and the
    // view's own, which tells the view of the change.
    QApplication::setPalette(dark);
    m_view->setPalette(dark);
    const QImage after = button->icon().pixmap(16, 16).toImage();
    const qint64 afterKey = button->icon().cacheKey();
    // The expected image is the dark fix icon from the resources.
    const QImage expected = QIcon(":/images/dark/fix").pixmap(16, 16).toImage();
    QApplication::setPalette(saved);
    // A new cache key shows that the button got a new icon, not the same one repainted.
    EXPECT_NE(before, afterKey);
    EXPECT_EQ(after.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(NoticeSetView, DescriptionsWrapToTheColumnWidth)
{
    // Sixty words with no line break, long enough to wrap in a narrow column.
    const QString text = QString("word ").repeated(60).trimmed();
    m_view->setNotices({makeNotice(KvNoticeType::error(), text, "here")});
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    // Lets the layout run before row heights are read.
    QCoreApplication::processEvents();
    QTreeWidgetItem *item = tree()->topLevelItem(0);
    const int wide = tree()->visualItemRect(item).height();
    // Narrowing the view narrows the description column, so the wrapped row must grow taller.
    m_view->resize(300, 400);
    QCoreApplication::processEvents();
    const int narrow = tree()->visualItemRect(item).height();
    EXPECT_GT(narrow, wide);
}

TEST(KvWordWrapDelegate, AnswersAsThePlainDelegateForEveryCellAndOption)
{
    QTreeWidget tree;
    tree.setColumnCount(3);
    auto *delegate = new KvNoticeSetView::KvWordWrapDelegate(&tree);
    tree.setItemDelegate(delegate);
    constexpr int wrapWidth = 90;
    // Only column 1 gets a wrap width; in the other columns the delegate must answer exactly as
    // the plain one does.
    delegate->setColumnWidth(1, wrapWidth);

    // Same texts under icons of other sizes, in the wrapped column and beside it.
    const QString text = QString("word ").repeated(30).trimmed();
    QPixmap small(8, 8);
    QPixmap large(24, 24);
    small.fill(Qt::red);
    large.fill(Qt::blue);
    auto *first = new QTreeWidgetItem(&tree);
    first->setIcon(0, QIcon(small));
    first->setText(1, text);
    first->setText(2, text);
    auto *second = new QTreeWidgetItem(&tree);
    second->setIcon(0, QIcon(large));
    second->setText(1, text);
    second->setIcon(2, QIcon(large));
    second->setText(2, text);

    QStyledItemDelegate plain;
    const auto expectSame = [&](const QStyleOptionViewItem &option, const char *name) {
        // first is visited again after second, so a size computed for one row must not carry over
        // to another.
        for (QTreeWidgetItem *item : {first, second, first}) {
            for (int column = 0; column < 3; ++column) {
                const QModelIndex index = tree.model()->index(tree.indexOfTopLevelItem(item), column);
                QStyleOptionViewItem expected(option);
                if (column == 1)
                    expected.rect = QRect(0, 0, wrapWidth, 2147483647);
                EXPECT_EQ(delegate->sizeHint(option, index), plain.sizeHint(expected, index))
                    << name << ", row " << tree.indexOfTopLevelItem(item) << ", column " << column;
            }
        }
    };

    QStyleOptionViewItem option;
    option.widget = &tree;
    option.font = tree.font();
    option.decorationSize = QSize(16, 16);
    option.features = QStyleOptionViewItem::WrapText;
    QFont larger = option.font;
    larger.setPointSize(larger.pointSize() + 8);
    const struct
    {
        const char *name;
        QRect rect;
        QFont font;
        QSize decorationSize;
    } cases[] = {
        {"no rectangle", QRect(), option.font, QSize(16, 16)},
        {"no width", QRect(0, 0, -1, 20), option.font, QSize(16, 16)},
        {"narrow rectangle", QRect(0, 0, 120, 400), option.font, QSize(16, 16)},
        {"wide rectangle", QRect(0, 0, 900, 400), option.font, QSize(16, 16)},
        {"larger font", QRect(), larger, QSize(16, 16)},
        {"larger icons", QRect(), option.font, QSize(32, 32)},
        {"back to the first", QRect(), option.font, QSize(16, 16)},
    };
    // The option is changed in place, so each case also checks that no earlier rectangle, font or
    // icon size lingers; the last case repeats the first.
    for (const auto &c : cases) {
        option.rect = c.rect;
        option.font = c.font;
        option.decorationSize = c.decorationSize;
        expectSame(option, c.name);
    }
}
