// The hardware-resource page over the real design-file manager, served by the stand-in back
// end with the sample design, its categories from the test provider.

#include "panels/kvhwresourceswidget.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidget.h"
#include "tests/common/kvtestcategoryprovider.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/panels/kvpanelfixture.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/paramview/kvparamchoicewidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Every query, the page, the model and the locationChanged filter in SetUp use this one device id;
// reports for any other device are dropped.
const QString kDevice = QStringLiteral("dev0");

// Each test gets a fresh manager opened on the suite's design file with undo enabled, and a page
// built from that manager's locations for kDevice.
class PageRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // The base fixture may skip the test or fail; returning here leaves no page built, and
        // TearDown's reset of an empty pointer does nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Message boxes are recorded, never shown.
        KvPanelRegistry::setMaker(KvPanelKind::Plain, [](const KvPanelRequest &request) -> IKvLocationInfoWidget * {
            // Every Plain-kind panel the page creates is a RecordingPanel, which is what select()
            // and the tests cast the tab panels to.
            return new RecordingPanel(request.categories, request.manager, request.deviceId, false);
        });
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
        m_manager->enableUndo();
        KvLocationInfoModel::LocationsByCategory input;
        // Groups the device's available locations by their category name; kvtest::category turns
        // that name into the model's map key.
        for (const KvLocationInfo &location : m_manager->getAvailableLocations(kDevice))
            input[kvtest::category(location.categoryName())].push_back(location);
        auto *model = new KvLocationInfoModel(m_manager.get(), kDevice, input);
        // The category provider decides which tabs exist and their order, which
        // TabsBrowseTheCategories checks.
        m_page = std::make_unique<KvHwResourcesWidget>(m_manager.get(), kDevice, model, nullptr,
                                                       &kvtest::testHwResourceCategories);
        // The page is the context object, so Qt drops this connection when m_page is destroyed,
        // and change reports arriving later do not reach a deleted page.
        QObject::connect(m_manager.get(), &IZelDesignFileManager::locationChanged, m_page.get(),
                         [this](const QString &device, const std::set<QString> &ids) {
                             if (device == kDevice)
                                 m_page->locationsChanged(ids);
                         });
        // Cleared here and in TearDown so a copy made by one test is never available to paste in
        // another.
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        // Destroyed first, while the manager it was given still exists, and before the panel maker
        // it used is cleared.
        m_page.reset();
        // An empty maker resets the registry so later tests in the process do not build
        // RecordingPanels.
        KvPanelRegistry::setMaker(KvPanelKind::Plain, {});
        QGuiApplication::clipboard()->clear();
        StandInRoadTest::TearDown();
    }

    /// Selects the location on its tab; its panel.
    RecordingPanel *select(const QString &id)
    {
        // Null when the page cannot go to the id; otherwise the tab holding it has become current.
        if (!m_page->gotoLocation(id))
            return nullptr;
        // dynamic_cast yields null if the current tab's panel is not a RecordingPanel.
        return dynamic_cast<RecordingPanel *>(m_page->panel(size_t(m_page->tabWidget()->currentIndex())));
    }

    // Change reports reach the page only through this call, which makes the manager emit
    // locationChanged; a check that needs the refreshed row must come after it.
    void poll() { m_manager->processServerMessages(); }

    std::unique_ptr<KvHwResourcesWidget> m_page;
};

// Makes each tab current in turn, so each panel's tree is read after its tab was shown.
TEST_F(PageRoad, TabsBrowseTheCategories)
{
    QStringList tabs;
    for (int i = 0; i < m_page->tabWidget()->count(); ++i) {
        m_page->tabWidget()->setCurrentIndex(i);
        tabs << m_page->currentTabText();
        auto *panel = dynamic_cast<ZelLocationInfoWidget *>(m_page->panel(size_t(i)));
        ASSERT_NE(panel, nullptr);
        EXPECT_GT(panel->tree()->topLevelItemCount(), 0) << tabs.last().toStdString();
    }
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Clocks"), QStringLiteral("Pins"), QStringLiteral("Communication"),
                                 QStringLiteral("Timers"), QStringLiteral("Analog"), QStringLiteral("Memory"),
                                 QStringLiteral("Security")}));
}

