#pragma once

#include "query/api/version.h"

#include <QDir>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

/// A board-support-package instance of a project, as the query layer reads it.
class BspInstance
{
public:
    virtual ~BspInstance() = default;

    /// The instance's folder.
    virtual QDir directory() const = 0;
    /// 1 when the folder holds "props.json" and "bsp.mk", 0 for the older layout.
    virtual int kind() const { return 0; }
    /// The folder name without "TARGET_".
    virtual QString name() const
    {
        QString text = directory().dirName();
        return text.startsWith(QLatin1String("TARGET_")) ? text.mid(7) : text;
    }
    virtual Version version() const { return Version(); }
    /// The instance's ".zelx" files.
    virtual QStringList zelxFiles() const { return {}; }
};

/// The BSP folder at or above the path: empty unless a "TARGET_<name>" folder lies on the way
/// up; then the nearest folder from the path upwards that holds a regular file "bsp.mk" or
/// "<name>.mk" (also above the "TARGET_" folder); empty when none does before the root.
QString findBspDirectory(const QString &path);

} // namespace tessaly::zel::zelqueryapi
