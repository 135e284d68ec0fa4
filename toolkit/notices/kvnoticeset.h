#pragma once

#include "toolkit/notices/kvnotice.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace velden::config_toolkit {

/// A list of notices with the queries and summaries the views need, and the cells of
/// a four-column table: type, fix, description, location.
class KvNoticeSet
{
public:
    KvNoticeSet() = default;
    KvNoticeSet(const KvNotices &notices);
    KvNoticeSet &operator=(const KvNotices &notices);

    /// Appends a notice sharing the location.
    void add(const KvNoticeType &type, const std::shared_ptr<KvLocation> &location, const QString &message,
             const KvNoticeFixupList &fixups);

    int size() const { return static_cast<int>(m_notices.size()); }
    /// A copy of the notice at a valid index.
    KvNotice at(int index) const { return m_notices.at(index); }
    const KvNotices &notices() const { return m_notices; }

    /// Whether some notice has the type's code and name.
    bool contains(const KvNoticeType &type) const;
    /// The number of notices with the type's code and name.
    int count(const KvNoticeType &type) const;
    /// The type with the lowest code, the first such notice's; code -1 for an empty set.
    KvNoticeType mostSevereType() const;
    /// Each type once (by code and name), sorted by code.
    QList<KvNoticeType> distinctTypes() const;

    /// The cell of a row and column: the type icon and code, the fix icon and whether
    /// fix-ups exist, the message, the location's display name. Qt::UserRole holds the
    /// sort key. An invalid row, column or role gives an invalid QVariant.
    QVariant data(int row, int column, int role) const;
    /// "", "Fix", "Description" and "Location" for the horizontal display role.
    static QVariant headerData(int section, Qt::Orientation orientation, int role);

    /// The notices grouped by type code, most severe first, at most limit of them
    /// (negative: no limit) followed by a "...(n of m x displayed)" line when more exist.
    /// Side effects are left out unless they are the only group.
    QString formatNotices(int limit, const KvNotices &notices,
                          const std::function<QString(const QString &)> &textFormatter,
                          const std::function<QString(const KvNotice &)> &noticeFormatter) const;
    /// Rich text: one "<p>icon type: message</p>" per notice. Type names and messages are
    /// escaped, so that no text of the back end becomes markup.
    QString formatNoticesHtml(int limit) const;
    /// Plain text: "<type>: <message>" and two line feeds per notice.
    QString formatNoticesText(int limit) const;

private:
    KvNotices m_notices;
};

/// The icon of the fix column and the fix buttons; follows the colour scheme, made anew.
QIcon fixIcon();

} // namespace velden::config_toolkit
