#pragma once

#include "toolkit/notices/kvnotice.h"

#include <QString>

#include <functional>

namespace velden::config_toolkit {

/// A list of notices with the queries and summaries the views need.
class KvNoticeSet
{
public:
    KvNoticeSet() = default;
    KvNoticeSet(const KvNotices &notices);
    KvNoticeSet &operator=(const KvNotices &notices);

    int size() const { return static_cast<int>(m_notices.size()); }
    /// A copy of the notice at a valid index.
    KvNotice at(int index) const { return m_notices.at(index); }
    const KvNotices &notices() const { return m_notices; }

    /// The notices grouped by type code, most severe first, at most limit of them
    /// (negative: no limit) followed by a "...(n of m x displayed)" line when more exist.
    /// Side effects are left out unless they are the only group.
    QString formatNotices(int limit, const KvNotices &notices,
                          const std::function<QString(const QString &)> &textFormatter,
                          const std::function<QString(const KvNotice &)> &noticeFormatter) const;
    /// Plain text: "<type>: <message>" and two line feeds per notice.
    QString formatNoticesText(int limit) const;

private:
    KvNotices m_notices;
};

} // namespace velden::config_toolkit
