/*
 * Groups notices into a two-level hash table: first by the first path element of each notice's
 * location, then by the second. Each list keeps the input order.
 */
#include "toolkit/design/kvnoticesbydeviceandlocation.h"

#include "toolkit/notices/kvlocation.h"

namespace velden::config_toolkit {

namespace {

constexpr std::size_t kInitialBuckets = 8;

} // namespace

KvNoticeTable noticesByDeviceAndLocation(const QList<KvNotice> &notices)
{
    KvNoticeTable table(kInitialBuckets);
    table.max_load_factor(1.0f);
    for (const KvNotice &notice : notices) {
        const QStringList path = notice.location() ? notice.location()->path() : QStringList();
        // Notices without a location, or with a path shorter than two elements, are dropped.
        if (path.size() < 2)
            continue;
        auto device = table.find(path.at(0));
        if (device == table.end()) {
            device = table.emplace(path.at(0), KvLocationNotices(kInitialBuckets)).first;
            device->second.max_load_factor(1.0f);
        }
        device->second[path.at(1)].append(notice);
    }
    return table;
}

} // namespace velden::config_toolkit
