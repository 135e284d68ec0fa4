/*
 * Supplies the catalog interface's default answers and the process-wide factory that builds
 * catalogs. The base methods report nothing found and empty lists, while topLevelPartIds folds ids
 * through moduleIdOf. createDeviceCatalog asks the registered factory first and falls back to a
 * catalog that finds nothing, so its result is never null.
 */
#include "toolkit/windows/ikvdccatalog.h"

#include "toolkit/windows/kvproductlink.h"

#include <utility>

namespace velden::config_toolkit {

namespace {

// Fallback of createDeviceCatalog; only findDevice had to be overridden, and every other method
// keeps the base's empty answer.
class KvEmptyCatalog : public IKvDcCatalog
{
public:
    KvDcDevice *findDevice(const QString &) override { return nullptr; }
};

// A function-local static is built on first use, so registering works whatever order the files'
// statics start in.
KvDeviceCatalogFactory &catalogFactory()
{
    static KvDeviceCatalogFactory factory;
    return factory;
}

} // namespace

IKvDcCatalog::~IKvDcCatalog() = default;

KvDcPart *IKvDcCatalog::findPart(const QString &)
{
    return nullptr;
}

QStringList IKvDcCatalog::topLevelPartIds(const QStringList &partIds) const
{
    QStringList result;
    result.reserve(partIds.size());
    for (const QString &id : partIds) {
        // Example: "m1/a", "m1/b", "d3" and "m1" give "m1" then "d3".
        const QString moduleId = moduleIdOf(id);
        const QString &topLevel = moduleId.isEmpty() ? id : moduleId;
        if (!result.contains(topLevel))
            result.append(topLevel);
    }
    return result;
}

QStringList IKvDcCatalog::getCompanionPartIds(const KvDcPart *)
{
    return {};
}

QStringList IKvDcCatalog::getMcuDeviceIds()
{
    return {};
}

QStringList IKvDcCatalog::getMcuModuleIds()
{
    return {};
}

const std::set<devicedb::viewstudio::KvProductLink> &IKvDcCatalog::getAllProductLinks()
{
    static const std::set<devicedb::viewstudio::KvProductLink> none;
    return none;
}

QString moduleIdOf(const QString &id)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : id.left(slash);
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
