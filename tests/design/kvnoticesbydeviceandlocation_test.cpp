/*
 * Checks that noticesByDeviceAndLocation files notices into a two-level table. The first key is
 * the device id and the second is the location id, taken from the first two entries of each
 * notice's path, and notices keep their input order within a cell. Notices whose path has fewer
 * than two entries are dropped. Empty strings are valid keys, which holds device-wide and
 * design-wide notices.
 */
#include "toolkit/design/kvnoticesbydeviceandlocation.h"

#include "tests/design/kvconversiontestsupport.h"
#include "toolkit/notices/kvlocation.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

// A minimal KvLocation whose path is set directly and whose equality compares paths, so the
// grouping sees exactly the path each notice is given.
class PathLocation : public KvLocation
{
public:
    explicit PathLocation(QStringList path) : m_path(std::move(path)) {}
    QString displayName() const override { return m_path.join('/'); }
    QStringList path() const override { return m_path; }
    std::unique_ptr<KvLocation> clone() const override { return std::make_unique<PathLocation>(*this); }
    bool isEqual(const KvLocation &other) const override { return path() == other.path(); }

private:
    QStringList m_path;
};

KvNotice notice(const QStringList &path, const QString &message)
{
    return KvNotice(KvNoticeType::warning(), std::make_shared<PathLocation>(path), message, {});
}

QStringList messages(const QList<KvNotice> &notices)
{
    QStringList list;
    for (const KvNotice &n : notices)
        list << n.message();
    return list;
}

} // namespace

TEST(NoticesByDeviceAndLocation, FilesByTheFirstTwoPathEntriesInOrder)
{
    const QList<KvNotice> input{
        notice({"dev0", "uart[0]", "", "baud"}, "first"),
        notice({"dev0"}, "too short"),
        notice({}, "no path"),
        notice({"dev1", "gpio[2]"}, "other device"),
        notice({"dev0", "uart[0]"}, "second"),
        notice({"dev0", ""}, "device wide"),
        notice({"", ""}, "design wide"),
    };
    const KvNoticeTable table = noticesByDeviceAndLocation(input);

    struct Case
    {
        QString device;
        QString location;
        QStringList expected;
    };
    const QList<Case> cases{
        {"dev0", "uart[0]", {"first", "second"}},
        {"dev1", "gpio[2]", {"other device"}},
        {"dev0", "", {"device wide"}},
        {"", "", {"design wide"}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(table.count(c.device), 1u) << c.device.toStdString();
        ASSERT_EQ(table.at(c.device).count(c.location), 1u) << c.location.toStdString();
        EXPECT_EQ(messages(table.at(c.device).at(c.location)), c.expected);
    }
    // Three devices remain: dev0, dev1 and the empty device id. The short and empty paths added no
    // entry.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("dev0").size(), 2u);
    // The table is a hashed map left at the default maximum load factor of 1.0.
    EXPECT_FLOAT_EQ(table.max_load_factor(), 1.0f);
}
