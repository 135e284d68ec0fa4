/*
 * Builds an AssetReferenceTable for a project. It opens each requested asset's target folder as a
 * git repository and stores that repository's references under the asset name. load fills the
 * table and queues loadReferencesFinished. storeReferences copies whatever table is current into
 * the project, so it belongs after load.
 */
#include "query/core/content/zelassetrefloader.h"

#include "query/api/projectinfo.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/gitoperations.h"
#include "query/core/gitjobcmdmgr.h"

#include <QFileInfo>
#include <QTimer>

namespace tessaly::zel::zelqueryapi {

ZelAssetRefLoader::ZelAssetRefLoader(std::shared_ptr<GitJobCmdMgr> gitJobs, ProjectInfo *project,
                                     QueryAPIErrorList *errors, QObject *parent)
    : AssetRefLoader(parent), m_gitJobs(std::move(gitJobs)), m_project(project), m_errors(errors)
{
}

ZelAssetRefLoader::ZelAssetRefLoader(std::shared_ptr<GitJobCmdMgr> gitJobs, std::shared_ptr<ProjectInfo> project,
                                     QueryAPIErrorList *errors, QObject *parent)
    : ZelAssetRefLoader(std::move(gitJobs), project.get(), errors, parent)
{
    // m_project was already set through delegation. Holding the shared pointer here keeps that raw
    // pointer valid.
    m_projectHold = std::move(project);
}

ZelAssetRefLoader::~ZelAssetRefLoader() = default;

void ZelAssetRefLoader::load()
{
    // Reset first, so a repeated load, or one without a project or git operations, yields an empty
    // table instead of the previous one.
    m_references = AssetReferenceTable();
    GitOperations *operations = m_gitJobs ? m_gitJobs->gitOperations() : nullptr;
    if (m_project && operations) {
        QList<QDir> directories = m_project->targetDirectories();
        // targetPath always takes four folders. Padding with empty QDirs keeps at() in range; for
        // example, one configured folder gets three empty ones appended.
        while (directories.size() < 4)
            directories.append(QDir(QString()));
        QueryAPIErrorList local;
        // Without a caller's list, errors from opening repositories are collected locally and then
        // dropped.
        QueryAPIErrorList &errors = m_errors ? *m_errors : local;
        for (const std::shared_ptr<AssetRequest> &request : m_project->assetRequests()) {
            if (!request)
                continue;
            const QString target = request->targetPath(directories.at(0), directories.at(1), directories.at(2),
                                                       directories.at(3), nullptr);
            // A target that is missing or is not a folder is skipped without an error.
            if (target.isEmpty() || !QFileInfo(target).isDir())
                continue;
            const std::unique_ptr<GitRepository> repository = operations->open(QDir(target), errors);
            if (!repository)
                continue;
            m_references.insert(request->assetName(), repository->references());
        }
    }
    // Queued with zero delay, so listeners see the signal only after load returns. Tying the
    // lambda to this means it is not called if the loader is destroyed first.
    QTimer::singleShot(0, this, [this] { emit loadReferencesFinished(); });
}

void ZelAssetRefLoader::storeReferences()
{
    if (m_project)
        m_project->setAssetReferences(m_references);
}

} // namespace tessaly::zel::zelqueryapi
