#pragma once

#include "query/api/assetpathlist.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class GitJobCmdMgr;
class IOrvaneEnv;
class IToolDb;
class Logger;
class ManifestDb;
class ProjectChangeMgr;
class ProjectInfo;
class QueryAPIErrorList;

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
    /// The device-database folder and the library folders of the application's asset requests
    /// (the overridden paths when the environment's library paths are overridden).
    virtual AssetPathList assetPaths() const { return AssetPathList(deviceDbDirectory()); }

    /// The folders of the application's projects, in the application's order.
    virtual QList<QDir> projectDirectories() const = 0;
    /// The tools-directory text common to the application's projects.
    virtual QString toolsDirectory() const = 0;
    /// The application's build-support text.
    virtual QString buildSupport() const = 0;

    /// 2 when the make variable "ZEL_FLOW_VERSION" reads as 2, else 1.
    virtual int flowVersion() const { return 1; }
    /// The project whose folder's canonical name equals the name exactly; empty when none.
    virtual std::shared_ptr<ProjectInfo> findProject(const QString &name) const;
    /// Makes the change manager of the named project and keeps it with the project; empty
    /// when it cannot be made (the reasons are in errors).
    virtual std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(
        Logger &logger, QueryAPIErrorList &errors, IOrvaneEnv *environment, const std::shared_ptr<ManifestDb> &manifestDb,
        const std::shared_ptr<IToolDb> &toolDb, const std::shared_ptr<GitJobCmdMgr> &gitJobs,
        const QString &projectName, int value);
};

} // namespace tessaly::zel::zelqueryapi
