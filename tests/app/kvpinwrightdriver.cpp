/*
 * Drives the configurator window like a user: select the UART, retype its baud rate, save, and
 * then screenshot and close the window. Each step uses QTest input and then calls `waitFor`, which
 * keeps processing events until the expected state appears. A step that times out records an
 * E2E-FAIL line through `fail`, which ends the event loop with code 3, and the driver returns
 * straight away. `findParameterRow` and `parameterEditor` locate the editor by the parameter id
 * stored on its row. `clickLocation` walks the category tabs until one lists the location, and
 * `pageOutline` describes those tabs when that search fails.
 */
#include "tests/app/kvpinwrightdriver.h"

#include "app/kvconfiguratormainwindow.h"
#include "app/kvdeviceswidget.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/zellocationinfowidget.h"
#include "tests/app/kvrunobserver.h"
#include "tests/app/kvscreencheck.h"
#include "toolkit/paramview/kvparamviewwidget.h"
#include "toolkit/paramview/kvtreewidget.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFileInfo>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>

using velden::base_configurator::KvConfiguratorMainWindow;
using velden::base_configurator::KvHwResourcesWidget;
using velden::base_configurator::ZelLocationInfoWidget;

namespace kvtest {

namespace {

const QString kLocation = QStringLiteral("uart[0]");
const QString kParameter = QStringLiteral("baudRate");
const QString kNewValue = QStringLiteral("57600");

/// Processes events until the condition holds; false after the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    // Checks the condition before any waiting, so a condition that already holds returns at once.
    // Otherwise it polls every 10 ms until it holds or the deadline passes, and `qWait` processes
    // events in between.
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Searches depth-first from the invisible root and returns the first row whose column-0 `UserRole`
// string equals the id, or null if none matches.
QTreeWidgetItem *findParameterRow(QTreeWidget *tree, const QString &id)
{
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) -> QTreeWidgetItem * {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            if (child->data(0, Qt::UserRole).toString() == id)
                return child;
            if (QTreeWidgetItem *found = walk(child))
                return found;
        }
        return nullptr;
    };
    return walk(tree->invisibleRootItem());
}

/// The widget that takes the typing for the parameter: a spin box or a line edit.
QWidget *parameterEditor(KvConfiguratorMainWindow &window, const QString &id)
{
    auto *view = window.parameterPanel()->widget();
    QTreeWidget *tree = view->treeWidget();
    QTreeWidgetItem *row = findParameterRow(tree, id);
    if (!row || !window.parameterPanel()->isWidgetShown())
        return nullptr;
    QWidget *editor = tree->itemWidget(row, 1);
    if (!editor)
        return nullptr;
    if (qobject_cast<QAbstractSpinBox *>(editor) || qobject_cast<QLineEdit *>(editor))
        return editor;
    if (auto *spin = editor->findChild<QAbstractSpinBox *>())
        return spin;
    return editor->findChild<QLineEdit *>();
}

// Expects a spin box or a line edit, the only kinds `parameterEditor` returns.
QString editorText(QWidget *editor)
{
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        return spin->text();
    return qobject_cast<QLineEdit *>(editor)->text();
}

/// Shows the category tab that lists the location and clicks its row.
bool clickLocation(KvConfiguratorMainWindow &window, const QString &locationId)
{
    // Searches only the device tab that is currently shown.
    auto *page = qobject_cast<KvHwResourcesWidget *>(window.devices()->tabWidget()->currentWidget());
    if (!page)
        return false;
    for (int i = 0; i < page->tabWidget()->count(); ++i) {
        // A panel fills its rows once its tab is shown.
        page->tabWidget()->setCurrentIndex(i);
        QApplication::processEvents();
        // The panel is either the tab page itself or nested somewhere inside it.
        auto *panel = qobject_cast<ZelLocationInfoWidget *>(page->tabWidget()->widget(i));
        if (!panel)
            panel = page->tabWidget()->widget(i)->findChild<ZelLocationInfoWidget *>();
        QTreeWidgetItem *item = panel ? panel->itemForLocation(locationId) : nullptr;
        if (!item)
            continue;
        QTreeWidget *tree = item->treeWidget();
        // Scrolls the row into view first, so the centre of `visualItemRect` falls inside the
        // viewport and the click lands on the row.
        tree->scrollToItem(item);
        QApplication::processEvents();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        return true;
    }
    return false;
}

