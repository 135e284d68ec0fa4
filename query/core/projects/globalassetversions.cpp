/*
 * Lists which versions of an asset exist in a global content folder and builds the folder path of
 * one version. The layout is base/asset/version: every subfolder of the asset's folder whose name
 * parses as a VersionKey is one version. A name that does not parse becomes an error in the list,
 * and the scan goes on.
 */
#include "query/core/projects/globalassetversions.h"

#include "query/api/queryapierrorlist.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

QList<VersionKey> globalAssetVersions(const QDir &base, const QString &asset, QueryAPIErrorList &errors)
{
    QList<VersionKey> keys;
    const QDir assetDir(base.absoluteFilePath(asset));
    // An empty asset name would make the asset folder the base itself, so it yields no versions.
    if (asset.isEmpty() || !assetDir.exists())
        return keys;
    const QStringList names = assetDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        try {
            // VersionKey reports a name it cannot parse by throwing; the folder is skipped and
            // recorded with code 3.
            keys.append(VersionKey(name));
        } catch (const std::exception &failure) {
            errors.add(QueryAPIError(3, QCoreApplication::translate("GlobalContentMgr",
                                                                    "The global asset folder '%1' is no version: %2")
                                            .arg(assetDir.absoluteFilePath(name), QString::fromUtf8(failure.what()))));
        }
    }
    // Names arrive sorted by QDir::Name; a stable sort keeps that order among keys that compare
    // equal.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const VersionKey &a, const VersionKey &b) { return a.compare(b) < 0; });
    return keys;
}

QDir globalAssetDirectory(const QDir &base, const QString &asset, const QString &commit)
{
    // Only builds the path; the folder is not checked for existence.
    return QDir(base.absoluteFilePath(asset) + QLatin1Char('/') + commit);
}

} // namespace tessaly::zel::zelqueryapi