TEST_F(PageRoad, CheckingSpiEnablesItAndUndoDisablesIt)
{
    const QString spi = QStringLiteral("spi[0]");
    RecordingPanel *panel = select(spi);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(m_page->currentTabText(), QStringLiteral("Communication"));
    QTreeWidgetItem *row = panel->itemForLocation(spi);
    // The sample design starts with the SPI disabled; checking the box is the user action under
    // test.
    ASSERT_EQ(row->checkState(0), Qt::Unchecked);
    row->setCheckState(0, Qt::Checked);
    // A non-empty list means the panel raised a message box, which RecordingPanel records instead
    // of showing.
    EXPECT_TRUE(panel->messages.isEmpty()) << panel->messages.join('\n').toStdString();
    EXPECT_TRUE(m_manager->isLocationEnabled(kDevice, spi));
    poll();
    // The personality editor comes with the refresh that the manager's report brings.
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    ASSERT_NE(panel->tree()->itemWidget(row, 2), nullptr);

    m_manager->trampolineUndo();
    poll();
    EXPECT_FALSE(m_manager->isLocationEnabled(kDevice, spi));
    // Undo restores a snapshot, which the back end reports as a complete refresh; the
    // window then hands the page every location of the unchanged set.
    m_page->locationsChanged({spi, QStringLiteral("uart[0]")});
    EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    EXPECT_EQ(panel->tree()->itemWidget(row, 2), nullptr);
}

TEST_F(PageRoad, AliasAndPersonalityEditsReachTheBackEnd)
{
    const QString pin = QStringLiteral("port[0].pin[1]");
    RecordingPanel *panel = select(pin);
    ASSERT_NE(panel, nullptr);
    QTreeWidgetItem *row = panel->itemForLocation(pin);
    auto *aliases = qobject_cast<QLineEdit *>(panel->tree()->itemWidget(row, 1));
    ASSERT_NE(aliases, nullptr);
    EXPECT_EQ(aliases->text(), QStringLiteral("USER_BUTTON"));
    aliases->setText(QStringLiteral(" BTN , KEY "));
    // setText alone does not emit editingFinished in Qt, so the signal is raised by hand to make
    // the panel commit the text.
    emit aliases->editingFinished();
    // The panel trims each part and splits at commas: " BTN , KEY " becomes BTN and KEY.
    EXPECT_EQ(m_manager->getAliases(kDevice, pin), (QStringList{QStringLiteral("BTN"), QStringLiteral("KEY")}));

    auto *editor = qobject_cast<paramview::KvParamChoiceWidget *>(panel->tree()->itemWidget(row, 2));
    ASSERT_NE(editor, nullptr);
    auto *combo = editor->findChild<QComboBox *>(QStringLiteral("TEST_COMBO"));
    ASSERT_NE(combo, nullptr);
    const int index = combo->findData(QStringLiteral("gpio-1.1"));
    // findData returns -1 when the sample design offers no such template, which would make
    // setCurrentIndex meaningless.
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    EXPECT_TRUE(panel->messages.isEmpty()) << panel->messages.join('\n').toStdString();
    EXPECT_EQ(m_manager->getPersonalityTemplateId(kDevice, pin), QStringLiteral("gpio-1.1"));
}

TEST_F(PageRoad, CopyPasteAndCutMoveSettings)
{
    const QString p00 = QStringLiteral("port[0].pin[0]");
    const QString p02 = QStringLiteral("port[0].pin[2]");
    RecordingPanel *panel = select(p00);
    ASSERT_NE(panel, nullptr);
    panel->copyAction()->trigger();
    // The returned panel is ignored: the paste goes through the panel from p00, so both pins must
    // sit on the same tab.
    select(p02);
    ASSERT_TRUE(panel->pasteAction()->isEnabled());
    // The stack size before the paste is the index the paste command gets, which text(commands)
    // then reads.
    const int commands = m_manager->undoStack()->count();
    panel->pasteAction()->trigger();
    EXPECT_TRUE(panel->messages.isEmpty()) << panel->messages.join('\n').toStdString();
    EXPECT_EQ(m_manager->undoStack()->text(commands), QStringLiteral("'P0.2' Pasted"));
    EXPECT_TRUE(m_manager->isLocationEnabled(kDevice, p02));
    EXPECT_EQ(m_manager->getPersonalityTemplateId(kDevice, p02), QStringLiteral("gpio-1.1"));
    m_manager->trampolineUndo();
    poll();
    EXPECT_FALSE(m_manager->isLocationEnabled(kDevice, p02));

    // The UART has no parent: cutting it asks nothing.
    const QString uart = QStringLiteral("uart[0]");
    panel = select(uart);
    ASSERT_NE(panel, nullptr);
    // m_prompts records each prompt shown; an unchanged count after the cut means the cut asked
    // nothing.
    const size_t shown = m_prompts->shown.size();
    panel->cutAction()->trigger();
    EXPECT_EQ(m_prompts->shown.size(), shown);
    EXPECT_FALSE(m_manager->isLocationEnabled(kDevice, uart));
}

} // namespace
