/*
 * Supplies AppInfo's default behaviour: findProject walks projects() in order and compares each
 * folder's canonical name, and createProjectChangeMgr makes no manager and adds nothing to errors.
 */
#include "query/api/appinfo.h"

#include "query/api/projectinfo.h"

#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

std::shared_ptr<ProjectInfo> AppInfo::findProject(const QString &name) const
{
    for (const std::shared_ptr<ProjectInfo> &project : projects()) {
        // Null entries are passed over; the name must equal the folder name exactly, case
        // included, and the first such project in list order wins.
        if (project && QFileInfo(project->directory().canonicalPath()).fileName() == name)
            return project;
    }
    return {};
}

std::shared_ptr<ProjectChangeMgr> AppInfo::createProjectChangeMgr(Logger &, QueryAPIErrorList &, IOrvaneEnv *,
                                                                  const std::shared_ptr<ManifestDb> &,
                                                                  const std::shared_ptr<IToolDb> &,
                                                                  const std::shared_ptr<GitJobCmdMgr> &,
                                                                  const QString &, int)
{
    return {};
}

} // namespace tessaly::zel::zelqueryapi
