#pragma once

// Builders of real manifest groups and items for the tests: every field not given is empty,
// flow version 1, no tools bounds, precedence 0, the unknown origin.
#include "query/api/sdkidentity.h"
#include "query/core/manifestdb/appgroup.h"
#include "query/core/manifestdb/appitem.h"
#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"

#include <QUrl>

#include <memory>

namespace querytest {

using namespace tessaly::zel::zelqueryapi;

/// A library group of the id, also its name.
inline std::shared_ptr<LibGroup> makeLibGroup(const QString &id, int libraryType = 0, const QUrl &uri = QUrl(),
                                              int precedence = 0)
{
    return std::make_shared<LibGroup>(nullptr, id, id, uri, QString(), QString(), QString(), QString(), precedence,
                                      QList<CapabilityDefinition>(), QString(), QString(), libraryType, 1, false);
}

/// A library item of the group, its type and location those of the group.
inline std::shared_ptr<LibItem> makeLibItem(const std::shared_ptr<LibGroup> &group, const QString &commit,
                                            const QList<int> &flowVersions = {1},
                                            const ManifestOrigin &origin = ManifestOrigin())
{
    return std::make_shared<LibItem>(group, commit, commit, QString(), QString(), flowVersions, Version(), Version(),
                                     QString(), QString(), QString(), QUrl(), false, group->libraryType(),
                                     group->defaultLocation(), group->isHidden(), group->precedence(), origin);
}

/// The fields of a group of any kind; each kind takes its own.
struct GroupSpec
{
    QString id = QStringLiteral("g");
    QString name = QStringLiteral("G");
    QUrl uri = QUrl(QStringLiteral("https://git.example/g.git"));
    QString description;
    QString category;
    QString required;
    QString provided;
    int precedence = 0;
    QList<CapabilityDefinition> definitions;
    // boards
    QString mcu;
    QString radio;
    QUrl documentationUrl;
    QString summary;
    int defaultLocation = 1;
    // libraries
    QString mutexGroup;
    QString requiredV2;
    int libraryType = 0;
    bool hidden = false;
    // applications
    QStringList keywords;
};

/// The fields of a version; the library fields not given are the group's.
struct ItemSpec
{
    QString commit = QStringLiteral("release-v1.0.0");
    QString versionNum;
    QString prefix;
    QString versionDescription;
    QList<int> flows = {1};
    Version toolsMin;
    Version toolsMax;
    QString required;
    QString requiredV2;
    QString provided;
    bool notForLocking = false;
    /// -1: the group's precedence.
    int precedence = -1;
    ManifestOrigin origin;
    int versionLocation = 0;
    /// -1: the group's.
    int libraryType = -1;
    int hidden = -1;
    QUrl manifestUrl;
};

inline std::shared_ptr<LibGroup> libGroup(const GroupSpec &g)
{
    return std::make_shared<LibGroup>(nullptr, g.id, g.name, g.uri, g.description, g.category, g.required,
                                      g.provided, g.precedence, g.definitions, g.mutexGroup, g.requiredV2,
                                      g.libraryType, g.defaultLocation, g.hidden);
}

inline std::shared_ptr<BspGroup> bspGroup(const GroupSpec &g)
{
    return std::make_shared<BspGroup>(nullptr, g.id, g.name, g.uri, g.description, g.category, g.provided,
                                      g.precedence, g.definitions, qMakePair(g.mcu, g.radio), g.documentationUrl,
                                      g.summary, g.defaultLocation);
}

inline std::shared_ptr<AppGroup> appGroup(const GroupSpec &g)
{
    return std::make_shared<AppGroup>(nullptr, g.id, g.name, g.uri, g.description, g.category, g.required,
                                      g.precedence, g.definitions, g.keywords, g.requiredV2);
}

inline int precedenceOf(const ItemSpec &i, const ManifestGroup &group)
{
    return i.precedence < 0 ? group.precedence() : i.precedence;
}

/// A library item of the group (not added to it).
inline std::shared_ptr<LibItem> libItem(const std::shared_ptr<LibGroup> &group, const ItemSpec &i = ItemSpec())
{
    return std::make_shared<LibItem>(group, i.versionNum, i.commit, i.prefix, i.versionDescription, i.flows,
                                     i.toolsMin, i.toolsMax, i.required, i.requiredV2, i.provided, i.manifestUrl,
                                     i.notForLocking, i.libraryType < 0 ? group->libraryType() : i.libraryType,
                                     group->defaultLocation(), i.hidden < 0 ? group->isHidden() : i.hidden != 0,
                                     precedenceOf(i, *group), i.origin);
}

/// A board item of the group (not added to it).
inline std::shared_ptr<BspItem> bspItem(const std::shared_ptr<BspGroup> &group, const ItemSpec &i = ItemSpec())
{
    return std::make_shared<BspItem>(group, i.versionNum, i.commit, i.prefix, i.versionDescription, i.flows,
                                     i.toolsMin, i.toolsMax, i.provided, i.manifestUrl, i.notForLocking,
                                     group->defaultLocation(), i.versionLocation, precedenceOf(i, *group), i.origin);
}

/// An application item of the group (not added to it).
inline std::shared_ptr<AppItem> appItem(const std::shared_ptr<AppGroup> &group, const ItemSpec &i = ItemSpec())
{
    return std::make_shared<AppItem>(group, i.versionNum, i.commit, i.versionDescription, i.flows, i.toolsMin,
                                     i.toolsMax, i.required, i.requiredV2, i.manifestUrl, precedenceOf(i, *group),
                                     i.origin);
}

/// An SDK version of the id with the assets (repository name and commit).
inline std::shared_ptr<const SdkItem> sdkItem(const QString &id, const Version &version,
                                              const QList<ItemKey> &assets = {}, int precedence = 0,
                                              const ManifestOrigin &origin = ManifestOrigin())
{
    QList<std::shared_ptr<const ItemKey>> keys;
    for (const ItemKey &asset : assets)
        keys.append(std::make_shared<const ItemKey>(asset));
    return std::make_shared<const SdkItem>(id, version, QString(), keys, precedence, origin);
}

/// An SDK of the id holding the versions.
inline std::shared_ptr<const SdkGroup> sdkGroup(const QString &id, const QList<std::shared_ptr<const SdkItem>> &items)
{
    return std::make_shared<const SdkGroup>(id, id, QString(), items);
}

/// The commits of the items, in order.
inline QStringList commitsOf(const QList<std::shared_ptr<ManifestItem>> &items)
{
    QStringList commits;
    for (const auto &item : items)
        commits.append(item->commit());
    return commits;
}

} // namespace querytest
