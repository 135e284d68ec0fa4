#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/kvdcpart.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace velden::config_toolkit::devicedb {

namespace viewstudio {
class KvStudioView;
}
namespace viewmodule {
struct KvModuleComponent;
}

/// The Core records of a lodra view.
using KvLodraCore = viewlodra::KvHwCore;

/// One device of the catalog, by its own folder or as a module's component. It holds
/// no data of its own: every answer comes from its studio and lodra view chains, is
/// computed at the first request and kept, failures too.
class KvDcDevice : public KvDcPart
{
public:
    /// Either head view may be null; the views are not owned.
    KvDcDevice(QString partId, QDir partFolder, viewstudio::KvStudioView *studioView,
               viewlodra::KvLodraView *lodraView);
    /// Member-wise: the caches given stand as answered; the others start empty.
    KvDcDevice(QString partId, QDir partFolder, viewstudio::KvStudioView *studioView,
               viewlodra::KvLodraView *lodraView, const viewmodule::KvModuleComponent *moduleEntry,
               std::optional<KvPartParameters> parameters, std::optional<QString> svdFile,
               std::optional<KvResultOrError<std::vector<KvLodraCore>>> lodraCores,
               std::optional<QString> deviceCategory, std::optional<QString> templateAssetTag,
               std::optional<QString> templateAssetId, std::optional<QString> migrationGroup,
               std::optional<QStringList> migrationTargets);
    ~KvDcDevice() override;

    bool isAvailable() const override;
    bool isDeprecated() const override;
    QString getNextBestAlternative() const override;

    /// The device of a module component, on the device its partNumber names: the
    /// component's name as id, this device's folder and views, caches of its own.
    std::unique_ptr<KvDcDevice> createComponentDevice(const viewmodule::KvModuleComponent &component) const;

    /// A head studio view and a head lodra view.
    bool hasViews() const;
    /// Never for a module's component; else by the parameters.
    bool isOffered() const;
    /// The module entry's part number for a component device, else the part id.
    const QString &getPartNumber() const;
    const viewmodule::KvModuleComponent *getModuleEntry() const { return moduleEntry; }

    const KvPartParameters &getParameters() const;

    const QString &getDeviceCategory() const;
    const QString &getConnectivityFile() const;
    const QString &getSvdFile() const;
    const QString &getTemplateAssetId() const;
    const QString &getTemplateAssetTag() const;
    const QString &getMigrationGroup() const;
    /// Every studio view's targets, head first; duplicates stay.
    const QStringList &getMigrationTargets() const;

    /// The Core records of the first lodra view that states some.
    const KvResultOrError<std::vector<KvLodraCore>> &getLodraCores() const;

    /// The MPC locations of the first studio view that names such a file (a copy;
    /// its content is shared), or that view's load error.
    const KvResultOrError<viewstudio::KvHwMpcLocations> &getMpcLocations() const;

private:
    /// The first studio view's stated setting, or empty; kept in the cache.
    const QString &firstStudioSetting(std::optional<QString> &cache,
                                      const std::optional<QString> &(viewstudio::KvStudioView::*setting)()) const;
    /// The failure of a device without a lodra view.
    KvErrorInfo missingLodraSupport() const;

    viewstudio::KvStudioView *studioView = nullptr;
    viewlodra::KvLodraView *lodraView = nullptr;
    const viewmodule::KvModuleComponent *moduleEntry = nullptr;

    mutable std::optional<KvPartParameters> parameters;
    mutable std::optional<QString> svdFile;
    mutable std::optional<KvResultOrError<std::vector<KvLodraCore>>> lodraCores;
    mutable std::optional<QString> connectivityFile;
    mutable std::optional<QString> deviceCategory;
    mutable std::optional<QString> templateAssetTag;
    mutable std::optional<QString> templateAssetId;
    mutable std::optional<QString> migrationGroup;
    mutable std::optional<QStringList> migrationTargets;
    mutable std::optional<KvResultOrError<viewstudio::KvHwMpcLocations>> mpcLocations;
};

} // namespace velden::config_toolkit::devicedb
