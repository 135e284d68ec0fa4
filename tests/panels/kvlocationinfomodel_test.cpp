/*
 * Tests KvLocationInfoModel, which turns locations grouped by category into rows for one device. A
 * mock manager supplies the device info and decides, location by location, which ones have
 * personality templates; only those become rows, children included, so the fixture's defaults make
 * dev0 known and every location eligible. The tests follow how rows get their path parts, indices
 * and device fields, the natural display order, how an id listed in two categories is keyed,
 * predecessor lookup by type and index, notice queries, and the empty models given by a null
 * manager, an unknown device or a manager that throws. The last test uses the constructor that
 * takes a device and a set of eligible ids, needing no manager.
 */
#include "panels/kvlocationinfomodel.h"

#include "tests/panels/kvpanelstestsupport.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/notices/kvgenericlocation.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvtest::category;
using kvtest::record;
using testing::_;
using testing::Return;
using testing::NiceMock;

namespace {

// The id "dev0" is what the fixture's mock answers for; the name "MX10 (1)" is what rows carry as
// deviceName.
const KvDeviceInfo kDevice(QStringLiteral("MX10"), QStringLiteral("dev0"), QStringLiteral("MX10 (1)"),
                           QStringLiteral("MCU"));

class LocationInfoModelTest : public testing::Test
{
protected:
    // Defaults only; a test's later ON_CALL for matching arguments takes precedence in gMock,
    // which is how single tests turn templates off.
    void SetUp() override
    {
        ON_CALL(manager, device(QStringLiteral("dev0"))).WillByDefault(Return(kDevice));
        ON_CALL(manager, hasPersonalityTemplates(QStringLiteral("dev0"), _)).WillByDefault(Return(true));
    }

    std::unique_ptr<KvLocationInfoModel> make(const KvLocationInfoModel::LocationsByCategory &input,
                                              const QString &deviceId = QStringLiteral("dev0"))
    {
        return std::make_unique<KvLocationInfoModel>(&manager, deviceId, input);
    }

    // Turns the model's vector into a QStringList so failed comparisons print readable ids.
    static QStringList ids(const std::vector<QString> &v) { return QStringList(v.begin(), v.end()); }

