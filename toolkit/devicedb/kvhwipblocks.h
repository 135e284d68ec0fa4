#pragma once

#include "toolkit/devicedb/kvlodradatafile.h"

#include <QHashFunctions>
#include <QString>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewlodra {

/// One instance of an IP block: its type, the type's version and its parameters.
struct KvHwIpParameter
{
    QString type;
    /// The version of the type's IpBlock element; 0 when there is none.
    int version = 0;
    std::unordered_map<QString, int> parameters;
};

/// The IP blocks data file of a lodra view.
class KvHwIpBlocks
{
public:
    /// Block type, then instance number, to the instance.
    std::map<QString, std::map<int, KvHwIpParameter>> blocks;
};

/// ":/dtd/kvdataipblocks_v1.xsd".
const QString &ipBlocksSchemaPath();

/// Loads an IP blocks data file (plain or packed), validating it first when asked.
KvResultOrError<std::shared_ptr<KvHwIpBlocks>> loadIpBlocks(const QString &path, bool validate);

/// The blocks under the "IpBlocks" root at which the reader stands.
std::map<QString, std::map<int, KvHwIpParameter>> readIpBlocks(QXmlStreamReader &reader);
/// The instances of an "IpParameters" element, with the versions read so far.
void readIpParameters(QXmlStreamReader &reader, const std::map<QString, int> &versions,
                      std::map<QString, std::map<int, KvHwIpParameter>> &blocks);
/// One "IpParameter" element: its instance number and record.
std::pair<int, KvHwIpParameter> readIpParameter(QXmlStreamReader &reader, const std::map<QString, int> &versions);

} // namespace velden::config_toolkit::devicedb::viewlodra
