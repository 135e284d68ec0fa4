// The configurator window's answers to its parameter view and its navigation, over the
// stand-in back end serving the sample design: edits through the Parameters dock, the
// refused value, the navigation table, a notice double-clicked in the Notice List, and
// the "&Update All Personalities" action.

#include "app/kvtreewidget.h"
#include "tests/app/kvapptestsupport.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/common/kvurlrecorder.h"
#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"
#include "tests/windows/kvdialoganswerer.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticesetview.h"
#include "toolkit/paramview/kvparamviewwidget.h"
#include "toolkit/paramview/zelparamview.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// The device id of the sample design, which every location lookup and back-end query in these
// tests names.
const QString kDev = QStringLiteral("dev0");

// Window tests that load the sample design into the fixture's window and then drive the Parameters
// dock, the navigation calls and the Notice List the way a user would.
class WindowEditsAndNavigation : public WindowRoadTest
{
protected:
    // Each step is an ASSERT inside a void helper, so a failure returns from this helper only and
    // the calling test goes on; a failed load prints the boxes the window showed.
    void openAndSelect(const QString &path, const QString &locationId)
    {
        ASSERT_TRUE(m_window->loadFile(path)) << m_prompts->shownText();
        ASSERT_TRUE(tabs()->gotoLocation(kDev, locationId));
        ASSERT_EQ(view()->currentLocationId(), locationId);
    }

    // The parameter view inside the Parameters dock, where the row editors and document links are
    // searched for.
    paramview::KvParamViewWidget *view() const { return m_window->parameterPanel()->widget(); }

    /// The line editor of a parameter row of the Parameters dock.
    QLineEdit *lineEditor(const QString &paramId) const
    {
        // Each row editor carries its ZelParamView in the "param" property; the first editor whose
        // id matches is returned, and nullptr when the selected location shows no such row.
        for (QLineEdit *line : view()->findChildren<QLineEdit *>()) {
            if (line->property("param").value<ZelParamView>().id() == paramId)
                return line;
        }
        return nullptr;
    }

    /// Types the text into the parameter's editor and finishes the edit, as the user does.
    void type(const QString &paramId, const QString &text)
    {
        QLineEdit *line = lineEditor(paramId);
        ASSERT_NE(line, nullptr) << paramId.toStdString();
        line->setText(text);
        // Setting the text alone commits nothing; emitting editingFinished is what the view
        // answers, as it would when the user leaves the field.
        emit line->editingFinished();
    }

    QString backEndValue(const QString &locationId, const QString &paramId)
    {
        // Pending server messages are handled before the read, so the value reflects the commit
        // that was just sent.
        m_manager->processServerMessages();
        return m_manager->getParameterValue(kDev, locationId, paramId);
    }

    bool hideParameters()
    {
        // The toggle action is triggered only while the dock is visible, since triggering it on a
        // hidden dock would show it again; the result lets callers assert that the dock ended
        // hidden.
        if (m_window->parameterDock()->isVisible())
            m_window->parameterDock()->toggleViewAction()->trigger();
        return !m_window->parameterDock()->isVisible();
    }
};

TEST_F(WindowEditsAndNavigation, AnEditInTheParametersDockIsOneUndoableChange)
{
    m_window->show();
    openAndSelect(m_suite->designPath(), QStringLiteral("uart[0]"));
    QUndoStack *stack = m_manager->undoStack();
    // One finished edit pushes exactly one undo command, named after the parameter's label rather
    // than its id.
    type(QStringLiteral("baudRate"), QStringLiteral("9600"));
    ASSERT_EQ(stack->count(), 1) << m_prompts->shownText();
    EXPECT_EQ(stack->text(0), "'Baud rate' Changed");
    EXPECT_EQ(backEndValue(QStringLiteral("uart[0]"), QStringLiteral("baudRate")), "9600");

    // The same value again sends nothing.
    type(QStringLiteral("baudRate"), QStringLiteral("9600"));
    // Zero-delay timers are run so that any deferred send or box would already have happened
    // before the count is checked.
    kvtest::runPendingZeroTimers();
    EXPECT_EQ(stack->count(), 1);
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
}

