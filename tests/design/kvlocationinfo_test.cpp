// The configurator's location and device records made from the back end's.

#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvlocationinfo.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Builds a back-end record for device "dev0" with every field set. idx is the length of the id,
// for example 7 for "port[0]", and maxIdx is 7.
rpc::LocationInfo record(const char *id, const char *category, const char *type, const char *path)
{
    rpc::LocationInfo r;
    r.__set_deviceId("dev0");
    r.__set_id(id);
    r.__set_displayName(std::string("Name of ") + id);
    r.__set_categoryName(category);
    r.__set_type(type);
    r.__set_displayPath(path);
    r.__set_idx(int(r.id.size()));
    r.__set_maxIdx(7);
    r.__set_displayMode(rpc::LocationDisplayMode::DYNAMIC);
    return r;
}

// Compares each converted field. A converted record must also have no children, since each record
// is converted on its own.
void expectSame(const KvLocationInfo &actual, const KvLocationInfo &expected)
{
    EXPECT_EQ(actual.id(), expected.id());
    EXPECT_EQ(actual.displayName(), expected.displayName());
    EXPECT_EQ(actual.displayPath(), expected.displayPath());
    EXPECT_EQ(actual.categoryName(), expected.categoryName());
    EXPECT_EQ(actual.type(), expected.type());
    EXPECT_EQ(actual.displayMode(), expected.displayMode());
    EXPECT_EQ(actual.idx(), expected.idx());
    EXPECT_EQ(actual.maxIdx(), expected.maxIdx());
    EXPECT_TRUE(actual.children().empty());
}

} // namespace

TEST(LocationsFromRpc, ConvertEachRecordAsAloneAndShareRepeatedTexts)
{
    // Neighbouring records repeat texts on purpose, so that reuse of the previous record's strings
    // can be observed; uart[2]'s plain category follows an accented one.
    const std::vector<rpc::LocationInfo> records{
        record("port[0]", "Pins", "port", ""),
        record("port[0].pin[0]", "Pins", "pin", "Port 0"),
        record("port[0].pin[1]", "Pins", "pin", "Port 0"),
        record("uart[0]", "Serial \xC3\xA9", "uart", ""),
        record("uart[1]", "Serial \xC3\xA9", "uart", ""),
        record("uart[2]", "Serial", "uart", ""),
    };
    const std::vector<KvLocationInfo> locations = locationsFromRpc(records);
    ASSERT_EQ(locations.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].id);
        // Batch conversion must give the same content as the KvLocationInfo constructor applied to
        // each record alone; text sharing changes only where the strings live.
        expectSame(locations[i], KvLocationInfo(records[i]));
    }
    // The UTF-8 bytes of the back-end text decode to the matching Unicode character.
    EXPECT_EQ(locations[3].categoryName(), QStringLiteral("Serial \u00e9"));

    // A text equal to the previous record's is the previous conversion; another is converted anew.
    EXPECT_TRUE(locations[2].categoryName().isSharedWith(locations[1].categoryName()));
    EXPECT_TRUE(locations[2].type().isSharedWith(locations[1].type()));
    EXPECT_TRUE(locations[2].displayPath().isSharedWith(locations[1].displayPath()));
    // The types "port" and "pin" differ, so the second record's type is converted anew rather than
    // taken from the previous record.
    EXPECT_FALSE(locations[1].type().isSharedWith(locations[0].type()));
    EXPECT_TRUE(locations[4].categoryName().isSharedWith(locations[3].categoryName()));
    // "Serial" differs from the previous record's accented category, so it is not shared, even
    // though it is a prefix of that text.
    EXPECT_FALSE(locations[5].categoryName().isSharedWith(locations[4].categoryName()));

    // An empty input gives an empty list.
    EXPECT_TRUE(locationsFromRpc({}).empty());
}

TEST(DeviceInfo, RpcLocationCarriesTheIdsAsUtf8)
{
    // A null expected value means the result must equal toStdString of the location id; this is
    // used for a lone surrogate, whose UTF-8 bytes the test does not spell out.
    const struct {
        const char *deviceId;
        QString locationId;
        const char *expected;
    } cases[] = {
        {"dev0", QStringLiteral("port[0].pin[1]"), "port[0].pin[1]"},
        {"dev0", QString(), ""},
        {"d\xC3\xA9v", QStringLiteral("pin \u00e9\u2192"), "pin \xC3\xA9\xE2\x86\x92"},
        {"dev0", QStringLiteral("a very long location id that no short string buffer holds[12]"),
         "a very long location id that no short string buffer holds[12]"},
        {"dev0", QString(QChar(0xD800)) + QStringLiteral("x"), nullptr}, // a lone surrogate: as toStdString
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locationId.toStdString());
        const KvDeviceInfo device(QStringLiteral("MPN"), QString::fromUtf8(c.deviceId), QStringLiteral("MPN"), {});
        // makeRpcLocationInfo marks only deviceId and id as set, so every other field stays unset.
        const rpc::LocationInfo location = device.makeRpcLocationInfo(c.locationId);
        EXPECT_EQ(location.deviceId, c.deviceId);
        EXPECT_EQ(location.id, c.expected ? std::string(c.expected) : c.locationId.toStdString());
        EXPECT_TRUE(location.__isset.deviceId && location.__isset.id);
        EXPECT_FALSE(location.__isset.displayName || location.__isset.type || location.__isset.idx);
        // The serialized bytes must equal those of a record built with toStdString, including for
        // an id longer than a short-string buffer, so the conversion produces Qt's own UTF-8
        // bytes.
        EXPECT_EQ(kvconversiontest::wireBytes(location), [&] {
            rpc::LocationInfo expected;
            expected.__set_deviceId(QString::fromUtf8(c.deviceId).toStdString());
            expected.__set_id(c.locationId.toStdString());
            return kvconversiontest::wireBytes(expected);
        }());
    }
}
