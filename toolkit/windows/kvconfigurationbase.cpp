/*
 * A base configuration object with a modified flag, a loading flag and notices supplied by the
 * overridable getNotices, which supplies none here. reload() sets loading, emits configLoading,
 * loads the contents, announces the load, clears loading and then marks the configuration
 * unmodified; the notice queries each fetch the notices afresh.
 */
#include "toolkit/windows/kvconfigurationbase.h"

#include <QStringList>

namespace velden::config_toolkit {

KvConfigurationBase::KvConfigurationBase(int first, int second, int third, QObject *parent, int fourth)
    : QObject(parent), m_first(first), m_second(second), m_third(third), m_fourth(fourth)
{
}

KvConfigurationBase::~KvConfigurationBase() = default;

// Emits even when the flag does not change.
void KvConfigurationBase::setModified(bool modified)
{
    m_isModified = modified;
    emit modifiedChanged();
}

// The lowest code is the most severe, and ties keep the first; codes 3, 1, 1 give the first 1. No
// notices give the side-effect type.
KvNoticeType KvConfigurationBase::mostSevereNoticeType() const
{
    KvNotices notices;
    getNotices(notices);
    if (notices.isEmpty())
        return KvNoticeType::sideEffect();
    const KvNotice *winner = &notices.first();
    for (const KvNotice &notice : notices) {
        if (notice.type().code() < winner->type().code())
            winner = &notice;
    }
    return winner->type();
}

bool KvConfigurationBase::isFlagSet() const
{
    return false;
}

void KvConfigurationBase::getNotices(KvNotices &) const {}

void KvConfigurationBase::reload()
{
    // Loading stays true until the contents are loaded and announced, and the undo stack records
    // nothing meanwhile.
    loading = true;
    emit configLoading();
    loadContents();
    onConfigLoaded();
    loading = false;
    setModified(false);
}

void KvConfigurationBase::loadContents() {}

void KvConfigurationBase::onConfigLoaded()
{
    emit configLoaded();
}

QString KvConfigurationBase::noticesText() const
{
    KvNotices notices;
    getNotices(notices);
    QStringList entries;
    int number = 1;
    for (const KvNotice &notice : notices) {
        QString line = notice.type().name() + tr(": ") + notice.message();
        if (!line.endsWith(QLatin1Char('.')))
            line += QLatin1Char('.');
        // Entry 1 reads "1. <type name>: <message>." with a period added where missing.
        entries << tr("%1. %2").arg(QString::number(number++), line);
    }
    return entries.join(QLatin1Char('\n'));
}

bool KvConfigurationBase::hasNoErrors() const
{
    KvNotices notices;
    getNotices(notices);
    for (const KvNotice &notice : notices) {
        if (notice.type() == KvNoticeType::error())
            return false;
    }
    return true;
}

} // namespace velden::config_toolkit
