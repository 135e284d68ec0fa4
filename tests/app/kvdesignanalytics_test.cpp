// The usage summary of a design, read from the analytics debug file: the devices named,
// the personalities in use, the memory flag of one session and one event per session.

#include "tests/app/kvapptestsupport.h"
#include "tests/common/scopedenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Each device gets the id "dev<i>" and the same part number. For example, designOf(3, false) gives
// dev0, dev1 and dev2 with no Block, so no resource is enabled.
QByteArray designOf(int devices, bool withBlock)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<Design format=\"1\">\n";
    for (int i = 0; i < devices; ++i) {
        xml += QStringLiteral("  <Device id=\"dev%1\" mpn=\"VM0S32-QFN32\">\n").arg(i).toUtf8();
        if (withBlock)
            xml += "    <Block location=\"uart[0]\" template=\"uart-2.0\" instance=\"uart_0\"/>\n";
        xml += "  </Device>\n";
    }
    return xml + "</Design>\n";
}

class DesignAnalytics : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The path is chosen per suite so that takeEvent reads only this test's events.
        m_events = m_suite->tempDir() + QStringLiteral("/analytics.json");
        // The variable stays set until TearDown resets the holder.
        m_env = std::make_unique<ScopedEnv>("ZEL_ANALYTICS_DEBUG_FILE", m_events.toLocal8Bit());
    }

    void TearDown() override
    {
        // The base teardown runs first, while the variable still points at the debug file, so
        // anything sent as the window goes is written there and not elsewhere.
        WindowRoadTest::TearDown();
        m_env.reset();
    }

    /// The data of the event written since the last call; empty when none was.
    QJsonObject takeEvent()
    {
        QFile file(m_events);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Only the top-level "data" object is returned. An unreadable or malformed file also
        // yields an empty object.
        const QJsonObject data = QJsonDocument::fromJson(file.readAll()).object().value("data").toObject();
        // Removing the file means the next call, and the QFile::exists checks, see only later
        // events.
        file.remove();
        return data;
    }

    void openAndClose(const QString &design)
    {
        ASSERT_TRUE(m_window->loadFile(design));
        m_window->closeAction->trigger();
        // An empty file name shows that the close really ended the session that the event reports.
        ASSERT_TRUE(m_manager->fileName().isEmpty());
    }

    QString m_events;
    std::unique_ptr<ScopedEnv> m_env;
};

TEST_F(DesignAnalytics, SummaryNamesTheFirstTwoDevicesAndTheEnabledPersonalities)
{
    openAndClose(writeDesign("one.velden", designOf(1, true)));
    QJsonObject data = takeEvent();
    // With one device there is no second part, so companionPart is absent. The template "uart-2.0"
    // is split into name "uart" and version "2.0".
    EXPECT_EQ(data.value("mpn").toString(), QStringLiteral("VM0S32-QFN32"));
    EXPECT_FALSE(data.contains("companionPart"));
    EXPECT_EQ(data.value("operatingSystem").toString(), QStringLiteral("linux"));
    EXPECT_EQ(data.value("DataVersion").toString(), QStringLiteral("1.0.0"));
    EXPECT_TRUE(data.contains("projectId"));
    EXPECT_TRUE(data.contains("toolVersion"));
    EXPECT_EQ(data.value("personalities").toArray(),
              (QJsonArray{QJsonObject{{"blockId", "uart[0]"}, {"name", "uart"}, {"version", "2.0"}}}));

    openAndClose(writeDesign("three.velden", designOf(3, false)));
    data = takeEvent();
    // With three devices, the second device's part is reported as companionPart and the third is
    // not named.
    EXPECT_EQ(data.value("mpn").toString(), QStringLiteral("VM0S32-QFN32"));
    EXPECT_EQ(data.value("companionPart").toString(), QStringLiteral("VM0S32-QFN32"));
    EXPECT_FALSE(data.contains("personalities")) << "no enabled resource";
}

TEST_F(DesignAnalytics, MemoryEditCountsForItsSessionOnly)
{
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath()));
    auto *page = qobject_cast<KvHwResourcesWidget *>(tabs()->tabWidget()->widget(0));
    ASSERT_NE(page, nullptr);
    // The page's memory signal marks the open session as having used memory.
    emit page->memoryDataChanged();
    m_window->closeAction->trigger();
    EXPECT_TRUE(takeEvent().value("memoryUsed").toBool());

    // A fresh session on the same design starts with the flag false again, and the event still
    // carries the key.
    openAndClose(m_suite->designPath());
    const QJsonObject data = takeEvent();
    ASSERT_TRUE(data.contains("memoryUsed"));
    EXPECT_FALSE(data.value("memoryUsed").toBool());
    EXPECT_FALSE(data.value("analogUsed").toBool());
}

TEST_F(DesignAnalytics, SavesRewriteTheSummaryAndTheCloseSendsOneEvent)
{
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath()));
    m_window->saveAction->trigger();
    m_window->saveAction->trigger();
    // Two saves write no event; only the close does.
    EXPECT_FALSE(QFile::exists(m_events)) << "saves send nothing";
    m_window->closeAction->trigger();
    EXPECT_EQ(takeEvent().value("mpn").toString(), QStringLiteral("VM0S32-QFN32"));
    m_window.reset();
    // Destroying the window after the close sends nothing more, because the session already
    // reported.
    EXPECT_FALSE(QFile::exists(m_events)) << "nothing was left to send";
}

TEST_F(DesignAnalytics, ReplacingADesignReportsTheOldOneBeforeTheNewOneOpens)
{
    const QString one = writeDesign("one.velden", designOf(1, true));
    const QString three = writeDesign("three.velden", designOf(3, false));
    ASSERT_TRUE(m_window->loadFile(three));
    // Loading over an open design reports the old three-device session, with its companion part
    // and no personalities, before the new one opens.
    ASSERT_TRUE(m_window->loadFile(one));
    const QJsonObject data = takeEvent();
    EXPECT_EQ(data.value("companionPart").toString(), QStringLiteral("VM0S32-QFN32")) << "the three-device design";
    EXPECT_FALSE(data.contains("personalities"));
    // The newly opened design has a session of its own.
    ASSERT_TRUE(m_window->analytics());
}

TEST_F(DesignAnalytics, CompleteRefreshReplacesTheSessionAndRebuildsTheTabs)
{
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath()));
    const auto before = m_window->analytics();
    QWidget *page = tabs()->tabWidget()->widget(0);
    // A complete refresh sends the old session's event, creates a new session object and replaces
    // the tab pages.
    emit m_manager->completeRefreshRequired();
    EXPECT_NE(m_window->analytics(), before);
    EXPECT_NE(tabs()->tabWidget()->widget(0), page);
    EXPECT_EQ(takeEvent().value("mpn").toString(), QStringLiteral("VM0S32-QFN32"));
}

} // namespace
