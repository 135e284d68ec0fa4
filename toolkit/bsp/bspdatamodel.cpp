#include "toolkit/bsp/bspdatamodel.h"

#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "toolkit/environment/kvappaccessors.h"

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

BSPDataModel::BSPDataModel(QueryAPIErrorList &errors) : KvBspDataModelBase(errors) {}

BSPDataModel::~BSPDataModel() = default;

void BSPDataModel::setDeviceData(const QHash<QString, BspDeviceInfo> &devices,
                                 const QHash<QString, std::set<QString>> &nameSets)
{
    this->devices = devices;
    this->nameSets = nameSets;
}

void BSPDataModel::addTemplate(const QString &templateId, const QString &version, const QString &directory)
{
    templates[templateId].insert(version, QDir(directory));
}

std::shared_ptr<ManifestDb> BSPDataModel::manifestDatabase() const
{
    return appManifestDb();
}

std::shared_ptr<IToolDb> BSPDataModel::toolDatabase() const
{
    return appQueryEnv() ? appToolDb() : nullptr;
}

IOrvaneEnv *BSPDataModel::queryEnvironment() const
{
    return appQueryEnv();
}

void BSPDataModel::clearOwnData()
{
    devices.clear();
    nameSets.clear();
    templates.clear();
}

} // namespace velden::config_toolkit
