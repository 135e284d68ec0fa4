/*
 * Generates a device library of family folders, each holding part folders, and marks each folder
 * with an info.xml whose part flag is false for a family and true for a part. writeLargeCatalog
 * walks families, then each family's parts. It writes every marker through writeBytes, which
 * creates missing folders and throws on failure, and records the path in infoFiles. Through the
 * indexEntry lambda it also adds an entry to one shared buffer, which becomes the props.json
 * devicedb index at the end.
 */
#include "tests/common/kvlargecatalog.h"

#include "tests/common/kvlargedevice.h"

#include <QDir>
#include <QFile>


namespace kvtest {

namespace {

// Gives the same bytes as the helper in kvlargedevice.cpp: a family passes false, a part true.
QByteArray infoXml(bool part)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info>\n  <part>") + (part ? "true" : "false")
        + "</part>\n</info>\n";
}

} // namespace

LargeCatalog writeLargeCatalog(const QString &folder, const LargeCatalogOptions &options)
{
    LargeCatalog catalog;
    catalog.root = QDir(folder).filePath(QStringLiteral("library"));
    catalog.devicesFolder = catalog.root + QStringLiteral("/devices");
    QByteArray index;
    // Every entry but the first is preceded by ",\n", so the entries join into a JSON array body;
    // part entries also get a name and an altname of "<name>-ALT", e.g. "FAM00-P000-ALT".
    const auto indexEntry = [&index](const QString &path, bool part, const QString &name) {
        if (!index.isEmpty())
            index += ",\n";
        index += "    {\"path\": \"" + path.toUtf8() + "\", \"part\": " + (part ? "true" : "false");
        if (part)
            index += ", \"name\": \"" + name.toUtf8() + "\", \"altname\": \"" + name.toUtf8() + "-ALT\"";
        index += "}";
    };
    for (int f = 0; f < options.families; ++f) {
        // The number is zero padded to at least two digits: f = 7 gives "FAM07", and from f = 100
        // on names grow to three digits.
        const QString family = QStringLiteral("FAM%1").arg(f, 2, 10, QLatin1Char('0'));
        const QString familyPath = catalog.devicesFolder + QLatin1Char('/') + family;
        writeBytes(familyPath + QStringLiteral("/info.xml"), infoXml(false));
        catalog.infoFiles.append(familyPath + QStringLiteral("/info.xml"));
        indexEntry(QStringLiteral("devices/") + family, false, QString());
        for (int p = 0; p < options.partsPerFamily; ++p) {
            // Family FAM07 with p = 5 gives "FAM07-P005"; the part folder lies inside its family
            // folder.
            const QString part = QStringLiteral("%1-P%2").arg(family).arg(p, 3, 10, QLatin1Char('0'));
            const QString info = familyPath + QLatin1Char('/') + part + QStringLiteral("/info.xml");
            writeBytes(info, infoXml(true));
            catalog.infoFiles.append(info);
            indexEntry(QStringLiteral("devices/%1/%2").arg(family, part), true, part);
            // This ends as families × partsPerFamily, 3000 with the default options.
            ++catalog.parts;
        }
    }
    // The index is built in any case but written only with this option; otherwise propsFile stays
    // empty.
    if (options.devicedbIndex) {
        catalog.propsFile = catalog.root + QStringLiteral("/props.json");
        writeBytes(catalog.propsFile, "{\n  \"devicedb\": true,\n  \"opt\": {\"devicedb-index\": [\n" + index + "\n  ]}\n}\n");
    }
    return catalog;
}

} // namespace kvtest
