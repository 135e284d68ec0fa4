// The parameter view against the stand-in back end serving the sample design, its hooks
// wired as the main window wires them: an edit is sent as the parameter's new value, and
// the view is refilled with the location's parameters after the change.

#include "tests/common/kvurlrecorder.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/paramview/paramviewtestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/paramview/kvparamchoicewidget.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;

namespace {

// The device and the two locations of the sample design the tests open. The uart holds the baud,
// flow, parity and guide rows, and the pin holds the label row.
const QString kDevice = QStringLiteral("dev0");
const QString kUart = QStringLiteral("uart[0]");
const QString kPin = QStringLiteral("port[0].pin[0]");

class ParamViewRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // gtest does not run a test body after a skip or fatal failure in SetUp, so returning here
        // leaves no manager or view half made.
        if (IsSkipped() || HasFatalFailure())
            return;
        KvAppSettings::settings()->remove(QStringLiteral("KvParamViewWidget"));
        makeManager();
        // The sample design must open before the view exists, so the first refill has parameters
        // to read.
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
        m_view = std::make_unique<KvParamViewWidget>();
        // The main window's set-value road: a failure is shown, then the view shows the
        // location's parameters as the back end has them now.
        m_view->commitUserEditHandler = [this](const ZelParamView &param, const QString &value) {
            const KvErrorInfo result = m_manager->setParameterValue(
                kDevice,
                std::make_unique<KvLocationInfoLocation>(kDevice, m_location, QString(), param.id(),
                                                         param.displayName()),
                m_location, m_location, param.id(), param.displayName(), value);
            if (!result.isSuccess())
                m_failures << QStringLiteral("Failed to set parameter: %1").arg(result.message());
            // The refill runs after a failure too, so the view goes back to the value the back end
            // kept. The out-of-range test depends on this.
            refill();
        };
        // Display names come from the manager, so the parity combo lists "Even" while the
        // committed value is "even".
        m_view->choiceDisplayNameProvider = [this](const QString &device, const QString &location,
                                                   const QString &paramId, const QString &choice) {
            return m_manager->getParameterChoiceDisplayName(device, location, paramId, choice);
        };
        // Both hooks point at the suite's library folder, and the base folder ignores which
        // document asks. A relative link is therefore resolved there, and files outside it are
        // refused.
        m_view->documentFolders = [this] { return QStringList{m_suite->libraryDir()}; };
        m_view->documentBaseFolder = [this](const QString &) { return m_suite->libraryDir(); };
    }

    void TearDown() override
    {
        m_view.reset();
        KvAppSettings::settings()->remove(QStringLiteral("KvParamViewWidget"));
        StandInRoadTest::TearDown();
    }

    void show(const QString &location)
    {
        m_location = location;
        refill();
    }

    void refill()
    {
        // processServerMessages runs before any read, so the enabled state and parameters below
        // reflect whatever it updates.
        m_manager->processServerMessages();
        // The location serves as both location and title, and the enabled flag comes from the
        // manager.
        m_view->setParameters(kDevice, m_location, m_location, m_manager->isLocationEnabled(kDevice, m_location),
                              m_manager->getParameters(kDevice, m_location), false, {}, {});
    }

    QTreeWidgetItem *row(const QString &paramId) const
    {
        QTreeWidgetItem *found = nullptr;
        // Depth-first from the invisible root. Group rows such as "Timing" are walked into, the
        // search stops at the first row whose UserRole holds the id, and it yields nullptr if none
        // does.
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            for (int i = 0; i < item->childCount() && !found; ++i) {
                if (item->child(i)->data(0, Qt::UserRole).toString() == paramId)
                    found = item->child(i);
                else
                    walk(item->child(i));
            }
        };
        walk(m_view->treeWidget()->invisibleRootItem());
        return found;
    }

    /// The row's editor of that object name (the choice widgets have none).
    template <typename W> W *editor(const QString &paramId, const char *objectName) const
    {
        QTreeWidgetItem *item = row(paramId);
        if (!item)
            return nullptr;
        QWidget *cell = m_view->treeWidget()->itemWidget(item, 1);
        if (!cell)
            return nullptr;
        // With the name "", a choice widget matches as the cell itself, which has no object name.
        // Otherwise findChild searches the cell's descendants recursively.
        if (cell->objectName() == QLatin1String(objectName))
            return qobject_cast<W *>(cell);
        return cell->findChild<W *>(QString::fromLatin1(objectName));
    }

    /// Replaces the editor's text by typing and presses Enter, as the user does.
    static void typeOver(QLineEdit *edit, const QString &text)
    {
        // Selecting everything first makes the typed keys replace the old text. Return then makes
        // the line edit emit editingFinished, which starts the commit.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QString backEndValue(const QString &location, const QString &paramId) const
    {
        // Reads the manager directly, so a check does not depend on what the view shows.
        return m_manager->getParameterValue(kDevice, location, paramId);
    }

    std::unique_ptr<KvParamViewWidget> m_view;
    QString m_location;
    QStringList m_failures;
    // The link test reads its opened list to see which URLs reached the URL handler.
    UrlRecorder m_urls;
};

} // namespace

