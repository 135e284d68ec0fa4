/*
 * Defines notices, each holding a type, a shared location, fix-ups and a message, and builds them
 * from the back end's notice records. noticeFromRpc turns the owner path into a four-id location
 * and derives the type from the root-cause flag and severity. Equality compares locations and
 * fix-ups by value, not by pointer.
 */
#include "toolkit/notices/kvnotice.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticefixup.h"

#include <utility>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

[[maybe_unused]] const int registeredNoticeTypes = [] {
    qRegisterMetaType<KvNoticeType>();
    qRegisterMetaType<KvNotice>();
    qRegisterMetaType<KvNotices>();
    return 0;
}();

QString ownerPathElement(const std::vector<std::string> &path, std::size_t index)
{
    // A short path yields empty strings for its missing elements instead of reading past the end.
    return index < path.size() ? QString::fromStdString(path[index]) : QString();
}

const KvNoticeType &typeOf(const rpc::Notice &notice)
{
    // A notice that is not a root cause is a side effect whatever its severity. Among root causes,
    // any severity except warning and info, unknown ones included, counts as an error.
    if (!notice.isRootCause)
        return KvNoticeType::sideEffect();
    switch (notice.severity) {
    case rpc::NoticeSeverity::WARNING:
        return KvNoticeType::warning();
    case rpc::NoticeSeverity::INFO:
        return KvNoticeType::info();
    default:
        return KvNoticeType::error();
    }
}

} // namespace

KvNotice::KvNotice(const KvNoticeType &type, std::shared_ptr<KvLocation> location, const QString &message,
                   const KvNoticeFixupList &fixups)
    : m_type(type)
    , m_location(std::move(location))
    , m_fixups(fixups)
    , m_message(message)
{
}

void KvNotice::demoteErrorToTask()
{
    if (m_type == KvNoticeType::error())
        m_type = KvNoticeType::task();
}

bool KvNotice::operator==(const KvNotice &other) const
{
    if (m_type != other.m_type)
        return false;
    // Equal pointers, two nulls included, pass. Otherwise both must be set and compare equal,
    // which also needs the same dynamic type.
    if (m_location != other.m_location) {
        if (!m_location || !other.m_location || *m_location != *other.m_location)
            return false;
    }
    if (m_fixups.size() != other.m_fixups.size())
        return false;
    for (qsizetype i = 0; i < m_fixups.size(); ++i) {
        const auto &a = m_fixups[i];
        const auto &b = other.m_fixups[i];
        if (a == b)
            continue;
        // The same rule applies to each fix-up in turn, and their order counts.
        if (!a || !b || *a != *b)
            return false;
    }
    return m_message == other.m_message;
}

KvNotice noticeFromRpc(const rpc::Notice &notice, const KvNoticeFixupList &fixups)
{
    const std::vector<std::string> &path = notice.ownerPath;
    // Element 0 of the owner path is skipped, and elements 1 to 4 become the four ids. For
    // example, a three-element path leaves the sub-location and parameter empty.
    auto location = std::make_shared<KvLocationInfoLocation>(
        ownerPathElement(path, 1), ownerPathElement(path, 2), ownerPathElement(path, 3), ownerPathElement(path, 4),
        QString::fromStdString(notice.ownerPathDisplay));
    return KvNotice(typeOf(notice), std::move(location), QString::fromStdString(notice.message), fixups);
}

} // namespace velden::config_toolkit
