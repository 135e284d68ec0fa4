/*
 * Provides a device catalog built from device-model XML files. findDevice reads an MPN's
 * categories and location ids, turns each category's ids into an anchored regular expression, and
 * caches the resulting device. ScopedTestCatalog installs a factory for such catalogs and clears
 * it on destruction.
 */
#include "tests/common/kvtestcatalog.h"

#include "tests/common/kvtestcategoryprovider.h"
#include "toolkit/devicedb/kvdcdevice.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace kvtest {

using namespace velden::config_toolkit;
using devicedb::viewstudio::KvHwResourceCategory;
using devicedb::viewstudio::KvHwResourceCategoryTable;

namespace {

// The location ids of the MPN's device model by their category attribute.
std::map<QString, QStringList> locationsByCategory(const QString &modelsFolder, const QString &mpn)
{
    // Locations without a category attribute are collected under the empty string; a file that
    // cannot be opened gives an empty map.
    std::map<QString, QStringList> locations;
    QFile file(QStringLiteral("%1/%2.xml").arg(modelsFolder, mpn));
    if (!file.open(QIODevice::ReadOnly))
        return locations;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Location")) {
            const auto attributes = reader.attributes();
            locations[attributes.value(QLatin1String("category")).toString()].append(
                attributes.value(QLatin1String("id")).toString());
        }
    }
    return locations;
}

} // namespace

TestDeviceCatalog::TestDeviceCatalog(QString modelsFolder) : m_modelsFolder(std::move(modelsFolder)) {}
TestDeviceCatalog::~TestDeviceCatalog() = default;

KvDcDevice *TestDeviceCatalog::findDevice(const QString &idOrMpn)
{
    // Cached devices are returned directly, so repeated lookups give the same pointer while the
    // catalog lives.
    if (const auto known = m_devices.find(idOrMpn); known != m_devices.end())
        return known->second.get();
    const std::vector<KvHwResourceCategory> categories = testHwResourceCategoriesIn(m_modelsFolder, idOrMpn);
    // An unknown or unreadable MPN returns nullptr and is not cached, so each later call reads the
    // folder again.
    if (categories.empty())
        return nullptr;
    const std::map<QString, QStringList> locations = locationsByCategory(m_modelsFolder, idOrMpn);
    KvHwResourceCategoryTable table;
    for (const KvHwResourceCategory &category : categories) {
        QStringList alternatives;
        // Each category name came from a Location attribute in the same file, so at() finds it in
        // the map.
        for (const QString &id : locations.at(category.displayName))
            alternatives.append(QRegularExpression::escape(id));
        // Ids are escaped and joined into an anchored alternation; for example, ids "a.b" and "c"
        // give ^(?:a\.b|c)$, which matches exactly those ids.
        table.addCategory(category, QRegularExpression(QStringLiteral("^(?:%1)$").arg(alternatives.join('|'))));
    }
    // Only the id and the category table are supplied; every other device part is null or empty.
    auto device = std::make_unique<KvDcDevice>(
        idOrMpn, QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::move(table));
    return m_devices.emplace(idOrMpn, std::move(device)).first->second.get();
}

QString TestDeviceCatalog::defaultModelsFolder()
{
    return QStringLiteral(KV_FIXTURES_DIR "/sample-library/devicemodels");
}

ScopedTestCatalog::ScopedTestCatalog(const QString &modelsFolder)
{
    setDeviceCatalogFactory([modelsFolder](const KvDeviceLibraries &) -> std::unique_ptr<IKvDcCatalog> {
        return std::make_unique<TestDeviceCatalog>(modelsFolder);
    });
}

ScopedTestCatalog::~ScopedTestCatalog()
{
    setDeviceCatalogFactory({});
}

} // namespace kvtest
