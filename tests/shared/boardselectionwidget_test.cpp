/*
 * Tests BoardSelectionWidget, the form that lists board kits from a manifest database by group,
 * with two chip columns, a per-kit version combo box, a description pane and destination fields.
 * BoardForm builds one widget over the fixture manifest and gives the tests name lookups into its
 * tree. Rows keep their id in Qt::UserRole and their item type in Qt::UserRole + 1. Further tests
 * drive filtering, sorting, span marks, selection signals, automatic destination proposals,
 * importing folders made by makeBsp, creating a package through a scripted external program, and
 * rows for detected devices, with BoxCatcher capturing the message boxes the widget raises.
 */
#include "shared/widgets/boardselectionwidget.h"

#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/versionkey.h"
#include "query/core/projects/projectassetservices.h"
#include "shared/temporarystoragebsps.h"
#include "shared/widgets/filterbox.h"
#include "shared/widgets/zelimportbspapp.h"
#include "tests/shared/manifestfixture.h"
#include "tests/windows/kvboxcatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace tessaly::zel::shared_toolkit;
using namespace tessaly::zel::zelqueryapi;

namespace {


// Loads the fixture manifest plus the fixture SDK groups; errors from adding the definitions are
// collected but not checked.
std::shared_ptr<ManifestDbMaker> boardDb()
{
    auto db = sharedtest::fixtureManifestDb({QStringLiteral("board-manifest.xml")});
    QueryAPIErrorList errors;
    db->addSdkDefinitions(sharedtest::fixtureSdkGroups(), errors);
    return db;
}

/// A board widget configured over the fixture boards for tools 3.2, flow version 2.
struct BoardForm
{
    // db is declared before widget, so both members exist when the body calls configure, and the
    // project services are installed before the tree is filled.
    explicit BoardForm(std::shared_ptr<ManifestDbMaker> database = boardDb(), bool oldGenerations = false)
        : db(std::move(database))
    {
        installProjectServices();
        widget.configure(db, true, true, Version(3, 2), 2, oldGenerations, true, QString());
    }

