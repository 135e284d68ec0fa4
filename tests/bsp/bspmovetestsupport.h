#pragma once

#include "query/core/manifestdb/manifestdbmaker.h"
#include "toolkit/bsp/bsprecords.h"

#include <QString>

#include <memory>

namespace bsptest {

/// A device of the fixture template "move" of the family.
velden::config_toolkit::BspDeviceInfo moveDevice(const QString &family);

/// The libraries the template "move" requests: "core" (release-v1.0.0, release-v1.2.0 and
/// latest-v1.X), "shared" (release-v2.0.0) and "extra" (release-v3.0.0).
std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDbMaker> moveManifests();

/// Installs the project asset services for the life of the object.
class AssetServicesScope
{
public:
    AssetServicesScope();
    ~AssetServicesScope();
    AssetServicesScope(const AssetServicesScope &) = delete;
    AssetServicesScope &operator=(const AssetServicesScope &) = delete;
};

} // namespace bsptest
