#pragma once

#include <QDir>
#include <QList>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// What the query layer reads of a loaded application to describe it as a make-variable set.
class AppInfo
{
public:
    virtual ~AppInfo() = default;

    /// The folders of the application's projects, in the application's order.
    virtual QList<QDir> projectDirectories() const = 0;
    /// The tools-directory text common to the application's projects.
    virtual QString toolsDirectory() const = 0;
    /// The application's build-support text.
    virtual QString buildSupport() const = 0;
};

} // namespace tessaly::zel::zelqueryapi
