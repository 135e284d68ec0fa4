#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace velden::config_toolkit {

/// The entries of a choice-like parameter and how they may be chosen.
class ZelParamChoiceInfo
{
public:
    ZelParamChoiceInfo(QList<ZelParamChoiceEntryView> choices, bool multiSelect, bool emptyAllowed, QString role,
                       QString parentParam);

    const QList<ZelParamChoiceEntryView> &choices() const { return m_choices; }
    QList<ZelParamChoiceEntryView> &choices() { return m_choices; }
    bool multiSelect() const { return m_multiSelect; }
    bool emptyAllowed() const { return m_emptyAllowed; }
    const QString &role() const { return m_role; }
    const QString &parentParam() const { return m_parentParam; }

    /// Replaces each entry's display name by what the provider answers for its location
    /// (the location id when the answer is empty). Without a provider nothing changes.
    void updateDisplayNames(
        const std::function<QString(const QString &deviceId, const QString &locationId, const QString &displayName)>
            &provider);

    bool operator==(const ZelParamChoiceInfo &other) const;
    bool operator!=(const ZelParamChoiceInfo &other) const { return !(*this == other); }

private:
    QList<ZelParamChoiceEntryView> m_choices;
    bool m_multiSelect;
    bool m_emptyAllowed;
    QString m_role;
    QString m_parentParam;
};

/// The entries for a list of values: first the entries whose id is among the values (in
/// entry order, each id once, made selectable), then a plain entry for each value that no
/// entry has (in value order, duplicates kept).
QList<ZelParamChoiceEntryView> selectedChoiceEntries(const QStringList &values,
                                                     const QList<ZelParamChoiceEntryView> &entries);

} // namespace velden::config_toolkit
