#pragma once

#include "toolkit/devicedb/kvdcsignalattributes.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewlodra {

/// One DSI of the PLD array: the signal ends at each connection type and bit.
class KvHwDsi
{
    Q_GADGET

public:
    /// The file writes the enumerator names.
    enum class ConnectionType { IN_P = 0, OUT_P = 1, OUT_T = 2, PORT_OE = 3, PORT_IF = 4 };
    Q_ENUM(ConnectionType)

    /// Connection type, then bit.
    using ConnectionKey = std::pair<ConnectionType, int>;

    int number = 0;
    std::map<ConnectionKey, std::vector<KvDcSignalAttributes>> connections;
};

/// The enumerator's name, or the value in decimal when it has none.
std::ostream &operator<<(std::ostream &stream, KvHwDsi::ConnectionType type);

/// The DSI data file of a lodra view: DSI number to the DSI.
struct KvHwPldArray
{
    std::map<int, KvHwDsi> dsis;
};

/// ":/dtd/kvdatadsis_v1.xsd".
const QString &dsisSchemaPath();

/// Loads a DSI data file (plain or packed), validating it first when asked.
KvResultOrError<std::shared_ptr<KvHwPldArray>> loadPldArray(const QString &path, bool validate);

/// The DSIs under the "DSILayout" root at which the reader stands; problems are
/// raised on the reader, a repeated DSI number keeps the first.
std::map<int, KvHwDsi> readDsiLayout(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra
