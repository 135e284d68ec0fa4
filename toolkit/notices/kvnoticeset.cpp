/*
 * Keeps a list of notices and answers the views' questions about it: matches and counts by type,
 * the most severe and distinct types, table cells and headers, and capped HTML or plain-text
 * summaries. Throughout, a lower code counts as more severe. The two summary formats share
 * formatNotices, which groups and caps the notices and leaves the text of each line to two
 * callbacks.
 */
#include "toolkit/notices/kvnoticeset.h"

#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/notices/kvlocation.h"

#include <QIcon>
#include <QObject>

#include <algorithm>
#include <map>

namespace velden::config_toolkit {

namespace {

// Two types with equal codes but different names stay apart here, unlike the code-only grouping in
// mostSevereType and formatNotices.
bool sameType(const KvNoticeType &a, const KvNoticeType &b)
{
    return a.code() == b.code() && a.name() == b.name();
}

} // namespace

KvNoticeSet::KvNoticeSet(const KvNotices &notices)
    : m_notices(notices)
{
}

KvNoticeSet &KvNoticeSet::operator=(const KvNotices &notices)
{
    m_notices = notices;
    return *this;
}

void KvNoticeSet::add(const KvNoticeType &type, const std::shared_ptr<KvLocation> &location, const QString &message,
                      const KvNoticeFixupList &fixups)
{
    m_notices.append(KvNotice(type, location, message, fixups));
}

bool KvNoticeSet::contains(const KvNoticeType &type) const
{
    return std::any_of(m_notices.cbegin(), m_notices.cend(),
                       [&](const KvNotice &notice) { return sameType(notice.type(), type); });
}

int KvNoticeSet::count(const KvNoticeType &type) const
{
    return int(std::count_if(m_notices.cbegin(), m_notices.cend(),
                             [&](const KvNotice &notice) { return sameType(notice.type(), type); }));
}

// Codes [3, 1, 1] return the second notice's type, because the strict comparison keeps the first
// of equal codes.
KvNoticeType KvNoticeSet::mostSevereType() const
{
    if (m_notices.isEmpty())
        return KvNoticeType();
    const KvNoticeType *result = &m_notices.first().type();
    for (const KvNotice &notice : m_notices) {
        if (notice.type().code() < result->code())
            result = &notice.type();
    }
    return *result;
}

// A linear search keeps first-seen order, and the stable sort keeps it among equal codes: types
// A(2), B(0), C(2, other name) come out as B, A, C.
QList<KvNoticeType> KvNoticeSet::distinctTypes() const
{
    QList<KvNoticeType> result;
    for (const KvNotice &notice : m_notices) {
        const bool known = std::any_of(result.cbegin(), result.cend(),
                                       [&](const KvNoticeType &type) { return sameType(type, notice.type()); });
        if (!known)
            result.append(notice.type());
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const KvNoticeType &a, const KvNoticeType &b) { return a.code() < b.code(); });
    return result;
}

QVariant KvNoticeSet::data(int row, int column, int role) const
{
    // Rows outside the list, and so every row of an empty set, give an invalid value.
    if (row < 0 || row >= size())
        return QVariant();
    const KvNotice &notice = m_notices.at(row);
    // The UserRole sort keys are the type code in column 0, whether fix-ups exist in column 1, and
    // the shown text in columns 2 and 3.
    switch (column) {
    case 0:
        if (role == Qt::DecorationRole)
            return notice.type().icon();
        if (role == Qt::UserRole)
            return notice.type().code();
        break;
    case 1:
        // Without fix-ups the decoration stays invalid, so the cell gets no icon.
        if (role == Qt::DecorationRole)
            return notice.fixups().isEmpty() ? QVariant() : QVariant(fixIcon());
        if (role == Qt::UserRole)
            return !notice.fixups().isEmpty();
        break;
    case 2:
        if (role == Qt::DisplayRole || role == Qt::UserRole)
            return notice.message();
        break;
    case 3:
        if ((role == Qt::DisplayRole || role == Qt::UserRole) && notice.location())
            return notice.location()->displayName();
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant KvNoticeSet::headerData(int section, Qt::Orientation orientation, int role)
{
    // Only horizontal display text is supplied; section 0 gets an empty title, since its cells
    // carry icons.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QString();
    case 1:
        return QObject::tr("Fix");
    case 2:
        return QObject::tr("Description");
    case 3:
        return QObject::tr("Location");
    default:
        return QVariant();
    }
}

QString KvNoticeSet::formatNotices(int limit, const KvNotices &notices,
                                   const std::function<QString(const QString &)> &textFormatter,
                                   const std::function<QString(const KvNotice &)> &noticeFormatter) const
{
    // std::map orders the groups by ascending code, which puts the most severe type first; the
    // pointers stay valid because notices is not changed during the call.
    std::map<int, QList<const KvNotice *>> groups;
    for (const KvNotice &notice : notices)
        groups[notice.type().code()].append(&notice);

    QString result;
    int shown = 0;
    const int sideEffectCode = KvNoticeType::sideEffect().code();
    // A side-effect group is skipped only when other groups exist, so a list holding only side
    // effects is printed in full.
    for (const auto &[code, group] : groups) {
        if (groups.size() > 1 && code == sideEffectCode)
            continue;
        for (const KvNotice *notice : group) {
            // The cap is checked before each notice is printed. With limit 2 and three errors, two
            // lines and then "...(2 of 3 ... displayed)" come out. Exactly limit notices give no
            // summary line, and limit 0 gives only the summary.
            if (limit >= 0 && shown == limit) {
                // The type's plural name is used only when there is a single group; otherwise the
                // generic word is used.
                const QString noun = groups.size() == 1 ? notice->type().pluralName().toLower()
                                                        : QObject::tr("notices");
                const QString line = QObject::tr("...(%1 of %2 %3 displayed)")
                                         .arg(QString::number(limit), QString::number(notices.size()), noun);
                result += textFormatter(line);
                return result;
            }
            result += noticeFormatter(*notice);
            ++shown;
        }
    }
    return result;
}

QString KvNoticeSet::formatNoticesHtml(int limit) const
{
    // Only the icon HTML that the type supplies goes in unescaped.
    return formatNotices(
        limit, m_notices, [](const QString &text) { return QObject::tr("<p>%1</p>").arg(text.toHtmlEscaped()); },
        [](const KvNotice &notice) {
            return QObject::tr("<p>%1 %2: %3</p>")
                .arg(notice.type().iconHtml(), notice.type().name().toHtmlEscaped(),
                     notice.message().toHtmlEscaped());
        });
}

QString KvNoticeSet::formatNoticesText(int limit) const
{
    return formatNotices(
        limit, m_notices, [](const QString &text) { return QObject::tr("%1\n\n").arg(text); },
        [](const KvNotice &notice) {
            return QObject::tr("%1: %2\n\n").arg(notice.type().name(), notice.message());
        });
}

QIcon fixIcon()
{
    return schemeThemeIcon(QStringLiteral("vrk-fix"), QStringLiteral("fix"));
}

} // namespace velden::config_toolkit
