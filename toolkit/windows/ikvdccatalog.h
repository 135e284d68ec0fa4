#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velden::config_toolkit {

class KvDcDevice;
class KvDeviceLibraries;

/// The device catalog of a design's device-support libraries, as the windows and the
/// design layer see it; the device database implements it.
class IKvDcCatalog
{
public:
    virtual ~IKvDcCatalog();

    /// The device of that id or MPN: the part itself when it is a device, the one
    /// component of a module with exactly one; otherwise null.
    virtual KvDcDevice *findDevice(const QString &idOrMpn) const = 0;

    /// The ids of the parts' top-level parts: an id holding "/" becomes the text before
    /// its first "/" (a device inside a module counts as the module).
    virtual QStringList topLevelPartIds(const QStringList &partIds) const;
};

using KvDeviceCatalogFactory = std::function<std::unique_ptr<IKvDcCatalog>(const KvDeviceLibraries &)>;

/// Registers the function that builds catalogs (an empty function removes it). GUI thread only.
void setDeviceCatalogFactory(KvDeviceCatalogFactory factory);

/// A catalog of the libraries, owned by the caller; without a registered factory an
/// empty catalog that finds nothing.
std::unique_ptr<IKvDcCatalog> createDeviceCatalog(const KvDeviceLibraries &libraries);

} // namespace velden::config_toolkit
