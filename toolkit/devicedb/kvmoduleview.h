#pragma once

#include "toolkit/devicedb/kvdcpart.h"
#include "toolkit/devicedb/viewstudio/kvstudioviewrecords.h"

#include <QString>
#include <QStringList>

#include <map>

namespace velden::config_toolkit::devicedb::viewmodule {

using TypesMap = std::map<QString, QStringList>;
using DefinesMap = std::map<QString, viewstudio::KvDeviceDefine>;

/// One component device of a module: the device that partNumber names, registered
/// under name, with copies of the module's parameters and device lists.
struct KvModuleComponent
{
    QString name;
    QString partNumber;
    QString moduleName;
    /// The module's parameters; the exposed keys stay empty.
    KvPartParameters parameters;
    TypesMap deviceComponents;
    DefinesMap deviceDefines;
    TypesMap deviceCapabilities;
    TypesMap deviceFeatures;

    void setDeviceCapabilities(const TypesMap &capabilities) { deviceCapabilities = capabilities; }
    void setDeviceComponents(const TypesMap &components) { deviceComponents = components; }
    void setDeviceDefines(const DefinesMap &defines) { deviceDefines = defines; }
    void setDeviceFeatures(const TypesMap &features) { deviceFeatures = features; }
};

} // namespace velden::config_toolkit::devicedb::viewmodule