TEST_F(ParamViewRoad, EditorsReachTheBackEndAndTheRefillShowsTheNewValue)
{
    show(kUart);
    ASSERT_NE(row(QStringLiteral("baudRate")), nullptr);
    EXPECT_EQ(row(QStringLiteral("baudRate"))->parent()->text(0), "Timing");

    auto *baud = editor<QLineEdit>(QStringLiteral("baudRate"), "TEST_NUMBER_EDITOR");
    ASSERT_NE(baud, nullptr);
    EXPECT_EQ(baud->text(), "115200");
    // The status tip is built from the baud rate's range, 1200 to 3000000 with step 1.
    EXPECT_EQ(baud->statusTip(), "Enter a number between 1200 and 3000000 with a step of 1.");
    typeOver(baud, QStringLiteral("9600"));
    EXPECT_EQ(backEndValue(kUart, QStringLiteral("baudRate")), "9600");
    // The commit hook refills the view, which may replace the editor, so each editor is looked up
    // again before its new value is checked.
    baud = editor<QLineEdit>(QStringLiteral("baudRate"), "TEST_NUMBER_EDITOR");
    ASSERT_NE(baud, nullptr);
    EXPECT_EQ(baud->text(), "9600");

    auto *flow = editor<QCheckBox>(QStringLiteral("flowControl"), "TEST_BOOL_EDITOR");
    ASSERT_NE(flow, nullptr);
    EXPECT_FALSE(flow->isChecked());
    flow->click();
    EXPECT_EQ(backEndValue(kUart, QStringLiteral("flowControl")), "true");
    flow = editor<QCheckBox>(QStringLiteral("flowControl"), "TEST_BOOL_EDITOR");
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(flow->isChecked());

    // The empty object name selects the choice widget itself, as described at editor.
    auto *parity = editor<KvParamChoiceWidget>(QStringLiteral("parity"), "");
    ASSERT_NE(parity, nullptr);
    KvComboBox *combo = parity->combo();
    EXPECT_EQ(combo->objectName(), "TEST_COMBO");
    const int even = combo->findText(QStringLiteral("Even"));
    ASSERT_GE(even, 0);
    // Changing the combo's index commits on its own, without Enter.
    combo->setCurrentIndex(even);
    EXPECT_EQ(backEndValue(kUart, QStringLiteral("parity")), "even");
    parity = editor<KvParamChoiceWidget>(QStringLiteral("parity"), "");
    ASSERT_NE(parity, nullptr);
    EXPECT_EQ(parity->combo()->currentText(), "Even");
    EXPECT_EQ(parity->value(), "even");

    // A pin's net label, in the view refilled with the pin's parameters.
    show(kPin);
    auto *label = editor<QLineEdit>(QStringLiteral("label"), "TEST_STRING_EDITOR");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Red LED");
    // The typed spaces are trimmed before the value reaches the back end, which stores "Status
    // LED".
    typeOver(label, QStringLiteral(" Status LED  "));
    EXPECT_EQ(backEndValue(kPin, QStringLiteral("label")), "Status LED");
    label = editor<QLineEdit>(QStringLiteral("label"), "TEST_STRING_EDITOR");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Status LED");
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join('\n').toStdString();

    // The uart's values are still those set above when it is shown again.
    show(kUart);
    EXPECT_EQ(editor<QLineEdit>(QStringLiteral("baudRate"), "TEST_NUMBER_EDITOR")->text(), "9600");
    // Pending events are handled before the fixture destroys the view.
    QApplication::processEvents();
}

