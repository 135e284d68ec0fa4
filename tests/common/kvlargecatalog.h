#pragma once

#include <QString>
#include <QStringList>

namespace kvtest {

struct LargeCatalogOptions
{
    int families = 50;
    int partsPerFamily = 60;
    /// The library also carries a props.json devicedb index of every folder.
    bool devicedbIndex = false;
};

/// A generated device library: "devices/FAMnn/FAMnn-Pmmm" part folders marked by
/// info.xml below family folders marked as no part.
struct LargeCatalog
{
    QString root;
    QString devicesFolder;
    /// Every info.xml written.
    QStringList infoFiles;
    /// The props.json, when written.
    QString propsFile;
    int parts = 0;
};

/// Writes the library into the folder (as "library").
LargeCatalog writeLargeCatalog(const QString &folder, const LargeCatalogOptions &options = {});

} // namespace kvtest
