#pragma once

#include "query/api/documentationlink.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class OrvanePack;

/// An installed early access pack that the user has not enabled: known by its folder, title
/// and feature id only.
struct DisabledEarlyAccessPack
{
    /// The pack folder, cleaned (a file URL turned into its local path).
    QString path;
    QString title;
    QString featureId;
};

/// The packs database of the query environment: the usable packs, and the early access packs
/// that are installed but not enabled. Filled once by the pack scanner, then only read.
class IOrvanePackDb
{
public:
    virtual ~IOrvanePackDb() = default;

    /// The first usable pack whose feature id equals the text exactly; empty when none.
    virtual std::shared_ptr<OrvanePack> findPackByFeatureId(const QString &featureId) const = 0;
    /// The first usable pack whose guid equals the text exactly; empty when none.
    virtual std::shared_ptr<OrvanePack> findPackByGuid(const QString &guid) const = 0;
    /// The usable packs, in the order they were added.
    virtual const QList<std::shared_ptr<OrvanePack>> &packs() const = 0;
    /// The documentation links of all usable packs, in pack order, duplicates kept.
    virtual QList<DocumentationLink> documentation() const = 0;
    virtual int packCount() const = 0;

    /// The guids of the disabled early access packs, in ascending order.
    virtual QStringList disabledEarlyAccessGuids() const = 0;
    /// The folder of the disabled pack stored under the guid; empty when none.
    virtual QString disabledEarlyAccessPath(const QString &guid) const = 0;
    /// The guid of the disabled pack whose folder is the path or holds it; empty when none.
    virtual QString disabledEarlyAccessGuidForPath(const QString &path) const = 0;
    /// The feature id of the disabled pack whose folder is the path or holds it; empty when none.
    virtual QString disabledEarlyAccessFeatureIdForPath(const QString &path) const = 0;
    /// The title of the disabled pack stored under the guid; empty when none.
    virtual QString disabledEarlyAccessTitle(const QString &guid) const = 0;
    /// The title of the last disabled pack (in guid order) with the feature id, ignoring case.
    virtual QString disabledEarlyAccessTitleForFeatureId(const QString &featureId) const = 0;
};

} // namespace tessaly::zel::zelqueryapi
