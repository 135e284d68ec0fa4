/*
 * Test helpers for notices: a fixup that appends one record to a shared log each time it is
 * applied, and a builder that wraps a message and fixups in a notice located on device "dev0". A
 * test keeps the same log pointer it gives the fixups, so after applying it can read which fixup
 * ran at which location path, in call order.
 */
#pragma once

#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/notices/kvnoticefixup.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kvtest {

/// A fix-up that records each application: its own name and the location's path.
class RecordingFixup : public velden::config_toolkit::KvNoticeFixup
{
public:
    // One log record: the applying fixup's name and the path of the location it was given.
    struct Applied
    {
        QString fixup;
        QStringList path;
    };

    // The log is shared so several fixups can append to one vector the test holds; with a null
    // log, apply records nothing.
    RecordingFixup(QString name, std::shared_ptr<std::vector<Applied>> log)
        : m_name(std::move(name)), m_log(std::move(log))
    {
    }

    void apply(std::unique_ptr<velden::config_toolkit::KvLocation> location) override
    {
        // A null location is still recorded, with an empty path, so the number of records equals
        // the number of applications.
        if (m_log)
            m_log->push_back({m_name, location ? location->path() : QStringList()});
    }
    QString description() const override { return m_name; }
    // Two fixups are equal only when the other is also a RecordingFixup with the same name; the
    // log each writes to plays no part.
    bool equals(const velden::config_toolkit::KvNoticeFixup &other) const override
    {
        const auto *that = dynamic_cast<const RecordingFixup *>(&other);
        return that && that->m_name == m_name;
    }

private:
    QString m_name;
    std::shared_ptr<std::vector<Applied>> m_log;
};

/// A notice at the location (device, location, "", parameter) shown as display.
inline velden::config_toolkit::KvNotice makeNotice(const velden::config_toolkit::KvNoticeType &type,
                                                   const QString &message, const QString &display = QString(),
                                                   const velden::config_toolkit::KvNoticeFixupList &fixups = {},
                                                   const QString &locationId = QString())
{
    // The device is always "dev0"; only the location id and the display text vary, and the two
    // strings between them are left empty.
    return velden::config_toolkit::KvNotice(
        type,
        std::make_shared<velden::config_toolkit::KvLocationInfoLocation>(QStringLiteral("dev0"), locationId,
                                                                          QString(), QString(), display),
        message, fixups);
}

} // namespace kvtest
