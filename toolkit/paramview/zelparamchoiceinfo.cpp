/*
 * Holds a parameter's choice list together with its selection rules, and matches stored values
 * against choice entries. Display names can be rewritten through a provider given the location
 * device, the location id and the current name. selectedChoiceEntries turns selected ids into
 * entries, keeping the entries' order and appending unknown values as plain entries.
 */
#include "toolkit/paramview/zelparamchoiceinfo.h"

#include <utility>

namespace velden::config_toolkit {

ZelParamChoiceInfo::ZelParamChoiceInfo(QList<ZelParamChoiceEntryView> choices, bool multiSelect, bool emptyAllowed,
                                       QString role, QString parentParam)
    : m_choices(std::move(choices))
    , m_multiSelect(multiSelect)
    , m_emptyAllowed(emptyAllowed)
    , m_role(std::move(role))
    , m_parentParam(std::move(parentParam))
{
}

bool ZelParamChoiceInfo::operator==(const ZelParamChoiceInfo &other) const
{
    return m_choices == other.m_choices && m_multiSelect == other.m_multiSelect
           && m_emptyAllowed == other.m_emptyAllowed && m_role == other.m_role
           && m_parentParam == other.m_parentParam;
}

void ZelParamChoiceInfo::updateDisplayNames(
    const std::function<QString(const QString &deviceId, const QString &locationId, const QString &displayName)>
        &provider)
{
    // An empty function leaves every name unchanged.
    if (!provider)
        return;
    for (ZelParamChoiceEntryView &entry : m_choices) {
        QString name = provider(entry.locationDeviceId(), entry.locationId(), entry.displayName());
        // An empty name from the provider falls back to the location id.
        if (name.isEmpty())
            name = entry.locationId();
        // Each entry is rebuilt with the new name, and its other fields are passed over unchanged.
        entry = ZelParamChoiceEntryView(entry.id(), name, entry.isEnabled(), entry.guidance(),
                                        entry.locationDeviceId(), entry.locationId());
    }
}

QList<ZelParamChoiceEntryView> selectedChoiceEntries(const QStringList &values,
                                                     const QList<ZelParamChoiceEntryView> &entries)
{
    QList<ZelParamChoiceEntryView> result;
    QStringList remaining = values;
    for (const ZelParamChoiceEntryView &entry : entries) {
        const QString id = entry.id();
        // Example: values [b, x] over entries a, b give an enabled copy of b, then x as its own
        // entry.
        if (remaining.contains(id)) {
            result.append(entry.enabledCopy());
            // removeAll drops duplicate values too, so a value listed twice yields one entry.
            remaining.removeAll(id);
        }
    }
    for (const QString &value : std::as_const(remaining))
        result.append(ZelParamChoiceEntryView(value, value, true, 0, QString(), QString()));
    return result;
}

} // namespace velden::config_toolkit
