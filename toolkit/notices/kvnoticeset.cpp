#include "toolkit/notices/kvnoticeset.h"

#include <QObject>

#include <map>

namespace velden::config_toolkit {

KvNoticeSet::KvNoticeSet(const KvNotices &notices)
    : m_notices(notices)
{
}

KvNoticeSet &KvNoticeSet::operator=(const KvNotices &notices)
{
    m_notices = notices;
    return *this;
}

QString KvNoticeSet::formatNotices(int limit, const KvNotices &notices,
                                   const std::function<QString(const QString &)> &textFormatter,
                                   const std::function<QString(const KvNotice &)> &noticeFormatter) const
{
    std::map<int, QList<const KvNotice *>> groups;
    for (const KvNotice &notice : notices)
        groups[notice.type().code()].append(&notice);

    QString result;
    int shown = 0;
    const int sideEffectCode = KvNoticeType::sideEffect().code();
    for (const auto &[code, group] : groups) {
        if (groups.size() > 1 && code == sideEffectCode)
            continue;
        for (const KvNotice *notice : group) {
            if (limit >= 0 && shown == limit) {
                const QString noun = groups.size() == 1 ? notice->type().pluralName().toLower()
                                                        : QObject::tr("notices");
                const QString line = QObject::tr("...(%1 of %2 %3 displayed)")
                                         .arg(limit)
                                         .arg(notices.size())
                                         .arg(noun);
                result += textFormatter(line);
                return result;
            }
            result += noticeFormatter(*notice);
            ++shown;
        }
    }
    return result;
}

QString KvNoticeSet::formatNoticesText(int limit) const
{
    return formatNotices(
        limit, m_notices, [](const QString &text) { return QObject::tr("%1\n\n").arg(text); },
        [](const KvNotice &notice) {
            return QObject::tr("%1: %2\n\n").arg(notice.type().name()).arg(notice.message());
        });
}

} // namespace velden::config_toolkit
