#pragma once

#include <QHash>
#include <QString>

#include <unordered_map>
#include <utility>
#include <vector>

namespace velden::config_toolkit::devicedb::viewstudio {

/// One pin of a module's own package.
struct KvHwModuleExternalPin
{
    QString position;
    QString name;
    /// Always empty for module packages.
    std::vector<QString> pads;
    QString displayPosition;
    /// Positions of the inner-package pins it leads to, in document order.
    std::vector<QString> innerPins;
    bool hasModuleConnection = false;
    QString moduleConnection = QStringLiteral("GND");
};

/// A module's package: its header, the inner package and the wiring of its pins.
struct KvHwModulePinPackage
{
    struct Header
    {
        QString name;
        /// A KvHwPinPackage::LayoutType value, -1 for an unknown layout.
        int layout = 0;
        int x = 0;
        int y = 0;
    };
    using InternalPins = QHash<QString, std::vector<QString>>;
    using ExternalPins = std::unordered_map<QString, KvHwModuleExternalPin>;

    KvHwModulePinPackage(Header header, QString innerPackage, InternalPins internalPins, ExternalPins externalPins)
        : name(std::move(header.name))
        , layout(header.layout)
        , x(header.x)
        , y(header.y)
        , innerPackage(std::move(innerPackage))
        , internalPins(std::move(internalPins))
        , externalPins(std::move(externalPins))
    {
    }

    QString name;
    int layout = 0;
    int x = 0;
    int y = 0;
    QString innerPackage;
    InternalPins internalPins;
    ExternalPins externalPins;
};

} // namespace velden::config_toolkit::devicedb::viewstudio
