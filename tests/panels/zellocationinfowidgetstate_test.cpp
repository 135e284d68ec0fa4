// Lock and notice icons, tool tips, the saved view state and the Visualizations page.

#include "panels/zellocationinfowidget.h"

#include "tests/panels/kvpanelfixture.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/paramview/zelparamimageview.h"
#include "toolkit/paramview/zelframedoutsetparamwidget.h"
#include "toolkit/paramview/zelverticalcontainerwidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvtest::category;
using kvtest::record;

namespace {

class LockAndNoticeState : public kvtest::PanelTest
{
protected:
    Panel &buildPins()
    {
        const auto pins = category(QStringLiteral("Pins"));
        std::vector<KvLocationInfo> records;
        for (const char *id : {"a", "b", "c", "d"})
            records.push_back(record(QString::fromLatin1(id), QStringLiteral("Pin %1").arg(QString::fromLatin1(id)),
                                     QStringLiteral("Ports/Port 0")));
        records.push_back(record(QStringLiteral("e"), QStringLiteral("Pin e"), QStringLiteral("Ports/Port 1")));
        return build({{pins, records}}, {pins});
    }

    void setNotices(const QString &id, const KvNotices &notices)
    {
        model->setNotices({{id, notices}});
        panel->updateLockAndNoticeIcons(model.get());
    }

    static KvNotice notice(const KvNoticeType &type, const QString &message)
    {
        return KvNotice(type, std::make_shared<KvGenericLocation>(QStringLiteral("here"), QStringList()), message, {});
    }

