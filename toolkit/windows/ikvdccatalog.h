#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

namespace velden::config_toolkit {

namespace devicedb {
class KvDcDevice;
class KvDcPart;
namespace viewstudio {
struct KvProductLink;
}
} // namespace devicedb
using devicedb::KvDcDevice;
using devicedb::KvDcPart;

class KvDeviceLibraries;

/// The device catalog of a design's device-support libraries, as the windows and the
/// design layer see it; the device database implements it.
class IKvDcCatalog
{
public:
    virtual ~IKvDcCatalog();

    /// The device of that id or MPN: the part itself when it is a device, the one
    /// component of a module with exactly one; otherwise null. Parts load on demand.
    virtual KvDcDevice *findDevice(const QString &idOrMpn) = 0;

    /// The part of that id (device, module, memory or a module's component), or null;
    /// without a device database behind the catalog always null.
    virtual KvDcPart *findPart(const QString &id);

    /// The ids of the parts' top-level parts: an id holding "/" becomes the text before
    /// its first "/" (a device inside a module counts as the module); repeats are
    /// dropped, each text staying at its first position.
    virtual QStringList topLevelPartIds(const QStringList &partIds) const;

    // The lists of the Create Design dialog; without a device database behind the
    // catalog all empty.
    /// The ids of the available companion devices and modules that can be connected to
    /// the part's MCU, in natural order; none for a null part.
    virtual QStringList getCompanionPartIds(const KvDcPart *part);
    /// The ids of the available MCU devices, in natural order.
    virtual QStringList getMcuDeviceIds();
    /// The ids of the available modules with an MCU component, in natural order.
    virtual QStringList getMcuModuleIds();
    /// The product links of all available devices, without repeats; computed once.
    virtual const std::set<devicedb::viewstudio::KvProductLink> &getAllProductLinks();
};

/// The text before the first "/" of an id that holds one, else empty.
QString moduleIdOf(const QString &id);

using KvDeviceCatalogFactory = std::function<std::unique_ptr<IKvDcCatalog>(const KvDeviceLibraries &)>;

/// Registers the function that builds catalogs (an empty function removes it). GUI thread only.
void setDeviceCatalogFactory(KvDeviceCatalogFactory factory);

/// A catalog of the libraries, owned by the caller; without a registered factory an
/// empty catalog that finds nothing.
std::unique_ptr<IKvDcCatalog> createDeviceCatalog(const KvDeviceLibraries &libraries);

} // namespace velden::config_toolkit
