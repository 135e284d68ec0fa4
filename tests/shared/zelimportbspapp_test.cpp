/*
 * Tests that the import chooser emits directorySelected exactly once for a folder that suits its
 * kind, refuses an unsuitable folder with a message box and reopens its file dialog, and keeps its
 * saved dialog state when the user cancels. SetUp builds a fresh temporary tree with three
 * folders: one holding bsp.mk, one left empty and one holding a Makefile. The choose helper drives
 * the real QFileDialog and runs a timer that closes any modal message box, recording its text and
 * title for the tests to check afterwards.
 */
#include "shared/widgets/zelimportbspapp.h"

#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tessaly::zel::shared_toolkit;

namespace {

// Each test gets its own temporary root, so neither folders nor recorded box texts carry over from
// one test to the next.
class ImportChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The folder with bsp.mk is accepted for ImportBsp, and the refusal test uses it as the
        // wrong folder for ImportApplication.
        m_bsp = m_root.filePath(QStringLiteral("TARGET_KIT"));
        kvtest::writeFile(m_bsp + QStringLiteral("/bsp.mk"), "DEVICE=x\n");
        // Created by mkpath but left empty, so it holds no bsp.mk and is refused for ImportBsp.
        m_notBsp = m_root.filePath(QStringLiteral("TARGET_EMPTY"));
        QDir().mkpath(m_notBsp);
        m_app = m_root.filePath(QStringLiteral("app"));
        kvtest::writeFile(m_app + QStringLiteral("/Makefile"), "all:\n");
    }

    /// Opens the chooser's dialog, picks the folder and accepts; a refusal box is closed and
    /// its text kept.
    void choose(ZelImportBspApp &chooser, const QString &folder)
    {
        chooser.openDialog();
        QFileDialog *dialog = chooser.fileDialog();
        ASSERT_TRUE(dialog->isVisible());
        // The dialog shows the parent folder and the target is selected inside it; the refusal
        // test later expects the reopened dialog to be back in this same parent.
        dialog->setDirectory(QFileInfo(folder).path());
        dialog->selectFile(folder);
        // The timer can only fire while a nested event loop runs inside the accept call below,
        // such as the loop a modal refusal box starts; the timer is destroyed when choose returns.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            // When the active modal widget is not a QMessageBox, or there is none, the cast yields
            // null and that tick does nothing.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxTexts << box->text();
                boxTitles << box->windowTitle();
                box->done(QMessageBox::Close);
            }
        });
        closer.start(10);
        // With the default connection in the same thread, accept runs directly, so the chooser's
        // check and any refusal box finish before choose returns.
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QTemporaryDir m_root;
    QString m_bsp;
    QString m_notBsp;
    QString m_app;
    // Filled by the timer in choose; the refusal test clears only boxTexts for each case, so it
    // reads boxTitles through last().
    QStringList boxTexts;
    QStringList boxTitles;
    QWidget m_parent;
};

} // namespace

TEST_F(ImportChooser, SuitableFoldersAreReportedOnce)
{
    struct Case
    {
        int kind;
        QString folder;
    };
    // Each kind is paired with the folder that suits it.
    const Case cases[] = {{ZelImportBspApp::ImportBsp, m_bsp}, {ZelImportBspApp::ImportApplication, m_app}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        ZelImportBspApp chooser(c.kind, &m_parent);
        QSignalSpy selected(&chooser, &ZelImportBspApp::directorySelected);
        choose(chooser, c.folder);
        ASSERT_EQ(selected.size(), 1);
        // The signal's single argument carries a QDir, which must equal the chosen folder.
        EXPECT_EQ(selected.first().first().value<QDir>(), QDir(c.folder));
        EXPECT_FALSE(chooser.fileDialog()->isVisible());
        // An accepted choice leaves saved dialog state, and the cancel test relies on this.
        EXPECT_FALSE(chooser.dialogState().isEmpty());
        EXPECT_TRUE(boxTexts.isEmpty());
    }
}

TEST_F(ImportChooser, RefusedFolderIsExplainedAndTheDialogReopens)
{
    struct Case
    {
        int kind;
        QString folder;
        const char *what;
    };
    // Each kind gets a folder that does not suit it, and what supplies %2 in the expected message.
    const Case cases[] = {
        {ZelImportBspApp::ImportBsp, m_notBsp, "BSP"},
        {ZelImportBspApp::ImportApplication, m_bsp, "application"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxTexts.clear();
        ZelImportBspApp chooser(c.kind, &m_parent);
        QSignalSpy selected(&chooser, &ZelImportBspApp::directorySelected);
        choose(chooser, c.folder);
        EXPECT_TRUE(selected.isEmpty());
        ASSERT_EQ(boxTexts.size(), 1);
        EXPECT_EQ(boxTitles.last(), QStringLiteral("Location"));
        EXPECT_EQ(boxTexts.first(), QStringLiteral("Directory '%1' does not appear to be a Orvane™ %2. Select "
                                                   "another directory.")
                                        .arg(c.folder, QString::fromUtf8(c.what)));
        // Back where the user was.
        EXPECT_TRUE(chooser.fileDialog()->isVisible());
        // The dialog reopens in the parent of the refused folder, where choose had put it.
        EXPECT_EQ(chooser.fileDialog()->directory().path(), QFileInfo(c.folder).path());
        // The reopened dialog is closed before the chooser goes out of scope.
        chooser.fileDialog()->reject();
    }
}

// After one accepted choice, cancelling must leave dialogState unchanged, and the next open must
// show the root that held the accepted folder, not the folder browsed before the cancel.
TEST_F(ImportChooser, CancelKeepsTheStateOfTheLastAcceptedChoice)
{
    ZelImportBspApp chooser(ZelImportBspApp::ImportBsp, &m_parent);
    QSignalSpy selected(&chooser, &ZelImportBspApp::directorySelected);
    choose(chooser, m_bsp);
    const QByteArray state = chooser.dialogState();
    ASSERT_FALSE(state.isEmpty());

    chooser.openDialog();
    // Browsing elsewhere before rejecting would change the state if a cancel saved it.
    chooser.fileDialog()->setDirectory(m_app);
    chooser.fileDialog()->reject();
    EXPECT_EQ(chooser.dialogState(), state);
    EXPECT_EQ(selected.size(), 1);

    chooser.openDialog();
    // Reopening restores the accepted state, so the dialog shows the parent of m_bsp.
    EXPECT_EQ(chooser.fileDialog()->directory().path(), QDir(m_root.path()).path());
    chooser.fileDialog()->reject();
}
