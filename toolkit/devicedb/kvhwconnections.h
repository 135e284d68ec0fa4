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
/// The most memory, in bytes, that the expanded connections of one file may take as
/// reckoned by connectionsMemory; a repeat count that would pass it fails the load.
constexpr qint64 kMaxConnectionsMemory = qint64(64) * 1024 * 1024;

/// The bytes that copies of one connection element take once expanded: each copy's list,
/// its targets and their texts, every "$idx" written with up to as many digits as the
/// largest index has.
qint64 connectionsMemory(qint64 copies, const std::vector<KvDcSignalAttributeTexts> &targets);

/// Loads a connections data file (plain or packed), expanding repeated connections
/// with "$idx" replaced by the index; validates it first when asked.
KvResultOrError<std::shared_ptr<KvHwConnections>> loadConnections(const QString &path, bool validate);

} // namespace velden::config_toolkit::devicedb::viewlodra
