#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/kvdcsignalattributes.h"

#include <QString>

#include <memory>
#include <vector>

namespace velden::config_toolkit::devicedb::viewlodra {

/// The connections data file of a studio view: each connection joins its targets.
struct KvHwConnections
{
    /// In file order; the copies of one repeated element in index order.
    std::vector<std::vector<KvDcSignalAttributes>> connections;
};

/// ":/dtd/kvdataconnections_v1.xsd".
const QString &connectionsSchemaPath();

/// The most connections one file may expand to; a larger repeat count fails the load.
constexpr int kMaxConnections = 1000000;
/// The most targets all connections of one file may hold together.
constexpr qint64 kMaxConnectionTargets = 4000000;

/// Loads a connections data file (plain or packed), expanding repeated connections
/// with "$idx" replaced by the index; validates it first when asked.
KvResultOrError<std::shared_ptr<KvHwConnections>> loadConnections(const QString &path, bool validate);

} // namespace velden::config_toolkit::devicedb::viewlodra
