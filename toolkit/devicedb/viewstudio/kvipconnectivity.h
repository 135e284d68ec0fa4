#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/kvdcenums.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velden::config_toolkit::devicedb::viewstudio {

// The inside of one IP block as its IP connectivity file describes it. Plain
// records, fields in file order; texts that the schemas type as numbers,
// booleans or expressions stay texts.

struct KvIpRegister
{
    QString name;
    QString mask;
    /// The register's kind reads "ROUTE_ENABLE".
    bool routeEnable = false;
};

struct KvIpPort
{
    QString name;
    QString displayName;
    QString width;
    KvDcDirection direction = KvDcDirection::INPUT;
    KvDcSignalType type = KvDcSignalType::ANALOG;
    bool routable = false;
    QString inputWire;
    QString outputWire;
    int cost = 50;
    QString usageGroup;
};

struct KvIpWire
{
    QString name;
    QString width;
    int cost = 1;
};

struct KvIpDefine
{
    QString name;
    QString value;
    QString generateCode;
    QString count;
};

struct KvIpMuxArm
{
    QString name;
    /// Set only when the element has the attribute.
    std::optional<QString> count;
    QString wire;
    QString value;
    QString registerName;
    QString shift;
    QString mask;
    QString generateCode;
    QString define;
    std::vector<KvIpDefine> defines;
};

struct KvIpMux
{
    QString name;
    QString count;
    QString capacity;
    KvDcSignalType type = KvDcSignalType::ANALOG;
    bool bidirectional = false;
    bool physical = true;
    std::vector<KvIpMuxArm> inputs;
    std::vector<KvIpMuxArm> outputs;
    int cost = 50;
    QString usageGroup;
};

struct KvIpSwitchRole
{
    QString name;
    QString valid;
};

struct KvIpSwitchControl
{
    QString type;
    QString signal;
    QString valid;
    QString count;
    std::vector<KvIpSwitchRole> roles;
};

struct KvIpSwitchRegister
{
    QString name;
    QString mask;
    QString generateCode;
    QString count;
};

struct KvIpSwitch
{
    QString name;
    QString inputWire;
    QString outputWire;
    KvDcSignalType type = KvDcSignalType::ANALOG;
    QString count;
    std::vector<KvIpSwitchControl> controls;
    std::vector<KvIpSwitchRegister> registers;
    std::vector<KvIpDefine> defines;
    int cost = 50;
};

struct KvIpVariable
{
    QString name;
    QString value;
    bool exportToLookup = false;
};

struct KvIpTerm
{
    QString name;
    QString displayName;
    QString wire;
    KvDcDirection direction = KvDcDirection::INPUT;
    KvDcSignalType type = KvDcSignalType::ANALOG;
    QString valid;
};

struct KvIpBlock
{
    QString type;
    QString displayName;
    QString displayPath;
    QString count;
    std::vector<KvIpTerm> terms;
    QStringList dependentBlocks;
    QString requiredState;
    QString valid;
    std::vector<KvIpVariable> variables;
    /// 0 for a block read from a file.
    int originTag = 0;
};

/// A `Connection` of an include; filed under its wire.
struct KvIpConnection
{
    QString refPort;
    QString valid;
};

struct KvIpInclude
{
    QString refName;
    int refVer = 0;
    bool subBlock = false;
    QString count;
    QHash<QString, KvIpConnection> connections;
    std::vector<KvIpVariable> variables;
};

/// One IP in one version: the `ArchIP` root of one file.
struct KvIpConnectivity
{
    QString type;
    QString displayName;
    QString displayPath;
    QString sasName;
    int sasVersion = 0;
    std::vector<KvIpRegister> registers;
    std::vector<KvIpPort> ports;
    std::vector<KvIpWire> wires;
    std::vector<KvIpMux> muxes;
    std::vector<KvIpSwitch> switches;
    std::vector<KvIpBlock> blocks;
    std::vector<KvIpInclude> includes;
    QString requiredState;
    std::vector<KvIpVariable> variables;
    QStringList dependentBlocks;
    /// 0 for a record read from a file.
    int originTag = 0;
};

/// The IPs of a device by name, then version; names compare exactly.
class KvIpConnectivityMap
{
public:
    using Versions = std::unordered_map<int, std::shared_ptr<KvIpConnectivity>>;
    using Map = std::unordered_map<QString, Versions>;

    /// Files the record under its name and version; a pair already filed keeps its
    /// record. True when the record was filed.
    bool insert(std::shared_ptr<KvIpConnectivity> record);
    /// The record filed under exactly that name and version, or null.
    const KvIpConnectivity *find(const QString &name, int version) const;

    Map map;
};

/// The look-up of one IP in a device's map result: the map's error when it failed,
/// the record of that name and version, or "IP Connectivity with name '%1', version
/// '%2' not found.". The record stays owned by the map.
KvResultOrError<const KvIpConnectivity *> findIpConnectivity(const KvResultOrError<const KvIpConnectivityMap *> &map,
                                                             const QString &name, int version);

} // namespace velden::config_toolkit::devicedb::viewstudio
