#pragma once

#include "toolkit/core/kvnoticetype.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace velden::config_hw::rpcapi {
class Notice;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

class KvLocation;
class KvNoticeFixup;

using KvNoticeFixupList = QList<std::shared_ptr<KvNoticeFixup>>;

/// One finding about the design: its type, where it applies, its text and the fixes it offers.
class KvNotice
{
public:
    /// The location must not be null; it is shared by every copy of the notice.
    KvNotice(const KvNoticeType &type, std::shared_ptr<KvLocation> location, const QString &message,
             const KvNoticeFixupList &fixups);

    const KvNoticeType &type() const { return m_type; }
    const std::shared_ptr<KvLocation> &location() const { return m_location; }
    const KvNoticeFixupList &fixups() const { return m_fixups; }
    const QString &message() const { return m_message; }

    /// An Error notice becomes a Task notice; any other stays as it is.
    void demoteErrorToTask();

    /// Same type code and name, equal locations, pairwise equal fix-ups and the same message.
    bool operator==(const KvNotice &other) const;
    bool operator!=(const KvNotice &other) const { return !(*this == other); }

private:
    KvNoticeType m_type;
    std::shared_ptr<KvLocation> m_location;
    KvNoticeFixupList m_fixups;
    QString m_message;
};

using KvNotices = QList<KvNotice>;

/// The back end's notice with the given fix-ups: the location from the owner path
/// (device, location, sub-location, parameter), the type from root cause and severity.
KvNotice noticeFromRpc(const velden::config_hw::rpcapi::Notice &notice, const KvNoticeFixupList &fixups);

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::KvNotice)
