#include "toolkit/paramview/zelparamchoiceinfo.h"

namespace velden::config_toolkit {

ZelParamChoiceInfo::ZelParamChoiceInfo(const QList<ZelParamChoiceEntryView> &choices, bool multiSelect,
                                       bool emptyAllowed, const QString &role, const QString &parentParam)
    : m_choices(choices)
    , m_multiSelect(multiSelect)
    , m_emptyAllowed(emptyAllowed)
    , m_role(role)
    , m_parentParam(parentParam)
{
}

bool ZelParamChoiceInfo::operator==(const ZelParamChoiceInfo &other) const
{
    return m_choices == other.m_choices && m_multiSelect == other.m_multiSelect
           && m_emptyAllowed == other.m_emptyAllowed && m_role == other.m_role
           && m_parentParam == other.m_parentParam;
}

} // namespace velden::config_toolkit
