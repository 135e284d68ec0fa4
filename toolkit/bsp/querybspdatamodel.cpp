#include "toolkit/bsp/querybspdatamodel.h"

#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"

#include <stdexcept>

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

bool BSPDataModel::templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions)
{
    if (!checkQuestionMpns(mpns))
        return false;
    if (!templateJson) {
        addError(translated("No template data was set."));
        return false;
    }
    TemplateJson::InstantiatedTemplate made;
    try {
        made = templateJson->instantiate(deviceParameters.value(mpns.first()));
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        return false;
    }
    appendQuestions(made.components, made.defines, questions);
    return true;
}

void BSPDataModel::clearOwnData()
{
    deviceParameters.clear();
}

} // namespace tessaly::zel::zelqueryapi
