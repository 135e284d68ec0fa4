#pragma once

#include "query/api/bspinstance.h"
#include "query/core/projects/zelassetinstance.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetRequest;
class BspJson;
class CapabilitiesProvider;
class IOrvaneEnv;
class LatestLockMgr;
class ManifestDb;
class QueryAPIErrorList;
class ScanCache;

/// The instance of a board-support-package folder: an asset instance with the BSP's name,
/// its "props.json" document, its capabilities and its ".zelx" files.
class ZelBspInstance : public ZelAssetInstance, public BspInstance
{
public:
    /// Reports into errors for its whole life (clones too): the list must outlive it.
    explicit ZelBspInstance(QueryAPIErrorList *errors);

    /// The instance of the folder; empty when the folder or its "props.json" cannot be read.
    /// The folder's files come through the scan's cache when one is given.
    static std::shared_ptr<ZelBspInstance> create(QueryAPIErrorList &errors, const QDir &directory,
                                                  ScanCache *cache = nullptr);

    /// From a BSP instance: also capabilities, document, layout and name (not the ".zelx" files).
    void copyFrom(const Instance &other) override;
    virtual std::shared_ptr<ZelBspInstance> cloneWithName(const QString &name) const;

    /// Turns a fresh clone into a project's BSP: removes its git folder, renames its makefile
    /// to the new name and writes its dependencies as ".zelx" files into its dependency folder.
    bool prepareDownloadedBsp(const std::shared_ptr<AssetRequest> &request, IOrvaneEnv *environment,
                              std::shared_ptr<LatestLockMgr> locks, int lockFlag, QString newName);

    int layout() const { return m_layout; }
    const std::shared_ptr<const CapabilitiesProvider> &capabilities() const { return m_capabilities; }
    const std::shared_ptr<BspJson> &bspJson() const { return m_bspJson; }

    // BspInstance
    QDir directory() const override { return m_directory; }
    int kind() const override { return m_layout; }
    QString name() const override { return m_name; }
    Version version() const override { return m_version; }
    QStringList zelxFiles() const override { return m_zelxFiles; }

private:
    std::shared_ptr<const CapabilitiesProvider> m_capabilities;
    std::shared_ptr<BspJson> m_bspJson;
    QueryAPIErrorList *m_errors;
    int m_layout = 2;
    QString m_name;
    QStringList m_zelxFiles;
};

/// The BSP's name: the folder's name, or its parent's, without "TARGET_"; else the folder's name.
QString bspNameFromDirectory(const QDir &directory);

/// Writes each request, locked to its latest version, as a ".zelx" file into the folder; stops
/// at the first request that adds an error or fatal entry. The files must lie inside the owner
/// folder (the folder itself when none is given).
bool writeAssetRequests(const QList<std::shared_ptr<AssetRequest>> &requests, const QDir &folder,
                        const std::shared_ptr<LatestLockMgr> &locks, const std::shared_ptr<ManifestDb> &db,
                        int lockFlag, QueryAPIErrorList &errors, const QString &ownerFolder = QString());

} // namespace tessaly::zel::zelqueryapi
