// The location-info panel over the real design-file manager, served by the stand-in back end
// with the sample design.

#include "panels/kvlocationinfomodel.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidget.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/panels/kvpanelstestsupport.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvnoticesbydeviceandlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Runs the location-info panel against a real design-file manager opened on the suite's sample
// design. SetUp groups the device's available locations by category into the model's input and
// forwards the manager's locationChanged signal for dev0 to whichever panel the test has assigned
// to m_panel. Each test builds one panel per category with makePanel, which needs the model SetUp
// created. enable and save change the design through the manager, and pushNotices carries the
// manager's notices for dev0 into the model before the panel redraws its icons.
const QString kDevice = QStringLiteral("dev0");

class PanelRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // A skipped or failed base setup ends SetUp here, so no file is opened and no model is
        // made for that test.
        if (IsSkipped() || HasFatalFailure())
            return;
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
        m_manager->enableUndo();
        // The device's locations grouped by their category, one category per name.
        for (const KvLocationInfo &location : m_manager->getAvailableLocations(kDevice))
            m_input[category(location.categoryName())].push_back(location);
        m_model = std::make_unique<KvLocationInfoModel>(m_manager.get(), kDevice, m_input);
        // The manager is also the context object, so the connection goes away with it. The m_panel
        // check covers signals that arrive before a test assigns a panel or after TearDown has
        // reset it.
        QObject::connect(m_manager.get(), &IZelDesignFileManager::locationChanged, m_manager.get(),
                         [this](const QString &device, const std::set<QString> &ids) {
                             if (device == kDevice && m_panel)
                                 m_panel->locationsChanged(ids);
                         });
    }

    void TearDown() override
    {
        // The panel is reset before the model because makePanel hands it a raw pointer to m_model
        // through setModel.
        m_panel.reset();
        m_model.reset();
        StandInRoadTest::TearDown();
    }

    std::unique_ptr<ZelLocationInfoWidget> makePanel(const QString &name)
    {
        // Every panel made here shares the one model, so a second panel sees the same locations
        // and the same state as the first.
        auto panel = std::make_unique<ZelLocationInfoWidget>(std::vector<KvHwResourceCategory>{category(name)},
                                                             m_manager.get(), kDevice, false);
        panel->setModel(m_model.get());
        return panel;
    }

    void enable(const QString &id, const QString &name, const QString &templateId)
    {
        // ASSERT_TRUE in a helper only leaves this function, so a caller that must stop on failure
        // has to check HasFatalFailure itself. The server messages are processed so that the
        // change reaches the rows the test inspects next.
        const KvErrorInfo result = m_manager->enablePersonality(
            kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, id, QString(), QString(), name), id, name,
            templateId);
        ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
        m_manager->processServerMessages();
    }

    /// The manager's notices of this device into the model, then the panel's icons.
    void pushNotices()
    {
        QHash<QString, KvNotices> byLocation;
        // The table is keyed by device, then by location id, and only dev0's entries are copied
        // into the model.
        KvNoticeTable table = noticesByDeviceAndLocation(m_manager->notices());
        for (const auto &[id, notices] : table[kDevice])
            byLocation.insert(id, notices);
        m_model->setNotices(byLocation);
        m_panel->updateLockAndNoticeIcons(m_model.get());
    }

    QTreeWidgetItem *row(const QString &id) const { return m_panel->itemForLocation(id); }

    KvLocationInfoModel::LocationsByCategory m_input;
    std::unique_ptr<KvLocationInfoModel> m_model;
    std::unique_ptr<ZelLocationInfoWidget> m_panel;
};

