#pragma once

#include "query/api/gitreferenceinfo.h"
#include "query/core/assetrefloader.h"

#include <memory>

namespace tessaly::zel::zelqueryapi {

class GitJobCmdMgr;
class ProjectInfo;
class QueryAPIErrorList;

/// Reads the git references of every asset of a project that is present on disk, keyed by the
/// asset's repository name. The read is synchronous; loadReferencesFinished follows from the
/// event loop.
class ZelAssetRefLoader : public AssetRefLoader
{
    Q_OBJECT
public:
    /// The project and the error list are not owned and outlive the loader.
    ZelAssetRefLoader(std::shared_ptr<GitJobCmdMgr> gitJobs, ProjectInfo *project, QueryAPIErrorList *errors,
                      QObject *parent = nullptr);
    /// Keeps the project for the loader's life.
    ZelAssetRefLoader(std::shared_ptr<GitJobCmdMgr> gitJobs, std::shared_ptr<ProjectInfo> project,
                      QueryAPIErrorList *errors, QObject *parent = nullptr);
    ~ZelAssetRefLoader() override;

    void load() override;
    /// Copies the table into the project.
    void storeReferences() override;
    const AssetReferenceTable &references() const { return m_references; }

private:
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    ProjectInfo *m_project = nullptr;
    QueryAPIErrorList *m_errors = nullptr;
    AssetReferenceTable m_references;
    std::shared_ptr<ProjectInfo> m_projectHold;
};

} // namespace tessaly::zel::zelqueryapi
