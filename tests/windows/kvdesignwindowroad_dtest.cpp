// The design-file window over the real design-file manager and the stand-in back end:
// open, the stand-in's notices in the Notice List, an edit, save and the close prompt, and
// the save status through undo and redo, which the back end answers with a complete refresh.

#include "tests/common/qtprinters.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/windows/kvdesignwindowtestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticesetview.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::config_toolkit;

namespace {

// The device and pin that the edits in this file target.
const QString kDevice = QStringLiteral("dev0");
const QString kPin = QStringLiteral("port[0].pin[0]");

class DesignWindowRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // Nothing is set up if the base fixture skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Clears the notice view's stored settings so they start from defaults.
        KvAppSettings::settings()->remove(QStringLiteral("KvNoticeSetView"));
        makeManager();
        m_window = std::make_unique<TestDesignWindow>(m_manager.get(), nullptr, true);
    }

    void TearDown() override
    {
        // The window was given the manager as a raw pointer, so it is destroyed before the base
        // TearDown.
        m_window.reset();
        StandInRoadTest::TearDown();
    }

    QStringList noticeMessages() const
    {
        QStringList messages;
        // Reads column 2 of each top-level row of the tree named TEST_VIEW; a missing tree gives
        // an empty list.
        const auto *tree = m_window->noticeView->findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
            messages.append(tree->topLevelItem(i)->text(2));
        return messages;
    }

    /// Enables the resource's personality through the manager, as its check box does.
    void enable(const QString &locationId, const QString &display)
    {
        const KvErrorInfo result = m_manager->enablePersonality(
            kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, locationId, QString(), QString(), display),
            locationId, display);
        ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
        // Delivers the back end's answer, so the window has taken the change before the test
        // checks it.
        m_manager->processServerMessages();
    }

    /// Undoes or redoes one step and lets the window take the back end's answer.
    void step(bool undo)
    {
        if (undo)
            m_manager->undoStack()->undo();
        else
            m_manager->undoStack()->redo();
        m_manager->processServerMessages();
    }

    QString statusText() const { return m_window->saveStatus.textLabel->text(); }

    std::unique_ptr<TestDesignWindow> m_window;
};

TEST_F(DesignWindowRoad, OpenEditSaveAndClose)
{
    const QString design = m_suite->designPath();
    const QString display = QGuiApplication::applicationDisplayName();
    ASSERT_TRUE(m_window->loadFile(design));
    // [*] is Qt's placeholder for the modified mark in a window title.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("%1[*] - %2").arg(design, display));
    EXPECT_EQ(m_window->recentFileList().first(), design);
    EXPECT_EQ(noticeMessages(), QStringList{"VM0S32-QFN32: 7 of 19 resources enabled."});
    // Two log files are expected; on failure their names are printed.
    EXPECT_EQ(m_window->logFiles.size(), 2) << m_window->logFiles.join(QLatin1Char('|')).toStdString();

    const KvErrorInfo edited = m_manager->setParameterValue(
        kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, kPin, QString(), QStringLiteral("label"), "Label"),
        kPin, QStringLiteral("P0.0"), QStringLiteral("label"), QStringLiteral("Label"), QStringLiteral("Green LED"));
    ASSERT_TRUE(edited.isSuccess()) << edited.message().toStdString();
    // The edit marks the window modified and the status says so.
    EXPECT_TRUE(m_window->isWindowModified());
    EXPECT_EQ(m_window->saveStatus.textLabel->text(), QStringLiteral("Changes are not saved"));

    // Saving clears the modified state and the status reports the save.
    m_window->saveAction->trigger();
    EXPECT_FALSE(m_window->isWindowModified());
    EXPECT_EQ(m_window->saveStatus.textLabel->text(), QStringLiteral("File saved, source code generated"));

    const KvErrorInfo again = m_manager->setParameterValue(
        kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, kPin, QString(), QStringLiteral("label"), "Label"),
        kPin, QStringLiteral("P0.0"), QStringLiteral("label"), QStringLiteral("Label"), QStringLiteral("Blue LED"));
    ASSERT_TRUE(again.isSuccess()) << again.message().toStdString();
    m_window->show();
    // Cancel on the save prompt stops the close: the file and the window stay.
    m_prompts->saveAnswer = QMessageBox::Cancel;
    EXPECT_FALSE(m_window->close());
    EXPECT_EQ(m_manager->fileName(), design);
    EXPECT_TRUE(m_window->isVisible());

    // No closes without saving: the file name is cleared, the title drops to the application name
    // and the notice list empties.
    m_prompts->saveAnswer = QMessageBox::No;
    EXPECT_TRUE(m_window->close());
    EXPECT_TRUE(m_manager->fileName().isEmpty());
    EXPECT_EQ(m_window->windowTitle(), display);
    EXPECT_TRUE(noticeMessages().isEmpty());
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DesignWindowRoad, SaveStatusFollowsTheModifiedStateThroughUndoAndRedo)
{
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath()));
    const QString notSaved = QStringLiteral("Changes are not saved");
    enable(QStringLiteral("spi[0]"), QStringLiteral("SPI 0"));
    enable(QStringLiteral("timer[0]"), QStringLiteral("Timer 0"));
    // Two enables give two undo commands; the window is at index 2 and modified.
    ASSERT_EQ(m_manager->undoStack()->count(), 2);
    EXPECT_EQ(statusText(), notSaved);

    struct Step
    {
        const char *name;
        bool undo;
        bool modified;
        QString text;
    };
    // The index runs from 2 through 1, 2, 1, 0, 1. Only index 0, the opened state, is unmodified,
    // with an empty status and no icon.
    const Step steps[] = {
        {"undo of the second change", true, true, notSaved},
        {"redo of the second change", false, true, notSaved},
        {"undo of the second change again", true, true, notSaved},
        {"undo to the opened state", true, false, QString()},
        {"redo of the first change", false, true, notSaved},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        step(s.undo);
        EXPECT_EQ(m_window->isWindowModified(), s.modified);
        EXPECT_EQ(statusText(), s.text);
        EXPECT_EQ(m_window->saveStatus.iconLabel->pixmap().isNull(), s.text.isEmpty());
    }

    // Undoing back to the saved state shows the save's outcome again, also after the back
    // end's refresh.
    m_window->saveAction->trigger();
    // The save happens at index 1, which becomes the state undo must return to.
    const QString saved = QStringLiteral("File saved, source code generated");
    ASSERT_EQ(statusText(), saved);
    // A third change moves to index 2.
    enable(QStringLiteral("port[0].pin[2]"), QStringLiteral("P0.2"));
    EXPECT_EQ(statusText(), notSaved);
    // Undoing to index 1, the saved state, clears the modified mark and shows the save's message
    // again.
    step(true);
    EXPECT_FALSE(m_window->isWindowModified());
    EXPECT_EQ(statusText(), saved);
    // Undoing past the save to index 0 differs from the saved file, so the window is modified
    // again.
    step(true);
    EXPECT_TRUE(m_window->isWindowModified());
    EXPECT_EQ(statusText(), notSaved);
}

} // namespace