    QTreeWidget *tree() const { return widget.tree(); }
    template<typename W>
    W *child(const char *name) const
    {
        return widget.findChild<W *>(QString::fromLatin1(name));
    }
    QTreeWidgetItem *row(const QString &name) const
    {
        // Returns the first exact match at any depth, or null when no row has that text.
        const auto found = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    QComboBox *versions(const QString &name) const
    {
        // The version combo box is an item widget set on the kit row, not cell text.
        return qobject_cast<QComboBox *>(tree()->itemWidget(row(name), BoardSelectionWidget::VersionColumn));
    }
    /// "Group: kit, kit" of the visible rows.
    QStringList shown() const
    {
        // Hidden groups are skipped, but a visible group whose kits are all hidden still appears,
        // as "Group: ".
        QStringList out;
        for (int g = 0; g < tree()->topLevelItemCount(); ++g) {
            const QTreeWidgetItem *group = tree()->topLevelItem(g);
            if (group->isHidden())
                continue;
            QStringList names;
            for (int c = 0; c < group->childCount(); ++c) {
                if (!group->child(c)->isHidden())
                    names << group->child(c)->text(0);
            }
            out << group->text(0) + ": " + names.join(", ");
        }
        return out;
    }

    std::shared_ptr<ManifestDbMaker> db;
    BoardSelectionWidget widget{nullptr, nullptr, true, true, QString(), nullptr};
};

QStringList texts(const QComboBox *box)
{
    QStringList out;
    // A null box gives an empty list.
    for (int i = 0; box && i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

/// A BSP folder: "props.json" and "bsp.mk" make kind 1, "bsp.mk" alone kind 0.
QString makeBsp(const QString &parent, const QString &name, bool withProps)
{
    // Both QFile objects flush and close when they leave scope, so the files are complete by the
    // time the caller uses the path.
    QDir(parent).mkpath(name);
    const QString dir = parent + QLatin1Char('/') + name;
    QFile mk(dir + QStringLiteral("/bsp.mk"));
    mk.open(QIODevice::WriteOnly);
    mk.write("DEVICE=X\n");
    if (withProps) {
        QFile props(dir + QStringLiteral("/props.json"));
        props.open(QIODevice::WriteOnly);
        props.write(R"({"core": {"id": "x", "name": "X", "version": "1.0.0"}})");
    }
    return dir;
}

} // namespace

TEST(BoardSelectionWidget, ConstructionLeavesTheTreeEmptyAndTheButtonsOff)
{
    TemporaryStorageBSPs storage;
    // With no database yet there is nothing to list, and both buttons start disabled.
    BoardSelectionWidget widget(nullptr, true, true, QString(), nullptr);
    EXPECT_EQ(widget.tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(widget.findChild<QPushButton *>("importButton")->isEnabled());
    EXPECT_FALSE(widget.findChild<QPushButton *>("createButton")->isEnabled());
    EXPECT_TRUE(widget.findChild<QPushButton *>("createButton")->isHidden());
    // The create button appears only once temporary storage is set.
    widget.setTemporaryStorage(&storage);
    EXPECT_FALSE(widget.findChild<QPushButton *>("createButton")->isHidden());
    EXPECT_EQ(widget.tree()->headerItem()->text(3), "Version");
}

TEST(BoardSelectionWidget, OptionsShapeTheForm)
{
    struct Case
    {
        const char *label;
        bool showVersions;
        bool showDestination;
        QString parentDirectory;
        bool bspNameEditable;
        int destinationMode;
        bool versionHidden;
        bool destinationHidden;
        bool directoryEnabled;
        bool browseHidden;
        bool nameEnabled;
    };
    // Destination mode 1 disables the name field even when bspNameEditable is set; a fixed parent
    // disables the directory and hides the browse button.
    const Case cases[] = {
        {"defaults", true, true, "", true, 0, false, false, true, false, true},
        {"fixed parent", true, true, "/work/parent", true, 0, false, false, false, true, true},
        {"no versions, no destination", false, false, "", true, 0, true, true, true, false, true},
        {"name not editable", true, true, "", false, 0, false, false, true, false, false},
        {"destination mode 1", true, true, "", true, 1, false, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        BoardSelectionWidget widget(nullptr, true, true, QString(), nullptr);
        widget.setDestinationMode(c.destinationMode);
        BoardSelectionWidget::Options options;
        options.manifestDb = boardDb();
        options.toolsVersion = Version(3, 2);
        options.showVersions = c.showVersions;
        options.showDestination = c.showDestination;
        options.parentDirectory = c.parentDirectory;
        // The directory is editable exactly when no fixed parent is given.
        options.parentDirectoryEditable = c.parentDirectory.isEmpty();
        options.bspNameEditable = c.bspNameEditable;
        widget.setOptions(options);
        EXPECT_EQ(widget.tree()->isColumnHidden(3), c.versionHidden);
        EXPECT_EQ(widget.findChild<QGroupBox *>("destinationGroupBox")->isHidden(), c.destinationHidden);
        // With the destination group hidden, its fields are not checked.
        if (c.destinationHidden)
            continue;
        auto *directory = widget.findChild<QLineEdit *>("directoryLineEdit");
        EXPECT_EQ(directory->text(), c.parentDirectory);
        EXPECT_EQ(directory->isEnabled(), c.directoryEnabled);
        EXPECT_EQ(widget.findChild<QPushButton *>("directoryBrowseButton")->isHidden(), c.browseHidden);
        EXPECT_EQ(widget.findChild<QLineEdit *>("bspNameLineEdit")->isEnabled(), c.nameEnabled);
    }
}

TEST(BoardSelectionWidget, KitsByCategoryWithTheirPreferredVersions)
{
    BoardForm form;
    // Kits without a group are listed under "<Unspecified group>", which sorts first by name.
    EXPECT_EQ(form.shown(), QStringList({"<Unspecified group>: Epsilon Kit", "Eval boards: Alpha Kit, Beta Kit"}));
    EXPECT_EQ(form.row("Gamma Kit"), nullptr); // generation 2 only
    EXPECT_EQ(form.row("Delta Kit"), nullptr); // newer tools only

    QTreeWidgetItem *alpha = form.row("Alpha Kit");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->data(0, Qt::UserRole).toString(), "kit-alpha");
    EXPECT_EQ(alpha->data(0, Qt::UserRole + 1).value<BoardSelectionWidget::ItemType>(),
              BoardSelectionWidget::ItemType::Kit);
    EXPECT_EQ(alpha->text(1), "MCU-A");
    EXPECT_EQ(alpha->text(2), "RADIO-1");
    EXPECT_EQ(form.row("Beta Kit")->text(2), "<none>");
    EXPECT_EQ(alpha->parent()->data(0, Qt::UserRole + 1).value<BoardSelectionWidget::ItemType>(),
              BoardSelectionWidget::ItemType::Group);

    // The greatest release; without releases the greatest latest key.
    EXPECT_EQ(form.versions("Alpha Kit")->currentText(), "2.0.0");
    EXPECT_EQ(form.versions("Alpha Kit")->currentData().toString(), "release-v2.0.0");
    // Each combo box is named after its kit.
    EXPECT_EQ(form.versions("Alpha Kit")->objectName(), "combobox_Alpha Kit");
    EXPECT_EQ(form.versions("Beta Kit")->currentText(), "3.X latest");
    // Beta Kit offers three versions, and its default comes from the latest keys because it has no
    // releases.
    EXPECT_EQ(form.versions("Beta Kit")->count(), 3);
}

TEST(BoardSelectionWidget, OlderGenerationsWhenAccepted)
{
    // Accepting older generations brings Gamma Kit in, under the unspecified group.
    BoardForm form(boardDb(), true);
    ASSERT_NE(form.row("Gamma Kit"), nullptr);
    EXPECT_EQ(form.row("Gamma Kit")->parent()->text(0), "<Unspecified group>");
}

TEST(BoardSelectionWidget, AnOriginTwoVersionIsTheDefault)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    // Every item of this database is merged with origin kind 2.
    sharedtest::mergeManifest(*db, sharedtest::manifestFixture("board-manifest.xml"), 2);
    const auto group = db->findBspGroup("kit-alpha");
    ASSERT_NE(group, nullptr);
    // Every item has origin kind 2 here: the most preferable of them.
    BoardForm form(db);
    EXPECT_EQ(form.versions("Alpha Kit")->currentText(), "2.0.0");
    // A single origin-2 item wins over a better release.
    auto plain = std::make_shared<ManifestDbMaker>(Version(3, 2));
    sharedtest::mergeManifest(*plain, sharedtest::manifestFixture("board-manifest.xml"), 0);
    QList<std::shared_ptr<BspItem>> mixed;
    for (const auto &item : plain->findBspGroup("kit-alpha")->bspItems()) {
        if (item->commit() != "feature-x")
            mixed.append(item);
    }
    for (const auto &item : group->bspItems()) {
        if (item->commit() == "feature-x")
            mixed.append(item);
    }
    // The null parent leaves the box owned here; among the mixed items only feature-x has origin
    // kind 2, and it becomes the default over the releases.
    std::unique_ptr<QComboBox> box(form.widget.makeVersionComboBox(nullptr, mixed, 2, Version(3, 2), false, true));
    EXPECT_EQ(box->currentData().toString(), "feature-x");
}

TEST(BoardSelectionWidget, PreferredVersionRanksReleasesLatestAndNamedKeys)
{
    struct Case
    {
        const char *candidate;
        const char *best;
        bool preferred;
    };
    // Releases rank by version and above any latest key; latest keys rank by major and above named
    // keys such as develop; main ranks above develop; equal keys are not preferred, so the order
    // is strict.
    const Case cases[] = {
        {"release-v2.0.0", "release-v1.0.0", true},  {"release-v1.0.0", "release-v2.0.0", false},
        {"release-v1.0.0", "latest-v9.X", true},     {"latest-v9.X", "release-v1.0.0", false},
        {"latest-v3.X", "latest-v1.X", true},        {"latest-v1.X", "develop", true},
        {"develop", "latest-v1.X", false},           {"main", "develop", true},
        {"release-v1.0.0", "release-v1.0.0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.best);
        EXPECT_EQ(isPreferredVersion(VersionKey(QString::fromLatin1(c.candidate)), VersionKey(QString::fromLatin1(c.best))),
                  c.preferred);
    }
}

TEST(BoardSelectionWidget, FilterSearchesCellsDescriptionsAndSummaries)
{
    struct Case
    {
        const char *filter;
        QStringList shown;
    };
    // Matching ignores case ("radio-1" finds RADIO-1) and covers the chip cells, the description
    // and the summary; "(" hides every row, and an empty filter shows them all.
    const Case cases[] = {
        {"alpha", {"Eval boards: Alpha Kit"}},
        {"radio-1", {"Eval boards: Alpha Kit"}},
        {"button", {"Eval boards: Alpha Kit"}},      // description only
        {"radio-less", {"Eval boards: Beta Kit"}},   // summary only
        {"(", {}},
        {"", {"<Unspecified group>: Epsilon Kit", "Eval boards: Alpha Kit, Beta Kit"}},
    };
    BoardForm form;
    auto *filter = form.child<KeySwitchableFilterBox>("filterLineEdit");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        filter->setFilterText(QString::fromUtf8(c.filter));
        EXPECT_EQ(form.shown(), c.shown);
    }
    // An empty filter leaves the expansion as the last filter made it.
    EXPECT_FALSE(form.row("Alpha Kit")->parent()->isExpanded());
    filter->setFilterText("alpha");
    EXPECT_TRUE(form.row("Alpha Kit")->parent()->isExpanded());
    filter->setFilterText("");
    EXPECT_TRUE(form.row("Alpha Kit")->parent()->isExpanded());
}

TEST(BoardSelectionWidget, SortingKeepsTheChipColumnsAndIgnoresVersions)
{
    BoardForm form;
    QHeaderView *header = form.tree()->header();
    // The initial sort is by name, ascending.
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The test sets the indicator itself before emitting the click, as the header view would.
    header->setSortIndicator(1, Qt::DescendingOrder);
    emit header->sectionClicked(1);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QTreeWidgetItem *eval = form.row("Alpha Kit")->parent();
    // Sorting descending by the first chip puts Beta Kit before Alpha Kit within their group.
    EXPECT_EQ(eval->child(0)->text(0), "Beta Kit");

    header->setSortIndicator(3, Qt::AscendingOrder); // the view's own reaction to a Version click
    emit header->sectionClicked(3);
    // A click on the Version column is undone, and the indicator goes back to column 1,
    // descending.
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST(BoardSelectionWidget, SpanRowsMarkEqualChipCells)
{
    BoardSelectionWidget widget(nullptr, true, true, QString(), nullptr);
    BoardSelectionWidget::Options options;
    options.manifestDb = boardDb();
    options.toolsVersion = Version(3, 2);
    options.spanChipColumns = true;
    widget.setOptions(options);
    const auto span = [&widget](const char *name) {
        const auto row = widget.tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        // Qt::UserRole + 2 set on both chip cells marks a row whose two chip cells are drawn as
        // one span.
        return row ? row->data(1, Qt::UserRole + 2).toBool() && row->data(2, Qt::UserRole + 2).toBool() : false;
    };
    EXPECT_TRUE(span("Epsilon Kit"));
    EXPECT_FALSE(span("Alpha Kit"));
    EXPECT_FALSE(span("Beta Kit"));

    auto *delegate = qobject_cast<spanColumnsStyledDelegate *>(widget.tree()->itemDelegateForColumn(1));
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(delegate->columnsAdjacent());
    EXPECT_EQ(delegate->leftSpanColumn(), 1);
    // moveSection works on visual positions: moving position 2 to 0 gives the order 2, 0, 1, 3, so
    // columns 1 and 2 are no longer side by side and column 2 becomes the left one.
    widget.tree()->header()->moveSection(2, 0);
    EXPECT_FALSE(delegate->columnsAdjacent());
    EXPECT_EQ(delegate->leftSpanColumn(), 2);
    EXPECT_EQ(delegate->rightSpanColumn(), 1);
}

TEST(BoardSelectionWidget, AnEmptyManifestGivesAnEmptyTree)
{
    BoardSelectionWidget widget(nullptr, true, true, QString(), nullptr);
    QSignalSpy done(&widget, &BoardSelectionWidget::manifestDoneLoading);
    widget.configure(std::make_shared<ManifestDbMaker>(Version(3, 2)), true, true, Version(3, 2), 2, false, true, "");
    EXPECT_EQ(widget.tree()->topLevelItemCount(), 0);
    // manifestDoneLoading fires once even for an empty database, and finishing the load enables
    // the import button.
    EXPECT_EQ(done.size(), 1);
    EXPECT_TRUE(widget.findChild<QPushButton *>("importButton")->isEnabled());
}

TEST(BoardSelectionWidget, CurrentRowDecidesDescriptionNameAndOkState)
{
    BoardForm form;
    // Availability 2 on Beta Kit's group drives the unavailable-feature checks below.
    form.db->groupById("kit-beta")->setAvailability(2);
    QSignalSpy ok(&form.widget, &BoardSelectionWidget::okButtonStateChanged);
    QSignalSpy name(&form.widget, &BoardSelectionWidget::treeItemChanged);
    auto *browser = form.child<QTextBrowser>("textBrowserDescription");
    auto *bspName = form.child<QLineEdit>("bspNameLineEdit");
    auto *directory = form.child<QLineEdit>("directoryLineEdit");

    form.tree()->setCurrentItem(form.row("Alpha Kit"));
    // okButtonStateChanged carries the enabled state and a tip; selecting an available kit sends
    // it exactly once, with an empty tip.
    ASSERT_EQ(ok.size(), 1);
    EXPECT_TRUE(ok.last().at(0).toBool());
    EXPECT_TRUE(ok.last().at(1).toString().isEmpty());
    EXPECT_EQ(name.last().at(0).toString(), "Alpha Kit");
    // Markup in the summary and description shows up literally in the plain text, so both are
    // inserted escaped.
    EXPECT_EQ(browser->toPlainText(),
              "Alpha Kit\n\nSmall <i>board</i>\nHas a <b>LED</b> and a button [KitIds:ALPHA-X, ALPHA-Y]");
    EXPECT_TRUE(browser->toHtml().contains("href=\"https://docs.example/alpha\""));
    EXPECT_EQ(form.widget.selectedVersion(), "release-v2.0.0");
    QString selected, chosenName;
    int kindOne = -1;
    // selectedBspName fills its three out-parameters; only the selected name is checked here.
    form.widget.selectedBspName(selected, chosenName, kindOne);
    EXPECT_EQ(selected, "Alpha Kit");

    // Unavailable features: OK off with the tip, destination emptied and disabled.
    bspName->setText("typed");
    form.tree()->setCurrentItem(form.row("Beta Kit"));
    EXPECT_FALSE(ok.last().at(0).toBool());
    EXPECT_FALSE(ok.last().at(1).toString().isEmpty());
    EXPECT_TRUE(name.last().at(0).toString().isEmpty());
    EXPECT_TRUE(bspName->text().isEmpty());
    EXPECT_FALSE(bspName->isEnabled());
    EXPECT_FALSE(directory->isEnabled());
    EXPECT_FALSE(form.child<QLabel>("warningLabel")->isHidden());
    // Its documentation link is not a web link: no link at all.
    EXPECT_FALSE(browser->toHtml().contains("file:"));

    // A group row enables OK, sends an empty name, clears the description and hides the warning.
    form.tree()->setCurrentItem(form.row("Alpha Kit")->parent());
    EXPECT_TRUE(ok.last().at(0).toBool());
    EXPECT_TRUE(name.last().at(0).toString().isEmpty());
    EXPECT_TRUE(browser->toPlainText().isEmpty());
    EXPECT_TRUE(form.child<QLabel>("warningLabel")->isHidden());
}

TEST(BoardSelectionWidget, AutomaticDestinationFollowsTheProposersUntilTyped)
{
    BoardSelectionWidget widget(nullptr, true, true, QString(), nullptr);
    BoardSelectionWidget::Options options;
    options.manifestDb = boardDb();
    options.toolsVersion = Version(3, 2);
    options.autoParentDirectory = true;
    options.autoBspName = true;
    // The proposers receive the item of the current version, so the directory follows the combo
    // box.
    options.directoryProposer = [](const std::shared_ptr<ManifestItem> &item) {
        return item ? "/parent/" + item->commit() : QStringLiteral("/parent/none");
    };
    options.bspNameProposer = [](const QString &name, const QString &dir, int) { return name + "@" + dir; };
    widget.setOptions(options);
    auto *directory = widget.findChild<QLineEdit *>("directoryLineEdit");
    auto *bspName = widget.findChild<QLineEdit *>("bspNameLineEdit");
    QTreeWidgetItem *alpha = widget.tree()->findItems("Alpha Kit", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    widget.tree()->setCurrentItem(alpha);
    EXPECT_EQ(directory->text(), "/parent/release-v2.0.0");
    // The name proposer gets the kit name and the proposed directory.
    EXPECT_EQ(bspName->text(), "Alpha Kit@/parent/release-v2.0.0");

    auto *versions = qobject_cast<QComboBox *>(widget.tree()->itemWidget(alpha, 3));
    versions->setCurrentIndex(versions->findData("release-v1.0.0"));
    EXPECT_EQ(directory->text(), "/parent/release-v1.0.0");

    // setText does not emit textEdited, so the test emits it by hand to mark the directory as
    // typed, then sets the text.
    emit directory->textEdited("/mine");
    directory->setText("/mine");
    versions->setCurrentIndex(versions->findData("release-v2.0.0"));
    // Once typed, the directory no longer follows the version, but the name still follows and is
    // built from the typed directory.
    EXPECT_EQ(directory->text(), "/mine");
    EXPECT_EQ(bspName->text(), "Alpha Kit@/mine");
}

TEST(BoardSelectionWidget, ImportAddsAnAcceptedFolderOnce)
{
    QTemporaryDir scratch;
    const QString accepted = makeBsp(scratch.path(), "TARGET_mine", true);
    const QString refused = makeBsp(scratch.path(), "TARGET_old", false);
    QDir(scratch.path()).mkpath("empty");
    QFile broken(makeBsp(scratch.path(), "TARGET_broken", false) + "/props.json");
    broken.open(QIODevice::WriteOnly);
    broken.write("{ not json");
    broken.close();

    BoardForm form;
    form.widget.setDestinationMode(1);
    // The folder chooser is a child widget, and its directorySelected signal is emitted directly.
    auto *chooser = form.widget.findChild<ZelImportBspApp *>();
    ASSERT_NE(chooser, nullptr);
    kvtest::BoxCatcher boxes;

    // An accepted folder becomes a row under "Import", named without its TARGET_ prefix, holding
    // its absolute path, selected, and with the name field filled in.
    emit chooser->directorySelected(QDir(accepted));
    QTreeWidgetItem *row = form.row("mine");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parent()->text(0), "Import");
    EXPECT_EQ(row->data(0, Qt::UserRole).toString(), QDir(accepted).absolutePath());
    EXPECT_EQ(form.tree()->currentItem(), row);
    EXPECT_EQ(form.child<QLineEdit>("bspNameLineEdit")->text(), "mine");
    EXPECT_TRUE(form.child<QTextBrowser>("textBrowserDescription")->toPlainText().startsWith("This is an imported BSP"));

    form.tree()->setCurrentItem(form.row("Alpha Kit"));
    // Importing the same folder again adds no row and keeps the current selection.
    emit chooser->directorySelected(QDir(accepted));
    EXPECT_EQ(row->parent()->childCount(), 1);
    EXPECT_EQ(form.tree()->currentItem(), form.row("Alpha Kit"));

    // A folder with neither file is ignored without a message.
    emit chooser->directorySelected(QDir(scratch.path() + "/empty"));
    EXPECT_EQ(boxes.count, 0);

    // Unlike the empty folder, a bsp.mk without props.json is refused with a message.
    emit chooser->directorySelected(QDir(refused));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.title, "Error");
    EXPECT_EQ(boxes.text, "This directory either does not contain a BSP, or the BSP is in an unsupported format.");

    // An unparsable props.json is reported as well and still adds no row.
    emit chooser->directorySelected(QDir(scratch.path() + "/TARGET_broken"));
    EXPECT_EQ(boxes.count, 2);
    EXPECT_TRUE(boxes.text.contains("cannot parse"));
    EXPECT_EQ(row->parent()->childCount(), 1);
}

TEST(BoardSelectionWidget, CreationFollowsTheProgramsExitCode)
{
    struct Case
    {
        const char *label;
        const char *body;
        const char *message;
        bool imported;
    };
    // Exit 0 imports only when a package was made; 198 is a silent cancel; 199, any other code and
    // a crash each give their own message.
    const Case cases[] = {
        {"success", "make_target; exit 0", nullptr, true},
        {"nothing made", "exit 0", "BSP hasn't been created in the temporary directory.", false},
        {"cancelled", "make_target; exit 198", nullptr, false},
        {"failed", "exit 199", "Failed to create a BSP.", false},
        {"other code", "exit 7", "Boardsmith returned an error code {7}.", false},
        {"crash", "kill -SEGV $$", "Boardsmith crashed.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir scratch;
        const QString record = scratch.filePath("made-in");
        const QString script = scratch.filePath("Boardsmith");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script answers any first argument other than --create-from-mpn with exit 3 and
        // writes its second argument, the folder it was given, to the record file; make_target
        // builds TARGET_X with both files inside that folder.
        file.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = --create-from-mpn ] || exit 3\nprintf %s \"$2\" > '%1'\n"
                                  "make_target() { mkdir -p \"$2/TARGET_X\" && printf '{\"core\":{\"id\":\"x\",\"name\":\"X\","
                                  "\"version\":\"1.0.0\"}}' > \"$2/TARGET_X/props.json\" && : > \"$2/TARGET_X/bsp.mk\"; }\n%2\n")
                       .arg(record, QString::fromLatin1(c.body))
                       .replace("make_target;", "make_target \"$@\";")
                       .toUtf8());
        file.close();
        // Owner execute permission lets the widget run the script as a program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        TemporaryStorageBSPs storage;
        storage.setProgram(QFileInfo(script));
        BoardForm form;
        form.widget.setTemporaryStorage(&storage);
        kvtest::BoxCatcher boxes;
        // The record is read right after the click, so the click returns only once the program has
        // run.
        form.child<QPushButton>("createButton")->click();

        QFile made(record);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        const QString folder = QString::fromUtf8(made.readAll());
        // Each run gets a fresh temporary folder whose name starts with BSPfromMPN-.
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("BSPfromMPN-"));
        EXPECT_EQ(boxes.count, c.message ? 1 : 0);
        if (c.message)
            EXPECT_EQ(boxes.text, c.message);
        EXPECT_EQ(form.row("X") != nullptr, c.imported);
        // The temporary folder stays only when the import took the package.
        EXPECT_EQ(QFileInfo::exists(folder), c.imported);
    }
}

