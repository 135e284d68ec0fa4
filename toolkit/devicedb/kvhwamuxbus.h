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

/// One segment of an analog mux bus with its pads and block connections.
struct KvHwAmuxSegment
{
    QString name;
    /// The Latin-1 code of the one-letter bus ID (0 outside Latin-1).
    char bus = 0;
    QString define;
    /// Pad number to pad name.
    std::map<int, QString> pads;
    /// Connection name to the block signal connected.
    std::map<QString, KvDcSignalAttributes> connections;
};

/// One analog mux switch; the texts are kept as the file writes them. The
/// "register" attribute is registerText ("register" is a keyword).
struct KvHwAmuxSwitch
{
    int number = 0;
    QString registerText;
    QString leftA;
    QString leftAMask;
    QString leftB;
    QString leftBMask;
    QString rightA;
    QString rightAMask;
    QString rightB;
    QString rightBMask;
};

/// The analog mux bus data file of a lodra view.
struct KvHwAmuxBus
{
    std::vector<KvHwAmuxSegment> segments;
    std::vector<KvHwAmuxSwitch> switches;
};

/// ":/dtd/kvdataamuxbus_v1.xsd".
const QString &amuxBusSchemaPath();

/// Loads an analog mux bus data file (plain or packed), validating it first when asked.
KvResultOrError<std::shared_ptr<KvHwAmuxBus>> loadAmuxBus(const QString &path, bool validate);

/// The content of the "AmuxBus" root at which the reader stands; problems are
/// raised on the reader.
KvHwAmuxBus readAmuxBus(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra
