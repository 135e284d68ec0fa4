#pragma once

#include <QMetaEnum>
#include <QObject>

namespace velden::config_toolkit::devicedb::viewlodra {

/// The package of a device's pins. Only the layout enumeration is declared here so
/// far; its names are looked up at run time.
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
};

/// The meta-enumeration of the layout names, looked up once.
const QMetaEnum &layoutTypeEnum();

} // namespace velden::config_toolkit::devicedb::viewlodra