/// The device tabs' category tabs and their panels, for a failure message.
QString pageOutline(KvConfiguratorMainWindow &window)
{
    // Produces entries such as "device name: ClassName", followed by indented "tab: ClassName" or
    // "not made" for each category tab, joined with ';'.
    QStringList parts;
    QTabWidget *devices = window.devices()->tabWidget();
    for (int d = 0; d < devices->count(); ++d) {
        parts.append(QStringLiteral("device %1: %2").arg(devices->tabText(d), devices->widget(d)->metaObject()->className()));
        if (auto *page = qobject_cast<KvHwResourcesWidget *>(devices->widget(d))) {
            for (int i = 0; i < page->tabWidget()->count(); ++i)
                parts.append(QStringLiteral("  %1: %2").arg(
                    page->tabWidget()->tabText(i),
                    page->hasPanel(size_t(i)) ? page->panel(size_t(i))->widget()->metaObject()->className()
                                              : "not made"));
        }
    }
    return parts.join(QLatin1Char(';'));
}

void fail(const char *step, const QString &detail = QString())
{
    printRecord({QStringLiteral("E2E-FAIL"), QString::fromLatin1(step), detail});
    QCoreApplication::exit(3);
}

} // namespace

void driveSampleDesign(KvConfiguratorMainWindow &window)
{
    // A fixed geometry gives every run the same layout for the clicks and the screenshot.
    window.setGeometry(0, 0, 1200, 800);
    window.activateWindow();
    // An offscreen window need not become active; each step below waits for what it needs.
    (void)QTest::qWaitForWindowActive(&window, 5000);

    if (!waitFor([&] { return window.devices()->tabWidget()->count() > 0; }))
        return fail("device tabs");
    // When the variable is empty, both the screen check and the final screenshot are skipped.
    const QString screenshot = qEnvironmentVariable("KV_PINWRIGHT_TEST_SCREENSHOT");
    // Every tab and page as the X server shows it, beside the screenshot; the records say
    // what matched.
    if (!screenshot.isEmpty()) {
        (void)QTest::qWaitForWindowExposed(&window, 5000);
        checkScreen(window, QFileInfo(screenshot).absolutePath());
    }
    if (!clickLocation(window, kLocation))
        return fail("select resource", pageOutline(window));
    QWidget *editor = nullptr;
    // The lambda assigns `editor`, so it is non-null once the wait succeeds.
    if (!waitFor([&] { return (editor = parameterEditor(window, kParameter)) != nullptr; }))
        return fail("parameter editor");
    printRecord({QStringLiteral("SELECTED"), window.parameterDock()->windowTitle(), editorText(editor)});

    QTest::mouseClick(editor, Qt::LeftButton);
    // Ctrl+A selects the current value so the typed text replaces it. Return commits the edit, and
    // the window's modified flag then shows that the edit was accepted.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, kNewValue);
    QTest::keyClick(editor, Qt::Key_Return);
    if (!waitFor([&] { return window.isWindowModified(); }))
        return fail("edit", editorText(editor));

    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    // A successful Ctrl+S clears the modified flag, so that flag is what this step waits for.
    if (!waitFor([&] { return !window.isWindowModified(); }))
        return fail("save");
    printRecord({QStringLiteral("SAVED"), window.windowTitle()});

    // From the X server's picture of the window, as the user sees it.
    QTest::qWait(100);
    // Fails the run if either the grab or the save fails.
    if (!screenshot.isEmpty() && !window.screen()->grabWindow(window.winId()).save(screenshot))
        return fail("screenshot");
    window.close();
}

} // namespace kvtest