TEST_F(WindowEditsAndNavigation, ARefusedValueIsReportedAfterTheCommitAndTheEditorShowsTheDesignsValue)
{
    m_window->show();
    openAndSelect(m_suite->designPath(), QStringLiteral("uart[0]"));
    type(QStringLiteral("baudRate"), QStringLiteral("12"));
    // The failure box waits on a zero-delay timer, so straight after editingFinished nothing is
    // shown and the editor still holds the refused "12".
    EXPECT_TRUE(m_prompts->shown.empty()) << "the box waits until the commit has returned";
    ASSERT_EQ(lineEditor(QStringLiteral("baudRate"))->text(), "12");

    // Running the timers brings up the single failure box, with no busy indicator left over.
    kvtest::runPendingZeroTimers();
    ASSERT_EQ(m_prompts->shown.size(), 1u) << m_prompts->shownText();
    EXPECT_TRUE(m_prompts->shown[0].text.startsWith("Failed to set parameter: ")) << m_prompts->shownText();
    EXPECT_EQ(m_prompts->busy, 0);
    // The editor is looked up again instead of reusing the earlier pointer, and it now shows the
    // design's value, 115200.
    ASSERT_NE(lineEditor(QStringLiteral("baudRate")), nullptr);
    EXPECT_EQ(lineEditor(QStringLiteral("baudRate"))->text(), "115200");
    // A refused value leaves no undo command behind.
    EXPECT_EQ(m_manager->undoStack()->count(), 0);
}

TEST_F(WindowEditsAndNavigation, NavigationTable)
{
    m_window->show();
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath())) << m_prompts->shownText();
    // clk_hf is selected first, so each case can show whether navigation moved the selection away
    // from it.
    ASSERT_TRUE(tabs()->gotoLocation(kDev, QStringLiteral("clk_hf")));
    const struct
    {
        const char *what;
        QStringList path;
        bool found;
        QString selected; // the selection afterwards
        bool dockShown;
        QString box;
    } cases[] = {
        {"three-part path is silent", {"dev0", "uart[0]", ""}, false, "clk_hf", false, ""},
        {"empty location id", {"dev0", "", "", ""}, false, "clk_hf", false,
         "Cannot navigate. Resource location is not found."},
        {"unknown device", {"devX", "uart[0]", "", ""}, false, "clk_hf", false,
         "Failed to navigate to 'uart[0]' for device 'devX'. The location does not exist in the design."},
        {"no parameter id leaves the dock hidden", {"dev0", "sar[0]", "", ""}, true, "sar[0]", false, ""},
        {"a parameter id opens the hidden dock", {"dev0", "uart[0]", "", "parity"}, true, "uart[0]", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The dock is hidden before every case, so dockShown tells whether that navigation opened
        // it.
        ASSERT_TRUE(hideParameters());
        // A fresh answerer for each case, so that seen holds only the boxes of that case.
        kvtest::DialogAnswerer answers;
        // The road of undo and redo, which name the resource they change.
        KvGenericLocation target(QStringLiteral("target"), c.path);
        // The path reads device, location, then two more parts, the fourth holding the parameter
        // id; a three-part path fails with no box, while an empty location or an unknown device
        // fails with a box.
        EXPECT_EQ(m_manager->emitGotoLocation(&target, true), c.found);
        EXPECT_EQ(tabs()->currentSelection().id, c.selected);
        EXPECT_EQ(m_window->parameterDock()->isVisible(), c.dockShown);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(answers.seen.isEmpty());
        } else {
            ASSERT_EQ(answers.seen.size(), 1);
            EXPECT_EQ(answers.seen[0].text, c.box);
        }
    }
}

TEST_F(WindowEditsAndNavigation, ParameterLinksAndResourceNames)
{
    m_window->show();
    openAndSelect(m_suite->designPath(), QStringLiteral("clk_hf"));
    kvtest::DialogAnswerer answers;
    // A resource name is resolved through the aliases, here to uart[0]; an unknown name keeps the
    // selection and shows one box.
    view()->gotoResourceHandler(QStringLiteral("DEBUG_UART"));
    EXPECT_EQ(tabs()->currentSelection().id, "uart[0]");
    view()->gotoResourceHandler(QStringLiteral("NO_SUCH_NAME"));
    EXPECT_EQ(tabs()->currentSelection().id, "uart[0]");
    // An empty third argument still navigates, and this call adds no box.
    view()->gotoLocationHandler(kDev, QStringLiteral("port[0].pin[1]"), QString());
    EXPECT_EQ(tabs()->currentSelection().id, "port[0].pin[1]");
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text, "Cannot find a resource with the name 'NO_SUCH_NAME' to navigate to.");
}

