#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"

#include <QCoreApplication>

namespace velden::config_toolkit::devicedb::viewstudio {

bool KvIpConnectivityMap::insert(std::shared_ptr<KvIpConnectivity> record)
{
    if (!record)
        return false;
    Versions &versions = map[record->sasName];
    const int version = record->sasVersion;
    return versions.try_emplace(version, std::move(record)).second;
}

const KvIpConnectivity *KvIpConnectivityMap::find(const QString &name, int version) const
{
    const auto named = map.find(name);
    if (named == map.end())
        return nullptr;
    const auto versioned = named->second.find(version);
    return versioned == named->second.end() ? nullptr : versioned->second.get();
}

KvResultOrError<const KvIpConnectivity *> findIpConnectivity(const KvResultOrError<const KvIpConnectivityMap *> &map,
                                                             const QString &name, int version)
{
    if (map.isError())
        return map.error();
    const KvIpConnectivity *record = map.hasValue() && map.value() ? map.value()->find(name, version) : nullptr;
    if (!record) {
        return makeErrorInfo(QCoreApplication::translate("KvIpConnectivity",
                                                         "IP Connectivity with name '%1', version '%2' not found.")
                                 .arg(name, QString::number(version)));
    }
    return KvResultOrError<const KvIpConnectivity *>(record);
}

} // namespace velden::config_toolkit::devicedb::viewstudio
