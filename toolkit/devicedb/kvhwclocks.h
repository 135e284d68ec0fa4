#pragma once

#include "toolkit/devicedb/kvdcsignalattributes.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewlodra {

/// One Type element of a group's dividers.
struct KvHwClockDividerType
{
    int intSize = 0;
    int fractSize = 0;
    int count = 0;

    friend bool operator==(const KvHwClockDividerType &a, const KvHwClockDividerType &b)
    {
        return a.intSize == b.intSize && a.fractSize == b.fractSize && a.count == b.count;
    }
};

/// One group of peripheral clock dividers while the file is read.
struct KvHwClockGroup
{
    std::vector<KvHwClockDividerType> dividers;
    /// Output number to the signal end it drives.
    std::map<int, KvDcSignalAttributes> outputs;
};

/// The clock layout of a device: root clocks with the signal ends they feed, and
/// per peripheral-clock instance the numbered groups of dividers and outputs.
struct KvHwClocks
{
    using Roots = std::map<KvDcSignalAttributes, std::vector<KvDcSignalAttributes>>;
    using Outputs = std::map<int, KvDcSignalAttributes>;

    /// Keyed by block "sysclk", inst 0, the root's signal and wire, connectionIndex -1.
    Roots roots;
    /// Instance, then group number (-1 in a version 1 file), to the divider types.
    std::map<int, std::map<int, std::vector<KvHwClockDividerType>>> dividers;
    /// Instance, then group number, then output number to the signal end.
    std::map<int, std::map<int, Outputs>> outputs;
};

/// ":/dtd/kvdataclocks_v1.xsd" to "_v3.xsd" for versions 1 to 3 (others give version 3).
const QString &clocksSchemaPath(int version);

/// Loads a clocks data file (plain or packed) of version 1 to 3, validating it
/// first against the schema of its root namespace when asked.
KvResultOrError<std::shared_ptr<KvHwClocks>> loadClocks(const QString &path, bool validate);

/// The content of the "ClockLayout" root at which the reader stands. A version of
/// 0 or below is read with the version 1 layout.
void readClockLayout(QXmlStreamReader &reader, KvHwClocks &clocks);
KvHwClocks::Roots readRootClocks(QXmlStreamReader &reader);
std::vector<KvDcSignalAttributes> readClockConnections(QXmlStreamReader &reader);
std::map<int, KvHwClockGroup> readClockGroups(QXmlStreamReader &reader);
KvHwClockGroup readClockGroup(QXmlStreamReader &reader);
std::vector<KvHwClockDividerType> readDividerTypes(QXmlStreamReader &reader);
KvHwClocks::Outputs readClockOutputs(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra
