#pragma once

#include "query/core/manifestdb/versionkey.h"

#include <QDir>
#include <QList>
#include <QString>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;

/// The versions of the asset present in the global content folder, ascending. A folder whose
/// name is no valid version is left out with a warning.
QList<VersionKey> globalAssetVersions(const QDir &base, const QString &asset, QueryAPIErrorList &errors);

/// The folder of that version of the asset in the global content folder.
QDir globalAssetDirectory(const QDir &base, const QString &asset, const QString &commit);

} // namespace tessaly::zel::zelqueryapi
