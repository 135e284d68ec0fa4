// The Parameters dock's width per category tab, its stored form, the notices of the
// parameter rows and the labels with aliases; a window over a manager with no design.

#include "app/kvconfiguratormainwindow.h"
#include "tests/app/kvapptestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Every test starts with cleared stored window state, a manager with no design and a fresh
// TestWindow.
class ParamWidths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearStoredWindowState();
        m_manager = std::make_unique<KvDesignFileManager>(std::nullopt, new RecordingPrompts, new QUndoStack, nullptr,
                                                          false);
        m_window = std::make_unique<TestWindow>(m_manager.get(), nullptr);
    }

    // The width of the parameter panel's size hint, which a stored -1 stands for.
    int sizeHint() const { return m_window->parameterPanel()->widget()->sizeHint().width(); }

    std::unique_ptr<KvDesignFileManager> m_manager;
    std::unique_ptr<TestWindow> m_window;
};

// Row one traced: {Pins: 300}, switching Pins to Clocks stores Pins as 250 rather than 300, gives
// Clocks -1 and resizes once to the size hint; an old key already at -1 stays -1.
TEST_F(ParamWidths, SwitchingTheKeyStoresAndAppliesWidths)
{
    // Without an enabled location selected (no design here) a new key is remembered as -1.
    struct Case
    {
        const char *name;
        QHash<QString, int> before;
        QString oldKey;
        QString newKey;
        QHash<QString, int> after;
        std::vector<int> resizes; // -1 stands for the parameter view's size hint
    };
    const std::vector<Case> cases = {
        {"remembered width to a new tab", {{"Pins", 300}}, "Pins", "Clocks", {{"Pins", 250}, {"Clocks", -1}}, {-1}},
        {"a -1 entry stays -1", {{"Pins", -1}}, "Pins", "Clocks", {{"Pins", -1}, {"Clocks", -1}}, {-1}},
        {"to a tab with a width", {{"Clocks", 410}}, "Pins", "Clocks", {{"Pins", 250}, {"Clocks", 410}}, {410}},
        {"same key with a width: no resize", {{"Pins", 300}}, "Pins", "Pins", {{"Pins", 300}}, {}},
        {"same key at -1: the size hint again", {{"Pins", -1}}, "Pins", "Pins", {{"Pins", -1}}, {-1}},
        {"from no tab", {}, "", "Pins", {{"Pins", -1}}, {-1}},
        {"to no tab: nothing stored for it", {{"Pins", 300}}, "Pins", "", {{"Pins", 250}}, {-1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_window->parameterDockWidths = c.before;
        m_window->resizes.clear();
        m_window->switchParamWidthKey(c.oldKey, c.newKey);
        EXPECT_EQ(m_window->parameterDockWidths, c.after);
        std::vector<int> expected = c.resizes;
        // Each -1 is replaced by the live size hint before the recorded resizes are compared.
        for (int &width : expected)
            width = width == -1 ? sizeHint() : width;
        EXPECT_EQ(m_window->resizes, expected);
    }
}

// A round trip keeps the -1 entry and the empty key, while empty, truncated or garbage input
// decodes to an empty table. The table is saved as a QByteArray under "paramwidths", and a new
// window reads it back.
TEST_F(ParamWidths, StoredTableReadsBackAndDamageLeavesItEmpty)
{
    const QHash<QString, int> widths = {{"Pins", 300}, {"Clocks", -1}, {"", 120}};
    EXPECT_EQ(decodeParamWidths(encodeParamWidths(widths)), widths);
    EXPECT_TRUE(decodeParamWidths(QByteArray()).isEmpty());
    QByteArray damaged = encodeParamWidths(widths);
    damaged.chop(3);
    EXPECT_TRUE(decodeParamWidths(damaged).isEmpty());
    EXPECT_TRUE(decodeParamWidths(QByteArray("\xff\xff\xff\xff", 4)).isEmpty());

    m_window->parameterDockWidths = widths;
    m_window->saveParamWidths();
    QSettings *store = KvAppSettings::settings();
    store->beginGroup(QStringLiteral("KvConfiguratorMainWindow"));
    EXPECT_EQ(store->value(QStringLiteral("paramwidths")).typeId(), QMetaType::QByteArray);
    store->endGroup();
    TestWindow next(m_manager.get(), nullptr);
    EXPECT_EQ(next.paramWidths(), widths);
}

// Destroying the window without closing it stores nothing, so the next window starts empty.
TEST_F(ParamWidths, DestroyingWithoutCloseLeavesTheStoredWidths)
{
    m_window->parameterDockWidths = {{"Pins", 300}};
    m_window.reset();
    TestWindow next(m_manager.get(), nullptr);
    EXPECT_TRUE(next.paramWidths().isEmpty());
}

// Closing with no tab selected stores the dock width, 280, under the empty key.
TEST_F(ParamWidths, ClosingWithNoTabStoresUnderTheEmptyKey)
{
    m_window->dockWidth = 280;
    EXPECT_TRUE(m_window->close());
    TestWindow next(m_manager.get(), nullptr);
    EXPECT_EQ(next.paramWidths(), (QHash<QString, int>{{"", 280}}));
}

// Two notices on dev0/uart[0]/baudRate share one set of two; the three-part generic path adds no
// entry, and indexing an empty list replaces the whole table.
TEST_F(ParamWidths, NoticesAreIndexedByDeviceLocationAndParameter)
{
    auto at = [](const char *device, const char *location, const char *param) {
        return std::make_shared<KvLocationInfoLocation>(device, location, QString(), param, QString());
    };
    const KvNotices notices = {
        KvNotice(KvNoticeType::error(), at("dev0", "uart[0]", "baudRate"), "too fast", {}),
        KvNotice(KvNoticeType::warning(), at("dev0", "uart[0]", "baudRate"), "unusual", {}),
        KvNotice(KvNoticeType::info(), at("dev1", "uart[0]", "parity"), "odd", {}),
        KvNotice(KvNoticeType::error(),
                 std::make_shared<KvGenericLocation>("three", QStringList{"dev0", "spi[0]", "mode"}), "short", {}),
    };
    m_window->indexParameterNotices(notices);
    EXPECT_EQ(m_window->noticeSetFor("dev0", "uart[0]", "baudRate")->size(), 2);
    EXPECT_EQ(m_window->noticeSetFor("dev1", "uart[0]", "parity")->size(), 1);
    EXPECT_EQ(m_window->noticeTable.count(QStringLiteral("dev0")), 1u);
    EXPECT_EQ(m_window->noticeTable.at(QStringLiteral("dev0")).count(QStringLiteral("spi[0]")), 0u)
        << "a three-part path marks nothing";
    EXPECT_EQ(m_window->noticeSetFor("dev0", "spi[0]", "mode")->size(), 0);

    m_window->indexParameterNotices({});
    EXPECT_EQ(m_window->noticeSetFor("dev0", "uart[0]", "baudRate")->size(), 0) << "replaced as a whole";
}

// The primary comes first, followed by the secondary and aliases in parentheses, with duplicates
// dropped, e.g. "P", "S", {"D", "S", "P"} gives "P (S, D)"; with no primary the rest is just
// joined by ", ".
TEST(FormatWithAliases, Table)
{
    struct Case
    {
        QString primary;
        QString secondary;
        QStringList aliases;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"P", "S", {"D", "S", "P"}, "P (S, D)"},
        {"", "S", {"D", "S", "P"}, "S, D, P"},
        {"P", "", {}, "P"},
        {"P", "P", {"P"}, "P"},
        {"", "", {}, ""},
        {"", "", {"A", "A"}, "A"},
        {"V", "Name", {"A1", "A2"}, "V (Name, A1, A2)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatWithAliases(c.primary, c.secondary, c.aliases), c.expected)
            << c.primary.toStdString() << "|" << c.secondary.toStdString() << "|"
            << c.aliases.join(',').toStdString();
}

} // namespace
