#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/kvdcsignalattributes.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewlodra {

/// One fixed peripheral function of a pad.
struct KvHwPadFunction
{
    Q_GADGET

public:
    QString type;
    int sel = 0;
    QString define;
    KvDcSignalAttributes signal;
};

/// One die pad of a device.
struct KvHwPad
{
    Q_GADGET

public:
    int number = 0;
    /// -1 when the pad has no port.
    int port = -1;
    /// -1 when the pad has no pin within its port.
    int portPin = -1;
    QString name;
    QString type;
    QString ioSupply;
    /// Fixed functions in document order.
    std::vector<KvHwPadFunction> functions;
};

/// One pin of a package, chip or module.
struct KvHwPackagePin
{
    KvHwPackagePin() = default;
    KvHwPackagePin(QString position, QString name, std::vector<QString> pads, QString displayPosition = QString())
        : position(std::move(position))
        , name(std::move(name))
        , pads(std::move(pads))
        , displayPosition(std::move(displayPosition))
    {
    }

    /// Empty for a module's internal connection.
    QString position;
    QString name;
    /// Names of the die pads the pin carries, keys of the pad table, in document order.
    std::vector<QString> pads;
    /// Null when the file gives none.
    QString displayPosition;
};

/// One package of a device: its pin arrangement and pins.
class KvHwPinPackage
{
    Q_GADGET

public:
    enum class LayoutType {
        PERIMETER_4_SIDE_OUTER = 0,
        PERIMETER_4_SIDE_INNER = 1,
        PERIMETER_2_SIDE_OUTER = 2,
        PERIMETER_2_SIDE_INNER = 3,
        GRID = 4,
        SPECIAL_CASE = 5,
        COORDINATE = 6,
        COORDINATE_SQ = 7,
    };
    Q_ENUM(LayoutType)

    QString name;
    /// LayoutType(-1) after an unrecognised name.
    LayoutType layout = LayoutType::PERIMETER_4_SIDE_OUTER;
    int x = 0;
    int y = 0;
    /// Pins in document order.
    std::vector<KvHwPackagePin> pins;
};

/// The pins data file of a lodra view: pads and packages by name.
struct KvHwPins
{
    std::map<QString, KvHwPad> pads;
    std::map<QString, KvHwPinPackage> packages;
};

/// The meta-enumeration of the layout names, looked up once.
const QMetaEnum &layoutTypeEnum();
/// The LayoutType value of a name (exact), -1 when it names none.
int layoutTypeValue(const QString &name);

/// ":/dtd/kvdatapins_v1.xsd" for 1, ":/dtd/kvdatapins_v2.xsd" for any other version.
const QString &pinsSchemaPath(int version);

/// Loads a pins data file (plain or packed); validates it first when asked.
KvResultOrError<std::shared_ptr<KvHwPins>> loadPins(const QString &path, bool validate);

/// The element readers; problems are raised on the reader.
void readPins(QXmlStreamReader &reader, KvHwPins &pins);
std::map<QString, KvHwPad> readPads(QXmlStreamReader &reader);
std::map<QString, KvHwPinPackage> readPackages(QXmlStreamReader &reader);
KvHwPad readPad(QXmlStreamReader &reader);
KvHwPadFunction readPadFunction(QXmlStreamReader &reader);
KvHwPinPackage readPinPackage(QXmlStreamReader &reader);
KvHwPackagePin readPackagePin(QXmlStreamReader &reader);

/// "%1[%2]" with the name and the number.
QString indexedPinName(const QString &name, int number);
/// The pin name as the package holds it: every "/"-part of the form "X.N" with a
/// decimal N becomes "X[N]"; other parts stay as written.
QString rewritePinName(const QString &name);

} // namespace velden::config_toolkit::devicedb::viewlodra

namespace velden::config_toolkit::devicedb {
using viewlodra::KvHwPackagePin;
} // namespace velden::config_toolkit::devicedb