TEST_F(WindowEditsAndNavigation, TheUartsUserGuideOpensFromTheDeclaringLibrary)
{
    m_window->show();
    openAndSelect(m_suite->designPath(), QStringLiteral("uart[0]"));
    QLabel *link = nullptr;
    // The document links are QLabels named TEST_DOC_EDITOR; the one whose parameter id is "guide"
    // is kept.
    for (QLabel *label : view()->findChildren<QLabel *>(QStringLiteral("TEST_DOC_EDITOR"))) {
        if (label->property("param").value<ZelParamView>().id() == QLatin1String("guide"))
            link = label;
    }
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QLatin1String("href=\"uart.html\""))) << link->text().toStdString();
    // The current folder is recorded to show that opening the link does not change it.
    const QString current = QDir::currentPath();
    // The canonical path is compared because the link is expected to open the canonical file URL,
    // so a symlinked path in the suite would not match.
    const QString guide =
        QFileInfo(QDir(m_suite->libraryDir()).filePath(QStringLiteral("uart.html"))).canonicalFilePath();
    ASSERT_FALSE(guide.isEmpty());

    kvtest::UrlRecorder urls;
    kvtest::DialogAnswerer answers;
    emit link->linkActivated(QStringLiteral("uart.html"));
    // The relative href resolves against the folder of the library that declares the UART, and it
    // opens without any box.
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl::fromLocalFile(guide)});
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_EQ(QDir::currentPath(), current);

    // A file outside the design's libraries is refused, with a box that says what opens.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("uart.html"));
    kvtest::writeFile(outside, "<html/>");
    // The call goes to openDocumentLink directly, with an absolute path that lies outside every
    // library of the design.
    view()->openDocumentLink(outside);
    // The count stays at the one earlier link, so the outside file was never opened.
    EXPECT_EQ(urls.opened.size(), 1);
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
    EXPECT_EQ(answers.seen[0].text,
              QStringLiteral("The document link \"%1\" was not opened: only web addresses and existing files of the "
                             "design's device-support libraries are opened.")
                  .arg(outside));
}

TEST_F(WindowEditsAndNavigation, ANoticeDoubleClickedInTheNoticeListSelectsItsResource)
{
    // Blanking the User button's label turns that pin into an error notice, which the Notice List
    // then shows.
    QByteArray design = kvtest::readFile(m_suite->designPath());
    design.replace("<Param id=\"label\" value=\"User button\"/>", "<Param id=\"label\" value=\"\"/>");
    const QString path = writeDesign(QStringLiteral("empty-label.velden"), design);
    m_window->show();
    openAndSelect(path, QStringLiteral("clk_hf"));
    // The dock is hidden so that the visibility check below proves the notice's parameter reopened
    // it.
    ASSERT_TRUE(hideParameters());

    auto *notices = m_window->findChild<KvNoticeSetView *>();
    ASSERT_NE(notices, nullptr);
    QTreeWidget *list = notices->findChild<QTreeWidget *>();
    ASSERT_NE(list, nullptr);
    QTreeWidgetItem *row = nullptr;
    // The first three columns are searched for P0.1; when several rows match, the last one wins.
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        if ((*it)->text(0).contains(QStringLiteral("P0.1")) || (*it)->text(1).contains(QStringLiteral("P0.1")) ||
            (*it)->text(2).contains(QStringLiteral("P0.1")))
            row = *it;
    }
    ASSERT_NE(row, nullptr) << "no notice of P0.1";
    kvtest::DialogAnswerer answers;
    // P0.1 is expected to lead to port[0].pin[1].
    emit list->itemDoubleClicked(row, 0);
    EXPECT_EQ(tabs()->currentSelection().id, "port[0].pin[1]");
    EXPECT_TRUE(m_window->parameterDock()->isVisible()) << "the notice names the parameter";
    EXPECT_TRUE(answers.seen.isEmpty());
}

TEST_F(WindowEditsAndNavigation, UpdateAllPersonalitiesReportsAndStandsOnTheUndoStack)
{
    m_window->show();
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath())) << m_prompts->shownText();
    QStringList groups;
    // The watcher is called for each modal dialog and reads the top-level group texts of the
    // report's tree.
    kvtest::ModalWatcher watcher([&groups](QDialog *dialog) {
        KvTreeWidget *tree = dialog->findChild<KvTreeWidget *>();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            groups << tree->topLevelItem(i)->text(0);
    });
    QAction *update = m_window->updateAllPersonalitiesMenuAction();
    ASSERT_TRUE(update->isEnabled());
    update->trigger();
    kvtest::runPendingZeroTimers();
    // Six blocks need no change and one is completed; the tree also ends with a group whose text
    // is empty.
    EXPECT_EQ(groups, (QStringList{"No Change Required (6)", "Complete (1)", ""}));
    ASSERT_GE(m_manager->undoStack()->count(), 1);
    // The update stands as the newest command on the undo stack.
    EXPECT_EQ(m_manager->undoStack()->text(m_manager->undoStack()->count() - 1), "Update Personalities");

    // A window closed before the report runs shows none.
    update->trigger();
    // The window is destroyed while the second report is still waiting on its timer, so
    // watcher.titles keeps the one dialog from before.
    m_window.reset();
    kvtest::runPendingZeroTimers();
    EXPECT_EQ(watcher.titles.size(), 1);
}

} // namespace
