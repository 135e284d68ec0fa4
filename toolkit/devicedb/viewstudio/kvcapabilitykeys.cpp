/*
 * Decides from the type names in each key set whether a companion-connectivity record can connect
 * to an MCU record. That holds only when the other record is an MCU that provides every required
 * key and at least one key of each one-of group.
 */
#include "toolkit/devicedb/viewstudio/kvstudioviewrecords.h"

#include <algorithm>

namespace velden::config_toolkit::devicedb::viewstudio {

const QString &companionConnectivityTypeName()
{
    static const QString name = QStringLiteral("companion-connectivity");
    return name;
}

const QString &mcuTypeName()
{
    static const QString name = QStringLiteral("mcu");
    return name;
}

bool KvCapabilityKeys::hasType(const QString &typeName) const
{
    return types.count(typeName) != 0;
}

bool KvCapabilityKeys::isCompanionConnectivity() const
{
    return hasType(companionConnectivityTypeName());
}

bool KvCapabilityKeys::isMcu() const
{
    return hasType(mcuTypeName());
}

// An empty requires set always passes, while an empty group in oneOfs never does, since any_of
// over nothing is false. Example: requires {a} and oneOfs {{b, c}} connect to an MCU that provides
// {a, c}, but not to one that provides only {a}.
bool KvCapabilityKeys::canConnectTo(const KvCapabilityKeys &mcu) const
{
    if (!isCompanionConnectivity() || !mcu.isMcu())
        return false;
    const auto provided = [&mcu](const QString &key) { return mcu.provides.count(key) != 0; };
    return std::all_of(requires.begin(), requires.end(), provided)
        && std::all_of(oneOfs.begin(), oneOfs.end(), [&provided](const std::set<QString> &group) {
               return std::any_of(group.begin(), group.end(), provided);
           });
}

} // namespace velden::config_toolkit::devicedb::viewstudio
