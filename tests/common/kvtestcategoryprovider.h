#pragma once

#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace velden::config_toolkit {
class IKvDcCatalog;
}

namespace kvtest {

/// The categories of the MPN's device model in the folder: one per location category,
/// in order of first use; "Memory" has the memory purpose. An unknown MPN has none.
inline std::vector<velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory>
testHwResourceCategoriesIn(const QString &modelsFolder, const QString &mpn)
{
    using namespace velden::config_toolkit::devicedb::viewstudio;
    std::vector<KvHwResourceCategory> categories;
    QFile file(QStringLiteral("%1/%2.xml").arg(modelsFolder, mpn));
    if (mpn.isEmpty() || mpn.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly))
        return categories;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Location"))
            continue;
        const QString name = reader.attributes().value(QLatin1String("category")).toString();
        bool known = false;
        for (const KvHwResourceCategory &c : categories)
            known = known || c.displayName == name;
        if (name.isEmpty() || known)
            continue;
        KvHwResourceCategory c;
        c.displayName = name;
        c.fileName = name.toLower() + QStringLiteral(".xml");
        c.purpose = name == QLatin1String("Memory") ? MEMORY : NONE;
        c.displayPriority = int(categories.size());
        categories.push_back(c);
    }
    return categories;
}

/// The categories the sample device database gives a device of the stand-in: those of the
/// MPN's device model in the fixtures.
inline std::vector<velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory>
testHwResourceCategories(const velden::config_toolkit::IKvDcCatalog *, const QString &mpn)
{
    return testHwResourceCategoriesIn(QStringLiteral(KV_FIXTURES_DIR "/sample-library/devicemodels"), mpn);
}

} // namespace kvtest
