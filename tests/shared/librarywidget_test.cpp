/*
 * Drives LibraryWidget through its public calls and through child widgets found by object name,
 * loaded from the fixture manifest. It covers how libraries are grouped into category rows, how
 * the text filter and show-only-checked mode hide rows, how checked rows with their Shared box and
 * version combo become asset requests, and how existing requests fix rows in place. LibraryForm
 * wraps the setup and lookups each test repeats. The last tests cover findUniqueComboItem and
 * ZelComboBox on their own.
 */
#include "shared/widgets/librarywidget.h"

#include "query/api/assetrequest.h"
#include "query/core/manifestdb/libitem.h"
#include "query/core/projects/projectassetservices.h"
#include "query/core/projects/zelassetrequest.h"
#include "shared/widgets/filterbox.h"
#include "shared/widgets/zelcombobox.h"
#include "tests/shared/manifestfixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace tessaly::zel::shared_toolkit;
using namespace tessaly::zel::zelqueryapi;

namespace {

// The one fixture document every form loads. The row names, group ids, URLs and commits expected
// below all come from it.
const QStringList kDocuments{QStringLiteral("middleware-manifest.xml")};

/// A library widget filled from the fixture manifest, the event loop run once.
struct LibraryForm
{
    // By default each form loads a fresh database, so a test can change its own copy before
    // building the form, as the unavailable-library test does.
    explicit LibraryForm(bool showShared = true, const ManifestDb::ItemFilter &filter = {},
                         std::shared_ptr<ManifestDbMaker> database = sharedtest::fixtureManifestDb(kDocuments))
        : db(std::move(database))
    {
        installProjectServices();
        widget.setLibraries(db, showShared, filter);
        QCoreApplication::processEvents();
    }

