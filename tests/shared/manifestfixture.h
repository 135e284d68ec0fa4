#pragma once

// Manifest databases read by the manifest readers from the fixture documents in
// tests/fixtures/manifests.
#include "query/api/sdkidentity.h"
#include "query/api/version.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/manifestparser.h"
#include "query/core/manifests/sdkmanifestparser.h"
#include "tests/common/testutils.h"

#include <QFile>
#include <QStringList>

#include <memory>

namespace sharedtest {

using namespace tessaly::zel::zelqueryapi;

inline QByteArray manifestFixture(const QString &name)
{
    QFile file(kvtest::fixturesDir() + QStringLiteral("/manifests/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Merges the groups of the XML document into the database; false when the reader failed.
inline bool mergeManifest(ManifestDbMaker &db, const QByteArray &xml, int originKind = 0)
{
    ManifestParser parser(nullptr, QUrl(QStringLiteral("https://host/m.xml")), xml, 0, {},
                          ManifestOrigin(QStringLiteral("https://host/super.xml"), originKind), 1, nullptr);
    if (!parser.parse())
        return false;
    for (const std::shared_ptr<ManifestGroup> &group : parser.groups())
        db.mergeGroup(group, 1);
    return true;
}

/// A database for tools version 3.2 holding the fixture documents named.
inline std::shared_ptr<ManifestDbMaker> fixtureManifestDb(const QStringList &documents)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    for (const QString &name : documents)
        mergeManifest(*db, manifestFixture(name));
    return db;
}

/// The SDKs of the fixture SDK manifest.
inline QList<std::shared_ptr<const SdkGroup>> fixtureSdkGroups()
{
    SdkManifestParser parser(nullptr, manifestFixture(QStringLiteral("sdk-manifest.json")),
                             QUrl(QStringLiteral("https://host/sdk.json")), 1, ManifestOrigin(QStringLiteral("doc"), 0), 1);
    parser.parse();
    return parser.sdkGroups();
}

} // namespace sharedtest
