#pragma once

#include "query/api/assetrequest.h"
#include "query/api/gitreferenceinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

QT_BEGIN_NAMESPACE
class QRegularExpression;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class AppProjectDataSet;
class AssetInstance;
class BspInstance;
class ProjectChangeMgr;
class QueryAPIErrorList;

/// What the query layer reads of a project of a loaded application.
class ProjectInfo
{
public:
    /// The answers of findDeviceSupportLibraries.
    enum SupportLibraryKind : int {
        ConfiguratorSupportLibraries = 0,
        DeviceSupportLibraries = 1,
        NoSupportLibraries = 2,
    };

    virtual ~ProjectInfo() = default;

    virtual QDir directory() const = 0;
    /// The make variable "ZEL_TARGET".
    virtual QString target() const = 0;
    /// The make variable "ZEL_DEVICE".
    virtual QString device() const = 0;
    /// "ZEL_ADDITIONAL_DEVICES" split at blanks, empty parts dropped.
    virtual QStringList additionalDevices() const = 0;
    /// "ZEL_MPN_LIST" split at blanks, empty parts dropped.
    virtual QStringList mpnList() const = 0;
    /// 2 when the project data carry "ZEL_TYPE", else 1.
    virtual int dataKind() const = 0;
    /// The project's make variables; empty when the project has none.
    virtual std::shared_ptr<const AppProjectDataSet> makeVariables() const = 0;
    /// The project's BSP instance; empty when it has none.
    virtual std::shared_ptr<BspInstance> bspInstance() const = 0;
    /// The folder of the project's device-database asset; empty when there is none.
    virtual QString deviceDbPath() const = 0;
    /// Fills the folders of the support libraries found and tells their kind.
    virtual int findDeviceSupportLibraries(QList<QDir> &directories) const = 0;
    /// The project's asset requests.
    virtual QList<std::shared_ptr<AssetRequest>> assetRequests() const { return {}; }
    /// The four folders AssetRequest::targetPath takes for this project (the fourth the
    /// project's global content folder).
    virtual QList<QDir> targetDirectories() const { return {}; }

    /// Files, hidden ones included, whose name contains a match of the pattern: under all of
    /// the project's search locations, recursively; search problems go into errors.
    virtual QList<QFileInfo> searchFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const = 0;
    /// The same search under the BSP instance's folder only; nothing without an instance.
    virtual QList<QFileInfo> bspSearchRoots(const QRegularExpression &pattern, QueryAPIErrorList &errors) const = 0;
    /// The same search under the project folder, the BSP instance's folder left out.
    virtual QList<QFileInfo> projectSearchRoots(const QRegularExpression &pattern,
                                                QueryAPIErrorList &errors) const = 0;

    /// The names of the tools the project works with (compared exactly).
    virtual QStringList supportedToolNames() const { return {}; }
    /// The project's asset instances, in the project's order.
    virtual QList<std::shared_ptr<AssetInstance>> assetInstances() const { return {}; }
    /// The project's global content folder; empty when it has none.
    virtual QString globalContentDirectory() const { return {}; }
    /// The change manager made for the project; empty when none was made.
    virtual std::shared_ptr<ProjectChangeMgr> changeMgr() const { return {}; }
    /// The project id of the project information; empty when the project has none.
    virtual QString projectId() const { return QString(); }
    /// The project's components list.
    virtual QStringList components() const { return QStringList(); }
    /// The git references of the project's assets on disk, as the last reference load found them.
    const AssetReferenceTable &assetReferences() const { return m_assetReferences; }
    void setAssetReferences(const AssetReferenceTable &references) { m_assetReferences = references; }

    /// The project's board-support-package instances, in order.
    virtual QList<std::shared_ptr<BspInstance>> bspInstances() const
    {
        if (auto instance = bspInstance())
            return {instance};
        return {};
    }

private:
    AssetReferenceTable m_assetReferences;
};

} // namespace tessaly::zel::zelqueryapi
