// The resource categories, MCU list and product links of the sample database.

#include "toolkit/devicedb/kvdccatalog.h"

#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using viewstudio::KvHwResourceCategory;

namespace {

const QString kPart = QStringLiteral("VM0S32-QFN32");

class SampleCategories : public testing::Test
{
protected:
    // libraries is declared before catalog, so it is constructed first and destroyed last; the
    // catalog is built from it only after the library is added.
    SampleCategories() : libraries(0, {})
    {
        libraries.addLibrary(QDir(kvtest::fixturesDir() + QStringLiteral("/sample-library")), QStringLiteral("Sample"),
                             KvVersion(1, 2, 0));
        catalog = std::make_unique<KvDcCatalog>(libraries);
    }

    /// The stand-in's location ids of the part with the category it shows them under.
    static QList<std::pair<QString, QString>> locations()
    {
        // Reads the id and category attributes of every Location element in the part's model file.
        QFile file(kvtest::fixturesDir() + QStringLiteral("/sample-library/devicemodels/") + kPart
                   + QStringLiteral(".xml"));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; if the file fails to open, the empty list stops the caller at ASSERT_FALSE.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<std::pair<QString, QString>> result;
        QXmlStreamReader reader(&file);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Location"))
                result.append({reader.attributes().value(QLatin1String("id")).toString(),
                               reader.attributes().value(QLatin1String("category")).toString()});
        }
        return result;
    }

    KvDeviceLibraries libraries;
    std::unique_ptr<KvDcCatalog> catalog;
};

} // namespace

TEST_F(SampleCategories, LocationsFallIntoTheirCategories)
{
    const KvDcDevice *device = catalog->findDevice(kPart);
    ASSERT_NE(device, nullptr);
    const QList<std::pair<QString, QString>> all = locations();
    ASSERT_FALSE(all.isEmpty());
    QStringList seen;
    for (const auto &[id, category] : all) {
        // Each location has to resolve to a category whose displayName equals the model's category
        // attribute.
        const KvResultOrError<KvHwResourceCategory> found = getHwResourceCategory(*device, id);
        ASSERT_TRUE(found.isSuccess());
        EXPECT_EQ(found.value().displayName, category) << id.toStdString();
        // Collects each distinct category once, for the alphabetical check below.
        if (!seen.contains(category))
            seen.append(category);
    }
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"Analog", "Clocks", "Communication", "Memory", "Pins", "Security", "Timers"}));

    // The tabs: merged without repeats, by display priority.
    std::vector<KvHwResourceCategory> merged;
    mergeHwResourceCategories(merged, *device);
    // Merging the same device a second time must add nothing, so each tab appears once.
    mergeHwResourceCategories(merged, *device);
    QStringList tabs;
    // sortedHwResourceCategories orders by display priority, which gives Clocks before Pins,
    // unlike the alphabetical list above.
    for (const KvHwResourceCategory &category : sortedHwResourceCategories(merged))
        tabs.append(category.displayName);
    EXPECT_EQ(tabs, (QStringList{"Clocks", "Pins", "Communication", "Timers", "Analog", "Memory", "Security"}));
}

TEST_F(SampleCategories, McuListAndProductLinks)
{
    // The MCU list: the sample device and the module carrying it.
    EXPECT_EQ(catalog->getMcuDeviceIds(), QStringList{kPart});
    EXPECT_EQ(catalog->getMcuModuleIds(), QStringList{QStringLiteral("VM0S32-SOM")});

    const KvDcDevice *device = catalog->findDevice(kPart);
    ASSERT_NE(device, nullptr);
    const auto &own = device->getProductLinks();
    ASSERT_TRUE(own.isSuccess());
    const std::set<viewstudio::KvProductLink> &links = catalog->getAllProductLinks();
    // The catalog-wide set of product links equals this device's own two links.
    EXPECT_EQ(links, own.value()->links);
    EXPECT_EQ(links.size(), 2u);
}
