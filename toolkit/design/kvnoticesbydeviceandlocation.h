#pragma once

#include "toolkit/notices/kvnotice.h"

#include <QList>
#include <QString>

#include <unordered_map>

namespace velden::config_toolkit {

using KvLocationNotices = std::unordered_map<QString, QList<KvNotice>>;
/// Notices filed by device id, then location id.
using KvNoticeTable = std::unordered_map<QString, KvLocationNotices>;

/// Files each notice under the first two entries of its location's path (device id,
/// location id), keeping their order; a notice with a shorter path is left out.
KvNoticeTable noticesByDeviceAndLocation(const QList<KvNotice> &notices);

} // namespace velden::config_toolkit