TEST_F(ParamViewRoad, OutOfRangeBaudRateIsRefusedAndTheOldValueStays)
{
    show(kUart);
    auto *baud = editor<QLineEdit>(QStringLiteral("baudRate"), "TEST_NUMBER_EDITOR");
    ASSERT_NE(baud, nullptr);
    // 5 is below the minimum of 1200, so the back end refuses it. The hook records exactly one
    // failure and refills, and the editor shows 115200 again.
    typeOver(baud, QStringLiteral("5"));
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_TRUE(m_failures.first().startsWith("Failed to set parameter: ")) << m_failures.first().toStdString();
    EXPECT_EQ(backEndValue(kUart, QStringLiteral("baudRate")), "115200");
    baud = editor<QLineEdit>(QStringLiteral("baudRate"), "TEST_NUMBER_EDITOR");
    ASSERT_NE(baud, nullptr);
    EXPECT_EQ(baud->text(), "115200");
    QApplication::processEvents();
}

TEST_F(ParamViewRoad, DocumentLinkReachesOnlyTheUrlHandler)
{
    show(kUart);
    QTreeWidgetItem *guide = row(QStringLiteral("guide"));
    ASSERT_NE(guide, nullptr);
    auto *link = qobject_cast<QLabel *>(m_view->treeWidget()->itemWidget(guide, 1));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->objectName(), "TEST_DOC_EDITOR");
    // The label must not open links itself, so every activation goes through the view's handling.
    EXPECT_FALSE(link->openExternalLinks());
    EXPECT_TRUE(link->text().contains("UART user guide"));

    // The sample's relative address is the declaring library's document, whatever the
    // current folder holds; the current folder stays as it was.
    const QString current = QDir::currentPath();
    const QString library = m_suite->libraryDir();
    // canonicalFilePath is empty when the file is missing, which the assert below turns into a
    // clear failure.
    const QString document = QFileInfo(QDir(library).filePath(QStringLiteral("uart.html"))).canonicalFilePath();
    ASSERT_FALSE(document.isEmpty()) << "the sample library has its UART guide";
    // The relative address "uart.html" must resolve to the library's file, not one in the current
    // folder, and yield exactly one local-file URL.
    emit link->linkActivated(QStringLiteral("uart.html"));
    ASSERT_EQ(m_urls.opened.size(), 1);
    EXPECT_EQ(m_urls.opened.first(), QUrl::fromLocalFile(document));
    EXPECT_EQ(QDir::currentPath(), current);

    // A file outside the library is refused with a message and reaches no handler.
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath(QStringLiteral("uart.html")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    QString refusal;
    // Captures the refusal text and closes the message box, so the modal dialog does not block
    // openDocumentLink.
    paramviewtest::whenModalShown([&refusal](QWidget *modal) {
        refusal = qobject_cast<QMessageBox *>(modal)->text();
        modal->close();
    });
    m_view->openDocumentLink(outside.fileName());
    EXPECT_TRUE(refusal.contains(outside.fileName())) << refusal.toStdString();
    // The count stays at the one URL from the library document, so the outside file reached no
    // handler.
    EXPECT_EQ(m_urls.opened.size(), 1);
}
