#include "toolkit/windows/ikvdccatalog.h"

#include <utility>

namespace velden::config_toolkit {

namespace {

class KvEmptyCatalog : public IKvDcCatalog
{
public:
    KvDcDevice *findDevice(const QString &) const override { return nullptr; }
};

KvDeviceCatalogFactory &catalogFactory()
{
    static KvDeviceCatalogFactory factory;
    return factory;
}

} // namespace

IKvDcCatalog::~IKvDcCatalog() = default;

QStringList IKvDcCatalog::topLevelPartIds(const QStringList &partIds) const
{
    QStringList result;
    result.reserve(partIds.size());
    for (const QString &id : partIds) {
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        result.append(slash < 0 ? id : id.left(slash));
    }
    return result;
}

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
