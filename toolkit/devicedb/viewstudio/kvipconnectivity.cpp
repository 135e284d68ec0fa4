/*
 * Files IP connectivity records by name and then by version, and looks them up. It also wraps a
 * lookup in a map result, so that a failed map load, a missing map or a missing record each comes
 * back as an error.
 */
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"

#include "toolkit/devicedb/viewstudio/kvvirtualipconnectivity.h"

#include <QCoreApplication>

namespace velden::config_toolkit::devicedb::viewstudio {

bool KvIpConnectivityMap::insert(std::shared_ptr<KvIpConnectivity> record)
{
    if (!record)
        return false;
    // Every new name gets an empty version table. On a duplicate pair, try_emplace leaves both the
    // filed record and the argument untouched and reports false.
    Versions &versions = map[record->sasName];
    const int version = record->sasVersion;
    return versions.try_emplace(version, std::move(record)).second;
}

const KvIpConnectivity *KvIpConnectivityMap::find(const QString &name, int version) const
{
    return findIpConnectivityRecord(*this, name, version).get();
}

KvResultOrError<const KvIpConnectivity *> findIpConnectivity(const KvResultOrError<const KvIpConnectivityMap *> &map,
                                                             const QString &name, int version)
{
    if (map.isError())
        return map.error();
    // A success with no value, or with a null map pointer, is treated like a record that was not
    // found.
    const KvIpConnectivity *record = map.hasValue() && map.value() ? map.value()->find(name, version) : nullptr;
    if (!record) {
        return makeErrorInfo(QCoreApplication::translate("KvIpConnectivity",
                                                         "IP Connectivity with name '%1', version '%2' not found.")
                                 .arg(name, QString::number(version)));
    }
    return KvResultOrError<const KvIpConnectivity *>(record);
}

} // namespace velden::config_toolkit::devicedb::viewstudio