    QTreeWidget *tree() const { return widget.findChild<QTreeWidget *>(QStringLiteral("treeWidget")); }
    // Searches every level for an exact match in column 0 and returns the first hit. It returns
    // null when no row has the name, as for the hidden group.
    QTreeWidgetItem *row(const QString &name) const
    {
        const auto found = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The Shared box and the version combo are item widgets in their own columns. These lookups
    // return null when no widget was set there, as when the Shared column is off.
    QCheckBox *sharedBox(const QString &name) const
    {
        return qobject_cast<QCheckBox *>(tree()->itemWidget(row(name), LibraryWidget::SharedColumn));
    }
    QComboBox *versions(const QString &name) const
    {
        return qobject_cast<QComboBox *>(tree()->itemWidget(row(name), LibraryWidget::VersionColumn));
    }
    void filter(const QString &text)
    {
        widget.findChild<KeySwitchableFilterBox *>(QStringLiteral("lineEditFilter"))->setFilterText(text);
    }
    /// The names of the rows shown, by category ("Category: a, b").
    QStringList shown() const
    {
        QStringList out;
        for (int c = 0; c < tree()->topLevelItemCount(); ++c) {
            const QTreeWidgetItem *category = tree()->topLevelItem(c);
            // Hidden categories are left out entirely. A visible category with every child hidden
            // would still appear, as "Category: " followed by nothing.
            if (category->isHidden())
                continue;
            QStringList names;
            for (int r = 0; r < category->childCount(); ++r) {
                if (!category->child(r)->isHidden())
                    names << category->child(r)->text(0);
            }
            out << category->text(0) + ": " + names.join(", ");
        }
        return out;
    }

    std::shared_ptr<ManifestDbMaker> db;
    LibraryWidget widget{nullptr, nullptr};
};

// A null box gives an empty list, so a missing combo makes the comparison fail instead of
// crashing.
QStringList texts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; box && i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

/// "asset commit kind" of each request.
QStringList describe(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    // Location kind is printed as its number. The selection tests below pair kind 1 with a checked
    // Shared box and kind 0 with an unchecked one.
    QStringList out;
    for (const auto &request : requests)
        out << QStringLiteral("%1 %2 %3").arg(request->assetName(), request->commit(), QString::number(request->locationKind()));
    return out;
}

} // namespace

TEST(LibraryWidget, ListsTheLibrariesByCategory)
{
    LibraryForm form;
    QTreeWidget *tree = form.tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(form.shown(), QStringList({"<Unspecified group>: Tiny RTOS", "Peripheral: SPI driver, UART driver",
                                         "Security: Secure boot"}));
    EXPECT_EQ(form.row("Internal helpers"), nullptr); // hidden group

    QTreeWidgetItem *uart = form.row("UART driver");
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(uart->data(0, LibraryWidget::GroupIdRole).toString(), "lib-uart");
    EXPECT_EQ(uart->data(0, LibraryWidget::GroupUrlRole).toString(), "https://git.example/lib-uart.git");
    EXPECT_EQ(uart->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(uart->flags() & Qt::ItemIsUserCheckable);
    // Category rows carry only ItemIsEnabled, so they can be neither selected nor checked.
    EXPECT_EQ(uart->parent()->flags(), Qt::ItemIsEnabled);

    QComboBox *versions = form.versions("UART driver");
    ASSERT_NE(versions, nullptr);
    EXPECT_NE(qobject_cast<ZelComboBox *>(versions), nullptr);
    EXPECT_EQ(versions->objectName(), "combobox_UART driver");
    // Versions are listed newest first. Each entry's data holds its LibItem, and that item's
    // commit is what a request carries, so entry 1 here is the older release.
    EXPECT_EQ(texts(versions), QStringList({"2.0.0", "1.0.0"}));
    EXPECT_EQ(versions->itemData(1).value<std::shared_ptr<const LibItem>>()->commit(), "release-v1.0.0");
    EXPECT_NE(form.sharedBox("UART driver"), nullptr);
    EXPECT_FALSE(tree->isColumnHidden(LibraryWidget::SharedColumn));
}

TEST(LibraryWidget, WithoutTheSharedColumnEverySelectionIsShared)
{
    // With showShared false the Shared column is hidden and has no boxes. Every checked row then
    // yields kind 1, the kind a checked Shared box gives.
    LibraryForm form(false);
    EXPECT_TRUE(form.tree()->isColumnHidden(LibraryWidget::SharedColumn));
    EXPECT_EQ(form.sharedBox("UART driver"), nullptr);
    form.row("UART driver")->setCheckState(0, Qt::Checked);
    form.row("Tiny RTOS")->setCheckState(0, Qt::Checked);
    // Requests follow tree order, with the unspecified group first, not the order of checking.
    // Each uses combo entry 0, the newest version.
    EXPECT_EQ(describe(form.widget.selectedLibraries()),
              QStringList({"lib-rtos release-v3.0.0 1", "lib-uart release-v2.0.0 1"}));
}

TEST(LibraryWidget, TheItemFilterDropsVersionsAndEmptyGroups)
{
    // The filter receives each manifest item and keeps those it returns true for. Tiny RTOS keeps
    // only its older version. Secure boot keeps none, so its row and then its Security category
    // disappear.
    LibraryForm form(true, [](const std::shared_ptr<const ManifestItem> &item) {
        return item->commit() != QLatin1String("release-v1.0.0") && item->commit() != QLatin1String("release-v3.0.0");
    });
    EXPECT_EQ(form.shown(), QStringList({"<Unspecified group>: Tiny RTOS", "Peripheral: SPI driver, UART driver"}));
    EXPECT_EQ(texts(form.versions("UART driver")), QStringList({"2.0.0"}));
    EXPECT_EQ(texts(form.versions("Tiny RTOS")), QStringList({"2.5.0"}));
}

TEST(LibraryWidget, TheFilterSearchesNamesAndDescriptions)
{
    struct Case
    {
        const char *filter;
        QStringList shown;
    };
    // The filter acts as a case-insensitive regular expression over names and descriptions.
    // "DRIVER$" anchors at the end. "signed|serial" matches only through descriptions, since no
    // name contains either word. The invalid pattern "(" hides every row.
    const Case cases[] = {
        {"", {"<Unspecified group>: Tiny RTOS", "Peripheral: SPI driver, UART driver", "Security: Secure boot"}},
        {"uart", {"Peripheral: UART driver"}},
        {"DRIVER$", {"Peripheral: SPI driver, UART driver"}},
        {"mutexes", {"<Unspecified group>: Tiny RTOS"}}, // description only
        {"signed|serial", {"Peripheral: SPI driver, UART driver", "Security: Secure boot"}},
        {"(", {}},                                        // not an expression: nothing matches
        {"nothing-like-this", {}},
    };
    // One form serves all cases, so each case also checks that a new filter replaces the previous
    // one rather than narrowing it.
    LibraryForm form;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        form.filter(QString::fromUtf8(c.filter));
        EXPECT_EQ(form.shown(), c.shown);
    }
}

TEST(LibraryWidget, AHiddenCurrentRowIsNoLongerCurrent)
{
    LibraryForm form;
    form.tree()->setCurrentItem(form.row("SPI driver"));
    form.filter("uart");
    EXPECT_EQ(form.tree()->currentItem(), nullptr);
}

TEST(LibraryWidget, ShowOnlyCheckedHidesTheExcludedLibraries)
{
    LibraryForm form;
    // Height adjustment is turned on so the tree's minimum height can be checked. It is the header
    // plus 10 with no visible rows, larger with some, and 0 once show-only-checked is off.
    form.widget.setAdjustTreeHeight(true);
    form.widget.setShowOnlyChecked(true);
    EXPECT_TRUE(form.shown().isEmpty());
    EXPECT_EQ(form.tree()->minimumHeight(), form.tree()->header()->height() + 10);

    form.widget.setShowOnlyChecked(false);
    // The row is checked while the mode is off, because in the mode unchecked rows are hidden.
    // Turning the mode on again must re-evaluate which rows show.
    form.row("SPI driver")->setCheckState(0, Qt::Checked);
    form.widget.setShowOnlyChecked(true);
    EXPECT_EQ(form.shown(), QStringList({"Peripheral: SPI driver"}));
    EXPECT_GT(form.tree()->minimumHeight(), form.tree()->header()->height() + 10);

    form.widget.setShowOnlyChecked(false);
    EXPECT_EQ(form.tree()->minimumHeight(), 0);
    EXPECT_EQ(form.shown().size(), 3);
}

TEST(LibraryWidget, TheSelectionBecomesAssetRequests)
{
    struct Choice
    {
        const char *name;
        bool shared;
        int version;
    };
    struct Case
    {
        const char *label;
        QList<Choice> choices;
        QStringList requests;
    };
    // Each Choice checks a row, then sets its Shared box and picks a version index, where 0 is the
    // newest. The last case shows that requests come out in tree order, not choice order.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one shared", {{"UART driver", true, 0}}, {"lib-uart release-v2.0.0 1"}},
        {"older version, not shared", {{"UART driver", false, 1}}, {"lib-uart release-v1.0.0 0"}},
        {"several in tree order",
         {{"Secure boot", true, 0}, {"Tiny RTOS", false, 1}, {"SPI driver", true, 0}},
         {"lib-rtos release-v2.5.0 0", "lib-spi release-v1.1.0 1", "lib-secure release-v1.0.0 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh form per case, so checks from one case never carry into the next.
        LibraryForm form;
        QSignalSpy changed(&form.widget, &LibraryWidget::libraryChanged);
        for (const Choice &choice : c.choices) {
            const QString name = QString::fromUtf8(choice.name);
            form.row(name)->setCheckState(0, Qt::Checked);
            form.sharedBox(name)->setChecked(choice.shared);
            form.versions(name)->setCurrentIndex(choice.version);
        }
        EXPECT_EQ(describe(form.widget.selectedLibraries()), c.requests);
        // Any choice makes libraryChanged fire at least once. With no choices nothing is touched
        // and the spy stays empty.
        EXPECT_EQ(changed.isEmpty(), c.choices.isEmpty());
    }
}

TEST(LibraryWidget, ExistingLibrariesAreCheckedAndFixed)
{
    LibraryForm form;
    // Entry 0 of each combo holds the newest LibItem. Requests are built from it and derived to
    // other commits, one older and one absent from the combo.
    const auto uartItem = form.versions("UART driver")->itemData(0).value<std::shared_ptr<const LibItem>>();
    const auto spiItem = form.versions("SPI driver")->itemData(0).value<std::shared_ptr<const LibItem>>();
    const auto rtosItem = form.versions("Tiny RTOS")->itemData(0).value<std::shared_ptr<const LibItem>>();
    // UART's request uses kind 1, which checks its fixed Shared box below. SPI uses kind 0, and
    // Tiny RTOS kind 3, which leaves its box as the reset set it.
    const auto uart = makeAssetRequest(std::const_pointer_cast<LibItem>(uartItem), 1, 0)->derive("", "release-v1.0.0");
    const auto spi = makeAssetRequest(std::const_pointer_cast<LibItem>(spiItem), 0, 0)->derive("", "release-v9.9.9");
    const auto rtos = makeAssetRequest(std::const_pointer_cast<LibItem>(rtosItem), 3, 0);
    // A request for a group that is not in the manifest. Marking leaves it out of the returned
    // list.
    const auto unknown = std::make_shared<ZelAssetRequest>(QUrl("https://git.example/lib-none.git"), "release-v1.0.0",
                                                           "lib-none", 1, "lib-none", true);
    // A row checked before is reset.
    form.row("Secure boot")->setCheckState(0, Qt::Checked);
    form.sharedBox("Secure boot")->setChecked(true);
    form.sharedBox("Tiny RTOS")->setChecked(true);
    QSignalSpy changed(&form.widget, &LibraryWidget::libraryChanged);

    // The result keeps the input order, minus requests that match no row, and marking emits no
    // libraryChanged.
    const auto existing = form.widget.markExistingLibraries({uart, unknown, spi, rtos});
    EXPECT_EQ(existing, (QList<std::shared_ptr<AssetRequest>>{uart, spi, rtos}));
    EXPECT_TRUE(changed.isEmpty());

    EXPECT_EQ(form.row("UART driver")->checkState(0), Qt::Checked);
    EXPECT_TRUE(form.row("UART driver")->isDisabled());
    EXPECT_TRUE(form.sharedBox("UART driver")->isChecked());
    EXPECT_FALSE(form.sharedBox("UART driver")->isEnabled());
    EXPECT_EQ(form.versions("UART driver")->currentText(), "1.0.0");
    EXPECT_FALSE(form.versions("UART driver")->isEnabled());

    // No version matches the commit: entry 0 stays, the row is still fixed.
    EXPECT_EQ(form.row("SPI driver")->checkState(0), Qt::Checked);
    EXPECT_FALSE(form.sharedBox("SPI driver")->isChecked());
    EXPECT_EQ(form.versions("SPI driver")->currentIndex(), 0);

    // Another location kind leaves the Shared box as the reset left it.
    EXPECT_FALSE(form.sharedBox("Tiny RTOS")->isChecked());
    EXPECT_FALSE(form.sharedBox("Tiny RTOS")->isEnabled());

    EXPECT_EQ(form.row("Secure boot")->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(form.sharedBox("Secure boot")->isChecked());
    EXPECT_FALSE(form.row("Secure boot")->isDisabled());

    // A second call resets the rows of the first.
    EXPECT_TRUE(form.widget.markExistingLibraries({}).isEmpty());
    EXPECT_EQ(form.row("UART driver")->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(form.row("UART driver")->isDisabled());
    EXPECT_TRUE(form.versions("UART driver")->isEnabled());
    // The reset also sets the combo back to entry 0 and enables it again.
    EXPECT_EQ(form.versions("UART driver")->currentIndex(), 0);
}

TEST(LibraryWidget, DescriptionsAreShownAsText)
{
    LibraryForm form;
    auto *browser = form.widget.findChild<QTextBrowser *>(QStringLiteral("textBrowserDescription"));
    ASSERT_NE(browser, nullptr);
    form.tree()->setCurrentItem(form.row("UART driver"));
    // The description is shown as plain text, after the name and a blank line. Its markup
    // therefore appears literally, no link target reaches the HTML, and the browser opens no
    // links.
    EXPECT_EQ(browser->toPlainText(),
              "UART driver\n\nSerial <b>port</b> driver <a href=\"file:///etc/passwd\">docs</a>");
    EXPECT_FALSE(browser->toHtml().contains("href=\"file:"));
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());

    // Selecting a category row clears the description.
    form.tree()->setCurrentItem(form.row("UART driver")->parent());
    EXPECT_TRUE(browser->toPlainText().isEmpty());
}

TEST(LibraryWidget, AnUnavailableLibraryCannotBeChecked)
{
    auto db = sharedtest::fixtureManifestDb(kDocuments);
    // setAvailability(1) is applied to this test's own copy before the form is built, so the
    // Secure boot row is created unavailable.
    db->groupById("lib-secure")->setAvailability(1);
    LibraryForm form(true, {}, db);
    QTreeWidgetItem *row = form.row("Secure boot");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->flags() & Qt::ItemIsUserCheckable);
    // The row has no check state at all, not merely Unchecked, so Qt draws no checkbox for it.
    EXPECT_TRUE(row->data(0, Qt::CheckStateRole).isNull());
    EXPECT_FALSE(row->icon(0).isNull());
    EXPECT_FALSE(form.sharedBox("Secure boot")->isEnabled());
    EXPECT_FALSE(row->toolTip(0).isEmpty());
    // The same tooltip is set on all three columns, so hovering anywhere on the row explains why
    // it is unavailable.
    EXPECT_EQ(row->toolTip(1), row->toolTip(0));
    EXPECT_EQ(row->toolTip(2), row->toolTip(0));
    EXPECT_EQ(row->foreground(0).color(), QPalette().color(QPalette::Disabled, QPalette::Text));

    auto *warning = form.widget.findChild<QLabel *>(QStringLiteral("warningLabel"));
    form.tree()->setCurrentItem(row);
    // The warning label follows the current row: it is shown with text for the unavailable row,
    // then hidden and emptied for an available one.
    EXPECT_FALSE(warning->isHidden());
    EXPECT_FALSE(warning->text().isEmpty());
    form.tree()->setCurrentItem(form.row("SPI driver"));
    EXPECT_TRUE(warning->isHidden());
    EXPECT_TRUE(warning->text().isEmpty());
    // An unavailable row is never requested.
    EXPECT_TRUE(form.widget.selectedLibraries().isEmpty());
}

TEST(LibraryWidget, CollapseAndExpandAll)
{
    LibraryForm form;
    form.widget.expandAll();
    for (int i = 0; i < form.tree()->topLevelItemCount(); ++i)
        EXPECT_TRUE(form.tree()->topLevelItem(i)->isExpanded());
    form.widget.collapseAllAction()->trigger();
    for (int i = 0; i < form.tree()->topLevelItemCount(); ++i)
        EXPECT_FALSE(form.tree()->topLevelItem(i)->isExpanded());
}

TEST(LibraryWidget, AnEmptyDatabaseGivesAnEmptyTree)
{
    LibraryWidget widget(nullptr, nullptr);
    // An empty ManifestDbMaker built directly rather than from the fixture. setLibraries must
    // accept it, leave the tree empty and select nothing.
    widget.setLibraries(std::make_shared<ManifestDbMaker>(Version(3, 2)), true, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.findChild<QTreeWidget *>(QStringLiteral("treeWidget"))->topLevelItemCount(), 0);
    EXPECT_TRUE(widget.selectedLibraries().isEmpty());
}

TEST(FindUniqueComboItem, OnlyASingleContainingEntryCounts)
{
    QComboBox box;
    box.addItems({"1.0.0", "1.1.0", "2.0.0 beta"});
    struct Case
    {
        const char *text;
        Qt::CaseSensitivity sensitivity;
        int index;
    };
    // The result is the index of the only entry containing the text, or -1 when none or several
    // do. "1." is in two entries, "1.1" only in entry 1, and "BETA" matches "beta" only
    // case-insensitively.
    const Case cases[] = {
        {"1.", Qt::CaseSensitive, -1},  {"9", Qt::CaseSensitive, -1},   {"1.1", Qt::CaseSensitive, 1},
        {"BETA", Qt::CaseSensitive, -1}, {"BETA", Qt::CaseInsensitive, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(findUniqueComboItem(&box, QString::fromUtf8(c.text), c.sensitivity), c.index);
    }
}

TEST(ZelComboBox, TheWheelChangesTheEntryOnlyWithFocus)
{
    ZelComboBox box;
    box.addItems({"a", "b", "c"});
    box.setCurrentIndex(1);
    const auto wheel = [&box] {
        // Sends one downward wheel notch (delta -120) over the box. The event is marked accepted
        // beforehand, so the return value shows whether the box ignored it.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        event.setAccepted(true);
        QApplication::sendEvent(&box, &event);
        return event.isAccepted();
    };
    // Without focus the box ignores the event and keeps its entry. An ignored wheel event then
    // passes to the parent widget, such as a scrolling view.
    EXPECT_FALSE(wheel());
    EXPECT_EQ(box.currentIndex(), 1);

    box.show();
    // Focus takes effect only in a shown, active window, so the box is shown and activated first.
    QApplication::setActiveWindow(&box);
    box.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(box.hasFocus());
    wheel();
    // Only a change of entry is checked, not its direction.
    EXPECT_NE(box.currentIndex(), 1);
}

TEST(ZelComboBox, PopupSignals)
{
    ZelComboBox box;
    box.addItems({"a"});
    QSignalSpy showing(&box, &ZelComboBox::showingPopup);
    QSignalSpy hiding(&box, &ZelComboBox::hidingPopup);
    // One showPopup and one hidePopup each emit their signal exactly once.
    box.showPopup();
    box.hidePopup();
    EXPECT_EQ(showing.size(), 1);
    EXPECT_EQ(hiding.size(), 1);
}
