#pragma once

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ProjectInfo;

/// What the query layer reads of a loaded application.
class AppInfo
{
public:
    virtual ~AppInfo() = default;

    /// The application's folder.
    virtual QDir directory() const = 0;
    /// The application's projects, in the application's order.
    virtual QList<std::shared_ptr<ProjectInfo>> projects() const = 0;
    /// 2 when the application data carry "ZEL_TYPE", else 1.
    virtual int dataKind() const = 0;
    /// The device-database folder of the application's asset paths; empty when none is known.
    virtual QString deviceDbDirectory() const { return QString(); }

    /// The folders of the application's projects, in the application's order.
    virtual QList<QDir> projectDirectories() const = 0;
    /// The tools-directory text common to the application's projects.
    virtual QString toolsDirectory() const = 0;
    /// The application's build-support text.
    virtual QString buildSupport() const = 0;
};

} // namespace tessaly::zel::zelqueryapi
