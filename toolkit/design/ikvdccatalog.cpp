/*
 * Keeps one process-wide catalog factory. createDeviceCatalog falls back to a catalog that finds
 * no device when no factory is set or the factory returns null.
 */
#include "toolkit/design/ikvdccatalog.h"

#include <utility>

namespace velden::config_toolkit {

namespace {

class KvEmptyCatalog : public IKvDcCatalog
{
public:
    KvDcDevice *findDevice(const QString &) const override { return nullptr; }
};

// As a function-local static, the factory exists before its first set or read.
KvDeviceCatalogFactory &catalogFactory()
{
    static KvDeviceCatalogFactory factory;
    return factory;
}

} // namespace

IKvDcCatalog::~IKvDcCatalog() = default;

void setDeviceCatalogFactory(KvDeviceCatalogFactory factory)
{
    catalogFactory() = std::move(factory);
}

std::unique_ptr<IKvDcCatalog> createDeviceCatalog(const KvDeviceLibraries &libraries)
{
    if (const KvDeviceCatalogFactory &factory = catalogFactory()) {
        if (auto catalog = factory(libraries))
            return catalog;
    }
    return std::make_unique<KvEmptyCatalog>();
}

} // namespace velden::config_toolkit
