#include "toolkit/bsp/querybspdatamodel.h"

#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"

namespace tessaly::zel::zelqueryapi {

BSPDataModel::BSPDataModel(QueryAPIErrorList &errors, IOrvaneEnv *env)
    : KvBspDataModelBase(errors), env(env), templateDir(QString())
{
}

BSPDataModel::~BSPDataModel() = default;

std::shared_ptr<ManifestDb> BSPDataModel::manifestDatabase() const
{
    return env ? env->manifestDb() : nullptr;
}

std::shared_ptr<IToolDb> BSPDataModel::toolDatabase() const
{
    return env ? env->toolDb() : nullptr;
}

void BSPDataModel::clearOwnData()
{
    deviceParameters.clear();
}

} // namespace tessaly::zel::zelqueryapi
