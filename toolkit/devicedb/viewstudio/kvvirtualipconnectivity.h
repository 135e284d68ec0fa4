#pragma once

#include <QString>

#include <memory>

namespace velden::config_toolkit::devicedb::viewstudio {

class KvIpConnectivityMap;
struct KvIpConnectivity;

// The look-ups and registrations the resource definitions make in a device's IP
// connectivity map. Records are shared: a parent is changed in place.

/// The record filed under exactly that name and version, or null.
std::shared_ptr<KvIpConnectivity> findIpConnectivityRecord(const KvIpConnectivityMap &map, const QString &name,
                                                           int version);
/// Files the record under the name and version, replacing one filed there before.
void registerIpConnectivityRecord(KvIpConnectivityMap &map, const QString &name, int version,
                                  std::shared_ptr<KvIpConnectivity> record);
/// "<parent type>;<name>", the IP name of a sub-block record.
QString subBlockIpName(const KvIpConnectivity &parent, const QString &name);
/// The width text of a port made from a Term's wire: the whole wire, its embedded
/// "`${...}`" expressions as parenthesised operands, handed to calcWireWidth.
QString wireWidthText(const QString &wire);

} // namespace velden::config_toolkit::devicedb::viewstudio