TEST(BoardSelectionWidget, AProgramThatCannotStartIsReported)
{
    TemporaryStorageBSPs storage;
    // A program path that does not exist cannot start and gets its own message.
    storage.setProgram(QFileInfo("/nonexistent/Boardsmith"));
    BoardForm form;
    form.widget.setTemporaryStorage(&storage);
    kvtest::BoxCatcher boxes;
    form.child<QPushButton>("createButton")->click();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, "Failed to launch Boardsmith.");
}

TEST(BoardSelectionWidget, DetectedDevicesComeAndGo)
{
    BoardForm form;
    // The first argument is the probe's id and the second its description, matched here against
    // the kit names.
    form.widget.addConnectedDevice("CMSIS-DAP-ABCDEF123", "Alpha Kit");
    QTreeWidgetItem *group = form.row("** Detected Devices **");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 1);
    QTreeWidgetItem *device = group->child(0);
    // The label joins the kit id and the first six characters of the serial, and the full serial
    // goes in the tooltip.
    EXPECT_EQ(device->text(0), "kit-alpha (ABCDEF)");
    EXPECT_EQ(device->toolTip(0), "ABCDEF123");
    EXPECT_EQ(device->text(1), "MCU-A");
    EXPECT_EQ(device->data(0, Qt::UserRole).toString(), "kit-alpha");
    // A new device row becomes current, and its group opens.
    EXPECT_EQ(form.tree()->currentItem(), device);
    EXPECT_TRUE(group->isExpanded());

    // By kit id in the description, and twice.
    form.widget.addConnectedDevice("PROBE2", "ALPHA-Y");
    form.widget.addConnectedDevice("PROBE2", "ALPHA-Y");
    // Adding the same id twice does not merge rows, so the group now holds three.
    EXPECT_EQ(group->childCount(), 3);
    EXPECT_EQ(group->child(1)->text(0), "kit-alpha (PROBE2)");
    EXPECT_EQ(group->child(1)->toolTip(0), "PROBE2");

    // Unknown devices.
    QSignalSpy ok(&form.widget, &BoardSelectionWidget::okButtonStateChanged);
    form.widget.addConnectedDevice("X-1", "Mystery");
    form.widget.addConnectedDevice("X-2", "Unknown Device");
    QTreeWidgetItem *mystery = form.row("Mystery (1)");
    ASSERT_NE(mystery, nullptr);
    EXPECT_EQ(mystery->text(1), "???");
    EXPECT_EQ(mystery->data(0, Qt::UserRole).toString(), "Unrecognized Device");
    EXPECT_EQ(form.row("Unknown Device (2)")->data(0, Qt::UserRole).toString(), "Unknown Device");
    form.tree()->setCurrentItem(mystery);
    EXPECT_TRUE(form.child<QTextBrowser>("textBrowserDescription")->toPlainText().startsWith(
        "This device cannot be identified."));
    // An unrecognized device still enables OK.
    EXPECT_TRUE(ok.last().at(0).toBool());

    // Both PROBE2 rows go at once, taking five rows down to three.
    form.widget.removeDisconnectedDevice("PROBE2");
    EXPECT_EQ(group->childCount(), 3);
    for (const char *id : {"CMSIS-DAP-ABCDEF123", "X-1", "X-2"})
        form.widget.removeDisconnectedDevice(id);
    EXPECT_EQ(group->childCount(), 0);
    // An empty group hides, and the next device shows it again.
    EXPECT_TRUE(group->isHidden());
    form.widget.addConnectedDevice("X-3", "Beta Kit");
    EXPECT_FALSE(group->isHidden());
}

TEST(BoardSelectionWidget, LabelsAndSerialsOfBulkIds)
{
    EXPECT_EQ(detectedDeviceSerial("ABCDEFGH"), "ABCDEFGH");
    EXPECT_EQ(detectedDeviceLabel("ABCDEFGH", "K"), "K (ABCDEF)");
    // The serial is the text after the probe prefix even when that prefix does not start the id,
    // and the label keeps at most six serial characters.
    EXPECT_EQ(detectedDeviceSerial("CMSIS-DAP-12-34"), "12-34");
    EXPECT_EQ(detectedDeviceLabel("CMSIS-DAPCMSIS-DAP-12", "K"), "K (12)");
    EXPECT_EQ(stripTargetPrefix("TARGET_abc"), "abc");
    // The TARGET_ prefix is stripped only in upper case.
    EXPECT_EQ(stripTargetPrefix("target_abc"), "target_abc");
}
