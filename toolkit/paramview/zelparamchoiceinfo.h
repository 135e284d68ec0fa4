#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"

#include <QList>
#include <QString>

namespace velden::config_toolkit {

/// The entries of a choice-like parameter and how they may be chosen.
class ZelParamChoiceInfo
{
public:
    ZelParamChoiceInfo(const QList<ZelParamChoiceEntryView> &choices, bool multiSelect, bool emptyAllowed,
                       const QString &role, const QString &parentParam);

    const QList<ZelParamChoiceEntryView> &choices() const { return m_choices; }
    QList<ZelParamChoiceEntryView> &choices() { return m_choices; }
    bool multiSelect() const { return m_multiSelect; }
    bool emptyAllowed() const { return m_emptyAllowed; }
    const QString &role() const { return m_role; }
    const QString &parentParam() const { return m_parentParam; }

    bool operator==(const ZelParamChoiceInfo &other) const;
    bool operator!=(const ZelParamChoiceInfo &other) const { return !(*this == other); }

private:
    QList<ZelParamChoiceEntryView> m_choices;
    bool m_multiSelect;
    bool m_emptyAllowed;
    QString m_role;
    QString m_parentParam;
};

} // namespace velden::config_toolkit