    // NiceMock keeps the many device and template queries the model makes from producing
    // uninteresting-call warnings.
    NiceMock<kvtest::MockDesignFileManager> manager;
};

TEST_F(LocationInfoModelTest, NoEligibleLocationGivesEmptyModelWithEmptyCategoryEntries)
{
    // With no location eligible the model is empty, yet queries for a category it was given still
    // answer: no ids and a path depth of 0.
    ON_CALL(manager, hasPersonalityTemplates(_, _)).WillByDefault(Return(false));
    const auto pins = category(QStringLiteral("Pins"));
    auto model = make({{pins, {record(QStringLiteral("P0"), QStringLiteral("P0"), QStringLiteral("Ports"))}}});
    EXPECT_TRUE(model->isEmpty());
    EXPECT_TRUE(model->locationKeys().empty());
    EXPECT_TRUE(model->locationIds(pins).empty());
    EXPECT_EQ(model->commonPathDepth(pins), 0);
    EXPECT_TRUE(model->hasNoLocations({pins}));
    // An empty category list counts as having no locations.
    EXPECT_TRUE(model->hasNoLocations({}));
    EXPECT_EQ(model->device(), kDevice);
}

TEST_F(LocationInfoModelTest, RowsComeFromRecordsAndChildrenBreadthFirst)
{
    // PORT0 is ineligible while its child P0.1 stays eligible, so the child becomes a row without
    // its parent.
    ON_CALL(manager, hasPersonalityTemplates(_, QStringLiteral("PORT0"))).WillByDefault(Return(false));
    const auto pins = category(QStringLiteral("Pins"));
    auto model = make({{pins,
                        {record(QStringLiteral("PORT0"), QStringLiteral("Port 0"), QStringLiteral("Ports"), 0, 0, {},
                                0,
                                {record(QStringLiteral("P0.1"), QStringLiteral("P0.1"), QStringLiteral("a//b/"), 3, 7,
                                        QStringLiteral("pin"), 2)})}}});
    EXPECT_FALSE(model->isEmpty());
    EXPECT_EQ(ids(model->locationIds(pins)), QStringList{QStringLiteral("P0.1")});
    const auto &row = model->location(QStringLiteral("P0.1"));
    // Empty path parts are dropped: "a//b/" gives a and b, and with a single row the common depth
    // is those 2 parts.
    EXPECT_EQ(row.pathParts, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(row.displayMode, KvLocationInfoDisplayMode::Dynamic);
    // The row raises the record's index and maximum index by one: 3 and 7 become 4 and 8.
    EXPECT_EQ(row.index, 4);
    EXPECT_EQ(row.maxIndex, 8);
    EXPECT_EQ(row.deviceId, QStringLiteral("dev0"));
    EXPECT_EQ(row.deviceName, QStringLiteral("MX10 (1)"));
    EXPECT_EQ(row.categoryName, QStringLiteral("Pins"));
    EXPECT_EQ(model->commonPathDepth(pins), 2);
    // PORT0 is no row, so location returns a default row whose index is -1.
    EXPECT_EQ(model->location(QStringLiteral("PORT0")).index, -1);
}

TEST_F(LocationInfoModelTest, PreviousLocationFollowsTypeAndIndex)
{
    const auto timers = category(QStringLiteral("Timers"));
    auto model = make({{timers,
                        {record(QStringLiteral("T1"), QStringLiteral("Timer 1"), {}, 1, 3, QStringLiteral("tmr")),
                         record(QStringLiteral("T2"), QStringLiteral("Timer 2"), {}, 2, 3, QStringLiteral("tmr")),
                         record(QStringLiteral("U1"), QStringLiteral("Uart 1"), {}, 0, 0, QStringLiteral("uart"))}}});
    struct Case
    {
        const char *id;
        const char *previous;
    } cases[] = {{"T2", "T1"}, {"T1", ""}, {"U1", ""}, {"nothing", ""}};
    for (const Case &c : cases) {
        const auto &previous = model->previousLocation(QString::fromLatin1(c.id));
        EXPECT_EQ(previous.id, QString::fromLatin1(c.previous)) << c.id;
        // A missing predecessor is a default row, with -1 for index and maxIndex.
        if (previous.id.isEmpty()) {
            EXPECT_EQ(previous.index, -1) << c.id;
            EXPECT_EQ(previous.maxIndex, -1) << c.id;
        }
    }
    // An index 1 with an index 0 of the same type has a predecessor.
    auto withZero = make({{timers,
                           {record(QStringLiteral("T0"), QStringLiteral("Timer 0"), {}, -1, 3, QStringLiteral("tmr")),
                            record(QStringLiteral("T1"), QStringLiteral("Timer 1"), {}, 0, 3, QStringLiteral("tmr"))}}});
    EXPECT_EQ(withZero->previousLocation(QStringLiteral("T1")).id, QStringLiteral("T0"));
}

TEST_F(LocationInfoModelTest, DisplayOrderIsNaturalOverPathThenName)
{
    const auto pins = category(QStringLiteral("Pins"));
    auto model = make({{pins,
                        {record(QStringLiteral("p10"), QStringLiteral("P10"), QStringLiteral("Ports/Port 1")),
                         record(QStringLiteral("p2"), QStringLiteral("P2"), QStringLiteral("Ports/Port 1")),
                         record(QStringLiteral("q"), QStringLiteral("Q"), QStringLiteral("Ports/port 0")),
                         record(QStringLiteral("top"), QStringLiteral("A"), QStringLiteral("Ports")),
                         record(QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral("Ports"))}}});
    // "A" sorts before the path part "Port 0" below "Ports"; "Z" after "Port 1".
    EXPECT_EQ(ids(model->locationIds(pins)), (QStringList{QStringLiteral("top"), QStringLiteral("q"),
                                                          QStringLiteral("p2"), QStringLiteral("p10"),
                                                          QStringLiteral("z")}));
    EXPECT_EQ(model->commonPathDepth(pins), 1);
}

TEST_F(LocationInfoModelTest, IdUnderTwoCategoriesIsInBothAndInKeysTwice)
{
    const auto pins = category(QStringLiteral("Pins"));
    const auto clocks = category(QStringLiteral("Clocks"));
    auto model = make({{pins, {record(QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("a"))}},
                       {clocks,
                        {record(QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("b")),
                         record(QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("b"))}}});
    EXPECT_EQ(ids(model->locationIds(pins)), QStringList{QStringLiteral("X")});
    EXPECT_EQ(ids(model->locationIds(clocks)), (QStringList{QStringLiteral("C"), QStringLiteral("X")}));
    EXPECT_EQ(model->locationKeys(), (std::set<QString>{QStringLiteral("Clocks:C"), QStringLiteral("Clocks:X"),
                                                        QStringLiteral("Pins:X")}));
    const QString winner = model->location(QStringLiteral("X")).categoryName;
    EXPECT_TRUE(winner == QStringLiteral("Pins") || winner == QStringLiteral("Clocks"));
    // Only when every listed category has no rows is the answer true; a category the model was
    // never given counts as empty.
    EXPECT_FALSE(model->hasNoLocations({pins, category(QStringLiteral("Other"))}));
    EXPECT_TRUE(model->hasNoLocations({category(QStringLiteral("Other"))}));
}

TEST_F(LocationInfoModelTest, NoticesAndErrorNotice)
{
    const auto pins = category(QStringLiteral("Pins"));
    auto model = make({{pins,
                        {record(QStringLiteral("A"), QStringLiteral("A"), {}),
                         record(QStringLiteral("B"), QStringLiteral("B"), {})}}});
    auto where = std::make_shared<KvGenericLocation>(QStringLiteral("x"), QStringList());
    QHash<QString, KvNotices> notices;
    notices[QStringLiteral("A")] = {KvNotice(KvNoticeType::warning(), where, QStringLiteral("w"), {}),
                                    KvNotice(KvNoticeType::error(), where, QStringLiteral("e"), {})};
    notices[QStringLiteral("B")] = {KvNotice(KvNoticeType::warning(), where, QStringLiteral("w"), {})};
    model->setNotices(notices);
    EXPECT_TRUE(model->hasErrorNotice(QStringLiteral("A")));
    EXPECT_FALSE(model->hasErrorNotice(QStringLiteral("B")));
    EXPECT_FALSE(model->hasErrorNotice(QStringLiteral("unknown")));
    EXPECT_EQ(model->notices(QStringLiteral("B")).size(), 1);
    EXPECT_TRUE(model->notices(QStringLiteral("unknown")).isEmpty());
    model->setNotices({});
    EXPECT_FALSE(model->hasErrorNotice(QStringLiteral("A")));
}

TEST_F(LocationInfoModelTest, NullManagerUnknownDeviceAndThrowingManagerGiveEmptyModels)
{
    const auto pins = category(QStringLiteral("Pins"));
    const KvLocationInfoModel::LocationsByCategory input{
        {pins, {record(QStringLiteral("A"), QStringLiteral("A"), {})}}};

    KvLocationInfoModel noManager(nullptr, QStringLiteral("dev0"), input);
    EXPECT_TRUE(noManager.isEmpty());

    ON_CALL(manager, device(QStringLiteral("ghost"))).WillByDefault(Return(KvDeviceInfo()));
    // An empty device info stops the model before it asks about templates, which Times(0)
    // enforces.
    EXPECT_CALL(manager, hasPersonalityTemplates(QStringLiteral("ghost"), _)).Times(0);
    EXPECT_TRUE(make(input, QStringLiteral("ghost"))->isEmpty());

    // device() throws here; the model still constructs and is empty.
    ON_CALL(manager, device(QStringLiteral("bad"))).WillByDefault(testing::Throw(std::out_of_range("bad")));
    auto thrown = make(input, QStringLiteral("bad"));
    EXPECT_TRUE(thrown->isEmpty());
    EXPECT_TRUE(thrown->locationIds(pins).empty());
}

TEST(LocationInfoModelReadySet, BuildsFromEligibleIdsWithoutManager)
{
    const auto pins = category(QStringLiteral("Pins"));
    // Only ids in the given set become rows, here B; the device info passed in fills the row's
    // device fields.
    KvLocationInfoModel model(kDevice, {"B"},
                              {{pins,
                                {record(QStringLiteral("A"), QStringLiteral("A"), {}),
                                 record(QStringLiteral("B"), QStringLiteral("B"), {})}}});
    EXPECT_EQ(model.locationKeys(), std::set<QString>{QStringLiteral("Pins:B")});
    EXPECT_EQ(model.location(QStringLiteral("B")).deviceId, QStringLiteral("dev0"));
}

} // namespace
