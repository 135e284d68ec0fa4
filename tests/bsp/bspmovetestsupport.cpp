/*
 * Shared setup for the BSP move tests. moveDevice gives a device info with the family as its one
 * parameter under the template id move. moveManifests builds a manifest database with three
 * library groups, core, shared and extra, holding one item per listed commit. AssetServicesScope
 * installs ProjectAssetServices for its lifetime.
 */
#include "tests/bsp/bspmovetestsupport.h"

#include "query/api/assetrequest.h"
#include "query/core/projects/projectassetservices.h"
#include "tests/query/manifestmodel.h"

namespace bsptest {

using namespace tessaly::zel::zelqueryapi;

velden::config_toolkit::BspDeviceInfo moveDevice(const QString &family)
{
    velden::config_toolkit::BspDeviceInfo info;
    info.parameters = {{QStringLiteral("family"), family}};
    info.templateId = QStringLiteral("move");
    return info;
}

std::shared_ptr<ManifestDbMaker> moveManifests()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    const struct
    {
        const char *name;
        QStringList commits;
    } libraries[] = {
        {"core", {"release-v1.0.0", "release-v1.2.0", "latest-v1.X"}},
        {"shared", {"release-v2.0.0"}},
        {"extra", {"release-v3.0.0"}},
    };
    // Each group's id is its name plus -id, e.g. core-id, and core holds three items, including
    // latest-v1.X.
    for (const auto &library : libraries) {
        querytest::GroupSpec spec;
        spec.id = QString::fromLatin1(library.name) + QStringLiteral("-id");
        spec.name = QString::fromLatin1(library.name);
        spec.uri = QUrl(QStringLiteral("https://git.example/%1.git").arg(QString::fromLatin1(library.name)));
        auto group = querytest::libGroup(spec);
        for (const QString &commit : library.commits) {
            querytest::ItemSpec item;
            item.commit = commit;
            group->addItem(querytest::libItem(group, item));
        }
        db->mergeGroup(group, 1);
    }
    return db;
}

AssetServicesScope::AssetServicesScope()
{
    setAssetServices(std::make_shared<ProjectAssetServices>());
}

// Resetting in the destructor clears the global services even when a test returns early on a
// failed ASSERT.
AssetServicesScope::~AssetServicesScope()
{
    setAssetServices(nullptr);
}

} // namespace bsptest
