/*
 * Drives the library-list dialog with real mouse clicks on the offscreen platform. The file
 * chooser and the device-db provider are replaced by test functions. DialogDriver builds and shows
 * one dialog and records each chooser call's caption, start path and filter. It answers each call
 * from a queue, where an empty string stands for a cancelled chooser. Before each test the fixture
 * clears the dialog's settings group, so the remembered last location starts empty, and creates an
 * existing, another and a never-created location. The tests cover bar visibility, action enabling,
 * list edits, the stored hint, downloads, error boxes and palette-dependent icons.
 */
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kvchangelibrariesdialog.h"

#include "tests/common/testutils.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velden::config_toolkit;

namespace {

// Drives one dialog through its widgets, with the file dialog replaced by a queue of answers.
class DialogDriver
{
public:
    DialogDriver(const QStringList &hints, const QStringList &defaults = {}, const QString &message = {})
        : dialog(hints, defaults, message)
    {
        // The lambda captures this, so the driver must stay where it is while the dialog lives;
        // answers are consumed front first, one per chooser call.
        dialog.setFileChooser([this](const QString &caption, const QString &start, const QString &filter) {
            captions.append(caption);
            starts.append(start);
            filters.append(filter);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
        dialog.show();
        // Waiting for exposure makes visibility and item geometry valid before the tests click on
        // them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    QListWidget *list() const { return dialog.findChild<QListWidget *>(QStringLiteral("libraryList")); }
    QToolBar *bar(const char *name) const { return dialog.findChild<QToolBar *>(QString::fromLatin1(name)); }
    QAction *action(const char *name) const { return dialog.findChild<QAction *>(QString::fromLatin1(name)); }

    void click(const char *actionName)
    {
        // The toolbar button is clicked instead of triggering the action, so a disabled action
        // ignores the click just as it would for a user.
        QWidget *button = bar("actionsToolBar")->widgetForAction(action(actionName));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void select(int row)
    {
        QListWidgetItem *item = list()->item(row);
        ASSERT_NE(item, nullptr);
        // visualItemRect is in viewport coordinates, so the click goes to the viewport at the
        // item's centre and selects through the view.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }

    // edit, delete, up, down
    std::vector<bool> enabledStates() const
    {
        return {action("editAction")->isEnabled(), action("deleteAction")->isEnabled(),
                action("moveUpAction")->isEnabled(), action("moveDownAction")->isEnabled()};
    }

    int currentRow() const { return list()->currentRow(); }

    KvChangeLibrariesDialog dialog;
    QStringList answers;
    QStringList captions;
    QStringList starts;
    QStringList filters;
};

// Each test gets an empty library folder and a private settings file.
class KvChangeLibrariesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store took its file at its first use in main, so test mode does not move it;
        // removing the group resets the remembered location for each test.
        QStandardPaths::setTestModeEnabled(true);
        QSettings *settings = KvAppSettings::settings();
        settings->remove(QStringLiteral("KvChangeLibrariesDialog"));
        ASSERT_TRUE(dir.isValid());
        existing = dir.filePath(QStringLiteral("libA/devicesupport.xml"));
        kvtest::writeFile(existing, "<DeviceSupportLibrary/>");
        other = dir.filePath(QStringLiteral("libB/props.json"));
        kvtest::writeFile(other, "{}");
        // Never written: stands for a listed location that is not on disk.
        missing = dir.filePath(QStringLiteral("gone/devicesupport.xml"));
    }
    void TearDown() override { QStandardPaths::setTestModeEnabled(false); }

    static QString storedHint()
    {
        QSettings *settings = KvAppSettings::settings();
        settings->beginGroup(QStringLiteral("KvChangeLibrariesDialog"));
        // Reads the dialog's remembered location straight from the shared store, under the group
        // and key the dialog writes.
        const QString hint = settings->value(QStringLiteral("last_used_hint")).toString();
        settings->endGroup();
        return hint;
    }

    QTemporaryDir dir;
    QString existing;
    QString other;
    QString missing;
};

} // namespace

TEST_F(KvChangeLibrariesDialogTest, BarsFollowDefaultsAndMessage)
{
    // The defaults bar and the message bar are each shown only when their input is non-empty; the
    // actions bar and the list are always shown.
    struct Case { QStringList defaults; QString message; bool defaultsShown; bool messageShown; };
    const Case cases[] = {
        {{}, {}, false, false},
        {{QStringLiteral("/d/one"), QStringLiteral("/d/two")}, {}, true, false},
        {{}, QStringLiteral("Unable to find libraries. Manually enter them to proceed."), false, true},
        {{QStringLiteral("/d/one")}, QStringLiteral("msg"), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        DialogDriver d({}, c.defaults, c.message);
        EXPECT_EQ(d.dialog.windowTitle(), QStringLiteral("Manually Enter Libraries"));
        EXPECT_EQ(d.bar("defaultLibrariesBar")->isVisible(), c.defaultsShown);
        EXPECT_EQ(d.bar("messageBar")->isVisible(), c.messageShown);
        EXPECT_TRUE(d.bar("actionsToolBar")->isVisible());
        EXPECT_TRUE(d.list()->isVisible());
        QStringList texts;
        for (const QLabel *label : d.dialog.findChildren<QLabel *>())
            texts.append(label->text());
        if (c.defaultsShown) {
            // The label joins the intro text and every default path with newlines, e.g.
            // "...Default Libraries =\n/d/one\n/d/two" for the second row.
            EXPECT_TRUE(texts.contains(QStringLiteral("Default libraries found. If no custom paths are provided the "
                                                      "default will be used. Default Libraries =\n")
                                       + c.defaults.join(QLatin1Char('\n'))));
        }
        if (c.messageShown) {
            EXPECT_TRUE(texts.contains(c.message));
        }
    }
}

TEST_F(KvChangeLibrariesDialogTest, ActionsHaveIconsAndToolTipsInOrder)
{
    DialogDriver d({});
    const QList<QAction *> actions = d.bar("actionsToolBar")->actions();
    // Seven toolbar entries in order; the empty string marks the one separator between the add
    // action and the selection actions.
    const QStringList expected = {
        QStringLiteral("Download and include the latest default device-db."),
        QStringLiteral("Add a location."),
        QString(),   // separator
        QStringLiteral("Edit the selected location."),
        QStringLiteral("Delete the selected location."),
        QStringLiteral("Move the selected location up in the order."),
        QStringLiteral("Move the selected location down in the order."),
    };
    ASSERT_EQ(actions.size(), expected.size());
    for (int i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].isEmpty());
        if (actions[i]->isSeparator())
            continue;
        EXPECT_EQ(actions[i]->toolTip(), expected[i]);
        // An action's text is either empty or the same as its tooltip, so no other label can
        // appear on a button.
        EXPECT_TRUE(actions[i]->text().isEmpty() || actions[i]->text() == actions[i]->toolTip());
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
    EXPECT_EQ(d.bar("actionsToolBar")->iconSize(), QSize(16, 16));
    EXPECT_EQ(d.list()->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(KvChangeLibrariesDialogTest, MissingLocationsAreMarkedUntilEdited)
{
    DialogDriver d({existing, missing});
    ASSERT_EQ(d.list()->count(), 2);
    // The existing location gets no icon and no tooltip; the missing one carries an icon and the
    // "Not found on disk." tooltip.
    EXPECT_TRUE(d.list()->item(0)->icon().isNull());
    EXPECT_TRUE(d.list()->item(0)->toolTip().isEmpty());
    EXPECT_FALSE(d.list()->item(1)->icon().isNull());
    EXPECT_EQ(d.list()->item(1)->toolTip(), QStringLiteral("Not found on disk."));

    d.select(1);
    d.answers = {other};
    d.click("editAction");
    // Edit opens the chooser at the selected item's current path even when that path does not
    // exist.
    ASSERT_EQ(d.starts, QStringList{missing});
    EXPECT_EQ(d.captions, QStringList{QStringLiteral("Select a location.")});
    EXPECT_EQ(d.filters, QStringList{QStringLiteral("Library (devicesupport.xml props.json)")});
    EXPECT_EQ(d.list()->item(1)->text(), other);
    EXPECT_TRUE(d.list()->item(1)->icon().isNull());
    EXPECT_TRUE(d.list()->item(1)->toolTip().isEmpty());
    EXPECT_EQ(d.currentRow(), 1);
    // A successful edit also stores the chosen file as the start for the next chooser.
    EXPECT_EQ(storedHint(), other);
    EXPECT_EQ(d.dialog.libraries(), (QStringList{existing, other}));

    // A cancelled file dialog changes nothing.
    d.click("editAction");
    EXPECT_EQ(d.dialog.libraries(), (QStringList{existing, other}));
}

TEST_F(KvChangeLibrariesDialogTest, EnabledStatesFollowSelection)
{
    struct Case { int count; int selected; std::vector<bool> states; };
    const Case cases[] = {
        {0, -1, {false, false, false, false}},
        {3, -1, {false, false, false, false}},
        {1, 0, {true, true, false, false}},
        {3, 0, {true, true, false, true}},
        {3, 1, {true, true, true, true}},
        {3, 2, {true, true, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.selected);
        QStringList hints;
        for (int i = 0; i < c.count; ++i)
            hints.append(QStringLiteral("/lib%1/props.json").arg(i));
        DialogDriver d(hints);
        if (c.selected >= 0)
            d.select(c.selected);
        EXPECT_EQ(d.enabledStates(), c.states);
        EXPECT_TRUE(d.action("addAction")->isEnabled());
        EXPECT_TRUE(d.action("downloadAction")->isEnabled());
    }
}

TEST_F(KvChangeLibrariesDialogTest, ReorderAndAccept)
{
    const QStringList hints = {QStringLiteral("/a/props.json"), QStringLiteral("/b/props.json"),
                               QStringLiteral("/c/props.json")};
    DialogDriver d(hints);
    // Moving down keeps the moved item selected: row 0 becomes row 1, then row 2, where move down
    // turns disabled.
    d.select(0);
    d.click("moveDownAction");
    EXPECT_EQ(d.dialog.libraries(), (QStringList{hints[1], hints[0], hints[2]}));
    EXPECT_EQ(d.currentRow(), 1);
    d.click("moveDownAction");
    EXPECT_EQ(d.currentRow(), 2);
    EXPECT_EQ(d.enabledStates(), (std::vector<bool>{true, true, true, false}));

    // Out of range moves are refused, also when triggered directly.
    d.action("moveDownAction")->trigger();
    EXPECT_EQ(d.dialog.libraries(), (QStringList{hints[1], hints[2], hints[0]}));
    d.select(0);
    d.action("moveUpAction")->trigger();
    EXPECT_EQ(d.dialog.libraries(), (QStringList{hints[1], hints[2], hints[0]}));

    d.select(1);
    d.click("moveUpAction");
    EXPECT_EQ(d.dialog.libraries(), (QStringList{hints[2], hints[1], hints[0]}));

    auto *buttons = d.dialog.findChild<QDialogButtonBox *>();
    // Accepting keeps the reordered list as the dialog's result.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.dialog.libraries(), (QStringList{hints[2], hints[1], hints[0]}));
}

TEST_F(KvChangeLibrariesDialogTest, DeleteLeavesNothingSelected)
{
    DialogDriver d({existing, other, missing});
    d.select(1);
    d.click("deleteAction");
    EXPECT_EQ(d.dialog.libraries(), (QStringList{existing, missing}));
    // A delete leaves no row selected, so every action that needs a selection turns disabled.
    EXPECT_TRUE(d.list()->selectedItems().isEmpty());
    EXPECT_EQ(d.enabledStates(), (std::vector<bool>{false, false, false, false}));

    // With nothing selected the actions do nothing, even when triggered directly.
    for (const char *name : {"editAction", "deleteAction", "moveUpAction", "moveDownAction"})
        d.action(name)->trigger();
    EXPECT_EQ(d.dialog.libraries(), (QStringList{existing, missing}));
    // starts stays empty, which shows the edit action never opened the chooser.
    EXPECT_TRUE(d.starts.isEmpty());
}

TEST_F(KvChangeLibrariesDialogTest, AddStartsAtLastChosenFileAndOutlivesCancel)
{
    {
        DialogDriver d({});
        d.answers = {existing, QString(), other};
        d.click("addAction");
        d.click("addAction");   // cancelled
        d.click("addAction");
        ASSERT_EQ(d.starts.size(), 3);
        // With no stored hint the first chooser starts at the current folder; after that each one
        // starts at the last chosen file, and a cancel (empty answer) leaves that unchanged.
        EXPECT_EQ(d.starts[0], QDir::currentPath());
        EXPECT_EQ(d.starts[1], existing);
        EXPECT_EQ(d.starts[2], existing);
        EXPECT_EQ(d.dialog.libraries(), (QStringList{existing, other}));
        EXPECT_EQ(d.currentRow(), 1);
        EXPECT_TRUE(d.list()->item(1)->icon().isNull());

        auto *buttons = d.dialog.findChild<QDialogButtonBox *>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    }
    // The hint was stored when the file was chosen, so it survives cancelling the dialog and is
    // the start for a new dialog.
    EXPECT_EQ(storedHint(), other);
    DialogDriver next({});
    next.click("addAction");
    EXPECT_EQ(next.starts, QStringList{other});
    EXPECT_TRUE(next.dialog.libraries().isEmpty());
}

TEST_F(KvChangeLibrariesDialogTest, DownloadAddsOrUnmarksDescriptionFile)
{
    QTemporaryDir db;
    const QString dbXml = db.filePath(QStringLiteral("devicesupport.xml"));
    const QString dbJson = db.filePath(QStringLiteral("props.json"));

    // Listed before the file existed: the item loses its mark, nothing is added.
    DialogDriver d({existing, dbXml});
    ASSERT_FALSE(d.list()->item(1)->icon().isNull());
    kvtest::writeFile(dbXml, "<DeviceSupportLibrary/>");
    kvtest::writeFile(dbJson, "{}");
    // The provider hands over the folder of a fake device-db, in which the dialog looks for
    // devicesupport.xml and props.json.
    d.dialog.setDeviceDbProvider([&] { return KvResultOrError<QDir>(QDir(db.path())); });
    d.click("downloadAction");
    // dbXml is already listed, so the download only clears its mark instead of adding it a second
    // time.
    EXPECT_EQ(d.dialog.libraries(), (QStringList{existing, dbXml}));
    EXPECT_TRUE(d.list()->item(1)->icon().isNull());
    EXPECT_TRUE(d.list()->item(1)->toolTip().isEmpty());
    // The wait cursor shown during the download is gone once the click returns.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Only "props.json": appended and selected.
    QFile::remove(dbXml);
    d.click("downloadAction");
    // With only props.json present it is appended and selected; the earlier entry for the removed
    // xml file stays in the list.
    EXPECT_EQ(d.dialog.libraries(), (QStringList{existing, dbXml, dbJson}));
    EXPECT_EQ(d.currentRow(), 2);

    // Neither file: nothing happens.
    QFile::remove(dbJson);
    d.click("downloadAction");
    EXPECT_EQ(d.dialog.libraries().size(), 3);
}

TEST_F(KvChangeLibrariesDialogTest, FailedDownloadShowsErrorAndKeepsList)
{
    struct Case { const char *what; KvChangeLibrariesDialog::DeviceDbProvider provider; const char *message; };
    const Case cases[] = {
        {"error result",
         [] { return KvResultOrError<QDir>(makeErrorInfo(QStringLiteral("Failed to obtain latest device-db."))); },
         "Failed to obtain latest device-db."},
        {"throwing provider", []() -> KvResultOrError<QDir> { throw std::runtime_error("network down"); },
         "Failed to obtain latest device-db."},
        {"provider throwing something else", []() -> KvResultOrError<QDir> { throw 42; },
         "Failed to obtain latest device-db."},
        {"no provider installed", nullptr, "Failed to obtain latest device-db."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DialogDriver d({existing});
        if (c.provider)
            d.dialog.setDeviceDbProvider(c.provider);
        QString shownText;
        // The error box is modal and blocks inside the click, so this zero-time timer, queued
        // beforehand, runs inside its event loop, reads the text and presses Ok.
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shownText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        d.click("downloadAction");
        EXPECT_EQ(shownText.toStdString(), c.message);
        // Every failing case leaves the list exactly as it was.
        EXPECT_EQ(d.dialog.libraries(), QStringList{existing});
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(KvChangeLibrariesDialogTest, SchemeIconsFollowPalette)
{
    const QPalette saved = QApplication::palette();
    DialogDriver d({});
    auto image = [](const QIcon &icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    const QImage lightDelete = image(d.action("deleteAction")->icon());
    QPalette dark = saved;
    // A dark window colour must switch the actions to the dark image set; restoring the saved
    // palette must bring back the first images.
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    QApplication::setPalette(dark);
    QApplication::processEvents();
    // Icons are compared through their rendered 16×16 images.
    EXPECT_EQ(image(d.action("deleteAction")->icon()), image(QIcon(QStringLiteral(":/images/dark/delete"))));
    EXPECT_EQ(image(d.action("downloadAction")->icon()), image(QIcon(QStringLiteral(":/images/dark/globe"))));
    QApplication::setPalette(saved);
    QApplication::processEvents();
    EXPECT_EQ(image(d.action("deleteAction")->icon()), lightDelete);
}

TEST(KvAppSettings, IniFileUnderGenericDataFolder)
{
    // One store per process, made by the test program at its start in its private home.
    QSettings *settings = KvAppSettings::settings();
    // Two calls return the same pointer: there is one store per process.
    EXPECT_EQ(settings, KvAppSettings::settings());
    EXPECT_EQ(settings->format(), QSettings::IniFormat);
    // The expected file is <generic data folder>/<fixed vendor and product folders>/<application
    // name>.ini, where the generic data folder lies in the private home that main sets up.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Tessaly_Technologies_AG/Orvane/")
                             + KvAppSettings::settingsApplicationName() + QStringLiteral(".ini");
    EXPECT_EQ(settings->fileName(), expected);
    EXPECT_FALSE(KvAppSettings::settingsApplicationName().isEmpty());
}
