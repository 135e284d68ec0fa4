#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// A reference and the commit it leads to (40 lower-case hex digits, or empty).
struct GitReferenceInfo
{
    QString name;
    QString commitId;

    bool operator==(const GitReferenceInfo &other) const
    {
        return name == other.name && commitId == other.commitId;
    }
};

/// The references of the repositories of a project's assets, by repository name.
using AssetReferenceTable = QHash<QString, QList<GitReferenceInfo>>;

} // namespace tessaly::zel::zelqueryapi