    QImage iconImage(const QString &id) const
    {
        const QIcon icon = row(id)->icon(0);
        return icon.pixmap(panel->tree()->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    static QImage square(const QIcon &icon, int side)
    {
        return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

// A lock reason applies only when its kind matches the pin's state. Pin a is enabled with an
// ENABLED reason and is locked. Pin b is enabled with only a DISABLED reason and is not locked.
// Pin c is disabled with a DISABLED reason and is locked. Pin d has a CONTENTS reason, which
// leaves it unlocked but makes the panel read-only once the user goes to it. Pin e has no reasons
// at all.
TEST_F(LockAndNoticeState, LocksFollowTheEnabledStateAndContentsLocksMakeReadOnly)
{
    const QString enabledText = QStringLiteral("Shared with the debugger");
    const QString disabledText = QStringLiteral("Reserved by the boot loader");
    manager->enabled = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")};
    manager->lockReasons[QStringLiteral("a")] = {{ENABLED, {enabledText}}};
    manager->lockReasons[QStringLiteral("b")] = {{DISABLED, {disabledText}}};
    manager->lockReasons[QStringLiteral("c")] = {{DISABLED, {disabledText}}};
    manager->lockReasons[QStringLiteral("d")] = {{CONTENTS, {QStringLiteral("Fixed")}}};
    buildPins();
    struct Case
    {
        const char *id;
        bool locked;
        QString noticeName;
        bool readOnly;
    } cases[] = {
        {"a", true, QStringLiteral("Locked Enabled"), false},
        {"b", false, QString(), false},
        {"c", true, QStringLiteral("Locked Disabled"), false},
        {"d", false, QString(), true},
        {"e", false, QString(), false},
    };
    for (const Case &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(panel->isLocationLocked(id), c.locked) << c.id;
        // A locked row loses its check box entirely: CheckStateRole holds no value, rather than
        // holding Unchecked.
        EXPECT_EQ(row(id)->data(0, Qt::CheckStateRole).isValid(), !c.locked) << c.id;
        const QString tip = row(id)->toolTip(0);
        // For unlocked rows the text searched for is the bare word "Locked", and it must be absent
        // from the tip.
        EXPECT_EQ(tip.contains(c.noticeName.isEmpty() ? QStringLiteral("Locked") : c.noticeName), c.locked) << c.id;
        panel->gotoLocation(id, QString());
        EXPECT_EQ(panel->isReadOnly(), c.readOnly) << c.id;
    }
    // The locked-enabled notice type's code sits exactly one below the error type's code.
    EXPECT_EQ(lockedEnabledNoticeType().code(), KvNoticeType::error().code() - 1);

    // Disabling the enabled location with only DISABLED reasons locks it.
    manager->enabled.remove(QStringLiteral("b"));
    // With b now disabled, its DISABLED reason matches its state, and the refresh locks it.
    panel->showVisualizations({});
    EXPECT_TRUE(panel->isLocationLocked(QStringLiteral("b")));
    EXPECT_TRUE(row(QStringLiteral("b"))->toolTip(0).contains(QStringLiteral("Locked Disabled")));
    EXPECT_FALSE(row(QStringLiteral("b"))->data(0, Qt::CheckStateRole).isValid());
}

TEST_F(LockAndNoticeState, ARefreshAsksAgainOnlyForTheLocationsTheManagerReportsChanged)
{
    manager->enabled = {QStringLiteral("a")};
    // emplace leaves an empty set of reported changes, which means the manager reports that
    // nothing changed.
    manager->reportedChanges.emplace();
    buildPins();

    // Nothing reported: one question and no row changes, whatever the tables say meanwhile.
    manager->enabled.insert(QStringLiteral("b"));
    const long before = manager->calls;
    panel->showVisualizations({});
    // A refresh with nothing reported asks the manager exactly once and leaves every row as built.
    // That is why b stays unchecked even though the enabled set now contains it.
    EXPECT_EQ(manager->calls - before, 1);
    EXPECT_EQ(row(QStringLiteral("b"))->checkState(0), Qt::Unchecked);

    // Reported, the row shows its state again, its lock reasons asked anew.
    manager->lockReasons[QStringLiteral("b")] = {{ENABLED, {QStringLiteral("held")}}};
    // Reporting b alone makes the refresh rebuild only b's row. The row picks up its new lock and
    // a widget in column 2, while a keeps its checked state.
    manager->reportedChanges = {{QStringLiteral("b")}};
    panel->showVisualizations({});
    EXPECT_FALSE(row(QStringLiteral("b"))->data(0, Qt::CheckStateRole).isValid());
    EXPECT_TRUE(row(QStringLiteral("b"))->toolTip(0).contains(QStringLiteral("Locked Enabled")));
    EXPECT_NE(panel->tree()->itemWidget(row(QStringLiteral("b")), 2), nullptr);
    EXPECT_EQ(row(QStringLiteral("a"))->checkState(0), Qt::Checked);
}

TEST_F(LockAndNoticeState, CombinedIconShowsTheLockLeftAndTheNextNoticeRight)
{
    manager->enabled = {QStringLiteral("a")};
    manager->lockReasons[QStringLiteral("a")] = {{ENABLED, {QStringLiteral("held")}}};
    manager->lockReasons[QStringLiteral("b")] = {{DISABLED, {QStringLiteral("held")}}};
    buildPins();
    // The width of 34 fits two 16-pixel symbols with a 2-pixel gap: the lock fills x 0 to 15, the
    // notice fills x 18 to 33, and columns 16 and 17 stay empty.
    EXPECT_EQ(panel->tree()->iconSize(), QSize(34, 16));
    model->setNotices({{QStringLiteral("a"), {notice(KvNoticeType::error(), QStringLiteral("e"))}},
                       {QStringLiteral("c"),
                        {notice(KvNoticeType::warning(), QStringLiteral("w")),
                         notice(KvNoticeType::error(), QStringLiteral("e"))}}});
    panel->updateLockAndNoticeIcons(model.get());

    const QImage combined = iconImage(QStringLiteral("a"));
    ASSERT_EQ(combined.size(), QSize(34, 16));
    EXPECT_EQ(combined.copy(0, 0, 16, 16), square(lockedEnabledNoticeType().icon(), 16));
    EXPECT_EQ(combined.copy(18, 0, 16, 16), square(KvNoticeType::error().icon(), 16));
    // Nothing between the two symbols.
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(qAlpha(combined.pixel(16, y)), 0);

    // Lock only; error over warning without a lock: a single icon.
    EXPECT_EQ(square(row(QStringLiteral("b"))->icon(0), 16), square(lockedDisabledNoticeType().icon(), 16));
    EXPECT_EQ(square(row(QStringLiteral("c"))->icon(0), 16), square(KvNoticeType::error().icon(), 16));
    EXPECT_NE(square(lockedDisabledNoticeType().icon(), 16), square(KvNoticeType::error().icon(), 16));
    EXPECT_TRUE(row(QStringLiteral("d"))->icon(0).isNull());
    EXPECT_TRUE(row(QStringLiteral("d"))->toolTip(0).isEmpty());
}

// Lock texts and notice messages are HTML-escaped. Only 5 of the 7 warnings are listed, followed
// by a count line. A text given under two reason kinds, here "boot", is named once, and the texts
// keep their first-seen order: debug, then boot, then clock.
TEST_F(LockAndNoticeState, ToolTipsAreEscapedLimitedAndNameEachLockTextOnce)
{
    manager->lockReasons[QStringLiteral("a")] = {
        {DISABLED, {QStringLiteral("<b>pin</b> & debug"), QStringLiteral("boot")}},
        {CONTENTS, {QStringLiteral("boot"), QStringLiteral("clock")}}};
    buildPins();
    KvNotices many;
    for (int i = 0; i < 7; ++i)
        many.append(notice(KvNoticeType::warning(), QStringLiteral("warn %1").arg(i)));
    many.append(notice(KvNoticeType::error(), QStringLiteral("<img src=x>")));
    setNotices(QStringLiteral("a"), many);

    const QString tip = row(QStringLiteral("a"))->toolTip(0);
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_EQ(tip.count(QStringLiteral("warn ")), 5);
    EXPECT_TRUE(tip.contains(QStringLiteral("(5 of 7 warnings displayed)")));
    EXPECT_FALSE(tip.contains(QStringLiteral("<img src=x>")));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=x&gt;")));
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>pin</b>")));
    EXPECT_EQ(tip.count(QStringLiteral("&lt;b&gt;pin&lt;/b&gt; &amp; debug")), 1);
    EXPECT_EQ(tip.count(QStringLiteral("boot")), 1);
    EXPECT_EQ(tip.count(QStringLiteral("clock")), 1);
    EXPECT_LT(tip.indexOf(QStringLiteral("debug")), tip.indexOf(QStringLiteral("boot")));
    EXPECT_LT(tip.indexOf(QStringLiteral("boot")), tip.indexOf(QStringLiteral("clock")));
}

// Saving inside the Pins group stores the names of the expanded top-level rows and the splitter
// bytes under KvLocationInfoWidget. Restoring into a second panel, which first expanded every row,
// must collapse Port 0 and give back the 400/200 split.
TEST_F(LockAndNoticeState, SaveAndRestoreExpandedRowsAndSplitter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("panel.ini")), QSettings::IniFormat);
    buildPins();
    panel->resize(600, 300);
    panel->tree()->collapseAll();
    panel->tree()->topLevelItem(1)->setExpanded(true);
    panel->splitter()->setSizes({400, 200});
    settings.beginGroup(QStringLiteral("Pins"));
    panel->saveState(&settings);
    settings.endGroup();
    EXPECT_EQ(settings.value(QStringLiteral("Pins/KvLocationInfoWidget/expanded")).toStringList(),
              QStringList{QStringLiteral("Port 1")});
    EXPECT_FALSE(settings.value(QStringLiteral("Pins/KvLocationInfoWidget/splitter")).toByteArray().isEmpty());

    kvtest::PanelTest::Panel second({category(QStringLiteral("Pins"))}, manager.get(), QStringLiteral("dev0"), false);
    second.setModel(model.get());
    second.tree()->expandAll();
    settings.beginGroup(QStringLiteral("Pins"));
    second.restoreState(&settings);
    settings.endGroup();
    EXPECT_FALSE(second.tree()->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(second.tree()->topLevelItem(1)->isExpanded());
    EXPECT_EQ(second.splitter()->saveState(), panel->splitter()->saveState());

    // Absent keys: every row collapsed, the splitter left alone.
    settings.beginGroup(QStringLiteral("Elsewhere"));
    second.restoreState(&settings);
    settings.endGroup();
    EXPECT_FALSE(second.tree()->topLevelItem(1)->isExpanded());
}

class VisualizationsPage : public LockAndNoticeState
{
protected:
    // The label is the upper-cased id. outset chooses between an outset picture and an
    // inline-indented one, and visible sets the parameter's visibility. Every image gets the
    // property k=v, which appears in its visualization key.
    static ZelParamView image(const QString &id, const QString &value, bool outset = true, bool visible = true)
    {
        return ZelParamView(id, id.toUpper(), {}, {}, value, visible, true, ZelParamViewType::IMAGE, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            ZelParamImageView(outset ? ZelParamImageView::Outset : ZelParamImageView::InlineIndented,
                                              QString(), false, {{"k", "v"}}),
                            {});
    }

    // This index is where the Visualizations page sits among the info tabs, and it is -1 if the
    // page is not a tab.
    int visualizationsTab() const { return panel->infoTabs()->indexOf(panel->visualizationsPage()); }
};

TEST_F(VisualizationsPage, KeepsWidgetsForEqualKeysAndReplacesChangedOnes)
{
    buildPins();
    panel->showVisualizations({image(QStringLiteral("one"), QStringLiteral("1.png")),
                               image(QStringLiteral("two"), QStringLiteral("2.png")),
                               image(QStringLiteral("inline"), QStringLiteral("3.png"), false),
                               image(QStringLiteral("hidden"), QStringLiteral("4.png"), true, false)});
    ASSERT_NE(panel->visualizationsPage(), nullptr);
    EXPECT_EQ(panel->infoTabs()->tabText(visualizationsTab()), QStringLiteral("Visualizations"));
    EXPECT_FALSE(panel->infoTabs()->isHidden());
    const auto first = panel->visualizationMembers();
    ASSERT_EQ(first.size(), 2u);

    panel->showVisualizations({image(QStringLiteral("one"), QStringLiteral("1.png")),
                               image(QStringLiteral("two"), QStringLiteral("2.png"))});
    EXPECT_EQ(panel->visualizationMembers(), first);

    panel->showVisualizations({image(QStringLiteral("one"), QStringLiteral("1.png")),
                               image(QStringLiteral("two"), QStringLiteral("2b.png"))});
    const auto changed = panel->visualizationMembers();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0], first[0]);
    EXPECT_NE(changed[1], first[1]);
    QCoreApplication::processEvents(); // the reveal of the changed widget runs later

    EXPECT_EQ(ZelLocationInfoWidget::visualizationKey(image(QStringLiteral("one"), QStringLiteral("1.png"))),
              QStringLiteral("one;1.png;k:v;"));
}

TEST_F(VisualizationsPage, AChangedPictureIsUnfoldedAndScrolledTo)
{
    buildPins();
    std::vector<ZelParamView> images;
    // Twelve pictures in a 400 by 300 panel make the page tall enough to need a vertical scroll
    // bar.
    for (int i = 0; i < 12; ++i)
        images.push_back(image(QStringLiteral("p%1").arg(i), QStringLiteral("1.png")));
    panel->showVisualizations(images);
    ZelVerticalContainerWidget *page = panel->visualizationsPage();
    ASSERT_NE(page, nullptr);
    panel->setCurrentInfoTab(visualizationsTab());
    panel->resize(400, 300);
    panel->show();
    QCoreApplication::processEvents();
    QScrollArea *area = page->scrollArea();
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page must scroll";

    // The last picture folded, the page at its top; then the picture changes.
    auto *before = dynamic_cast<ZelFramedOutsetParamWidget *>(panel->visualizationMembers().back());
    ASSERT_NE(before, nullptr);
    before->onFoldRequested();
    ASSERT_TRUE(before->isFolded());
    bar->setValue(0);
    images.back() = image(QStringLiteral("p11"), QStringLiteral("2.png"));
    panel->showVisualizations(images);
    auto *changed = dynamic_cast<ZelFramedOutsetParamWidget *>(panel->visualizationMembers().back());
    ASSERT_NE(changed, nullptr);
    EXPECT_TRUE(changed->isFolded()) << "the replacement takes the old one's state";
    EXPECT_EQ(bar->value(), 0);

    QCoreApplication::processEvents(); // the reveal runs after the rebuild
    EXPECT_FALSE(changed->isFolded());
    EXPECT_GT(bar->value(), 0);
    const QRect shown(changed->mapTo(area->viewport(), QPoint(0, 0)), changed->size());
    EXPECT_TRUE(area->viewport()->rect().intersects(shown))
        << "member at " << shown.y() << ", viewport height " << area->viewport()->height();
    // The members that did not change keep their state.
    EXPECT_FALSE(dynamic_cast<ZelFramedOutsetParamWidget *>(panel->visualizationMembers().front())->isFolded());
}

TEST_F(VisualizationsPage, NoOutsetImageHidesTheTabAndGotoShowsAParameter)
{
    buildPins();
    panel->showVisualizations({image(QStringLiteral("one"), QStringLiteral("1.png"))});
    // Dropping to a single inline image keeps the page object but leaves it with no members, so
    // the tab and the whole tab widget are hidden.
    panel->showVisualizations({image(QStringLiteral("inline"), QStringLiteral("1.png"), false)});
    ASSERT_NE(panel->visualizationsPage(), nullptr);
    EXPECT_FALSE(panel->infoTabs()->isTabVisible(visualizationsTab()));
    EXPECT_TRUE(panel->infoTabs()->isHidden());
    EXPECT_TRUE(panel->visualizationMembers().empty());

    auto *placeholder = new QWidget;
    // Adding a second tab lets the test start from a tab other than Visualizations before going to
    // a parameter.
    const int other = panel->addInfoTab(placeholder, QStringLiteral("Other"));
    panel->showVisualizations({image(QStringLiteral("one"), QStringLiteral("1.png")),
                               image(QStringLiteral("two"), QStringLiteral("2.png"))});
    EXPECT_TRUE(panel->infoTabs()->isTabVisible(visualizationsTab()));
    panel->setCurrentInfoTab(other);
    // Going to location e with the parameter id two selects e and switches the info tabs to the
    // Visualizations page.
    EXPECT_TRUE(panel->gotoLocation(QStringLiteral("e"), QStringLiteral("two")));
    EXPECT_EQ(panel->currentLocationId(), QStringLiteral("e"));
    EXPECT_EQ(panel->infoTabs()->currentWidget(), panel->visualizationsPage());
}

} // namespace