TEST_F(PanelRoad, PinsShowPortsWithTheirPinsAndTheEnabledOnesChecked)
{
    m_panel = makePanel(QStringLiteral("Pins"));
    // Each case gives a pin's id, the text of the top-level port row it must sit under, and its
    // expected check state in column 0.
    struct Case
    {
        const char *id;
        const char *port;
        Qt::CheckState state;
    } cases[] = {{"port[0].pin[0]", "Port 0", Qt::Checked},
                 {"port[0].pin[1]", "Port 0", Qt::Checked},
                 {"port[0].pin[2]", "Port 0", Qt::Unchecked},
                 {"port[1].pin[1]", "Port 1", Qt::Unchecked}};
    for (const Case &c : cases) {
        QTreeWidgetItem *pin = row(QString::fromLatin1(c.id));
        ASSERT_NE(pin, nullptr) << c.id;
        EXPECT_EQ(pin->checkState(0), c.state) << c.id;
        QTreeWidgetItem *top = pin;
        // The loop climbs to the top-level ancestor, because a pin may be nested below its port at
        // any depth.
        while (top->parent())
            top = top->parent();
        EXPECT_EQ(top->text(0), QString::fromLatin1(c.port)) << c.id;
    }
    EXPECT_EQ(row(QStringLiteral("port[0].pin[0]"))->data(1, FilterTextRole).toString(), QStringLiteral("LED_RED"));
    // uart[0] has no row in a panel built for the Pins category.
    EXPECT_EQ(row(QStringLiteral("uart[0]")), nullptr);
    // The pin shared with the debugger is held while enabled only: it keeps its box.
    EXPECT_TRUE(row(QStringLiteral("port[0].pin[3]"))->data(0, Qt::CheckStateRole).isValid());
}

TEST_F(PanelRoad, EnablingPinsShowsTheirErrorAndLock)
{
    m_panel = makePanel(QStringLiteral("Pins"));
    const QString p02 = QStringLiteral("port[0].pin[2]");
    // Enabling port[0].pin[2] checks its row. The error notice appears only after the save and a
    // second round of server messages, and its tool tip mentions the net label.
    enable(p02, QStringLiteral("P0.2"), QStringLiteral("gpio-1.0"));
    EXPECT_EQ(row(p02)->checkState(0), Qt::Checked);
    ASSERT_TRUE(m_manager->save(false));
    m_manager->processServerMessages();
    pushNotices();
    const QSize size = m_panel->tree()->iconSize();
    // Icons are compared as rendered images at the tree's icon size, since QIcon has no value
    // equality.
    EXPECT_EQ(row(p02)->icon(0).pixmap(size).toImage(), KvNoticeType::error().icon().pixmap(size).toImage());
    EXPECT_TRUE(row(p02)->toolTip(0).contains(QStringLiteral("Net label")));

    const QString p03 = QStringLiteral("port[0].pin[3]");
    enable(p03, QStringLiteral("P0.3"), QStringLiteral("gpio-1.0"));
    // showVisualizations with no images serves as a refresh that re-reads the rows. After the
    // refresh, the enabled debugger pin loses its check box and is listed as locked.
    m_panel->showVisualizations({});
    EXPECT_FALSE(row(p03)->data(0, Qt::CheckStateRole).isValid());
    EXPECT_TRUE(row(p03)->toolTip(0).contains(QStringLiteral("Locked Enabled")));
    EXPECT_TRUE(row(p03)->toolTip(0).contains(QStringLiteral("Shared with the debug interface.")));
}

TEST_F(PanelRoad, ASecondPanelRestoresTheSavedStateAndClockContentsAreReadOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("panels.ini")), QSettings::IniFormat);
    m_panel = makePanel(QStringLiteral("Pins"));
    m_panel->tree()->collapseAll();
    // Collapsing everything and expanding only the second port makes the saved state differ from
    // the expandAll applied to the second panel, so the restore must collapse row 0.
    m_panel->tree()->topLevelItem(1)->setExpanded(true);
    m_panel->saveState(&settings);
    auto second = makePanel(QStringLiteral("Pins"));
    second->tree()->expandAll();
    second->restoreState(&settings);
    EXPECT_FALSE(second->tree()->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(second->tree()->topLevelItem(1)->isExpanded());

    auto clocks = makePanel(QStringLiteral("Clocks"));
    EXPECT_FALSE(clocks->isReadOnly());
    // Going to clk_hf turns a Clocks panel that started editable into a read-only one.
    ASSERT_TRUE(clocks->gotoLocation(QStringLiteral("clk_hf"), QString()));
    EXPECT_TRUE(clocks->isReadOnly());
}

} // namespace
