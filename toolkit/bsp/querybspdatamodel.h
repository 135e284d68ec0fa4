#pragma once

#include "toolkit/bsp/kvbspdatamodelbase.h"
#include "toolkit/bsp/querytemplatejson.h"

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;

/// The query layer's package model: takes its databases from the query environment it is
/// given, and never writes "props.json" when loading for editing.
class BSPDataModel : public velden::config_toolkit::KvBspDataModelBase
{
    Q_OBJECT

public:
    /// The environment is not owned and must outlive the model.
    BSPDataModel(QueryAPIErrorList &errors, IOrvaneEnv *env);
    ~BSPDataModel() override;

    /// Appends the component sets, then the define sets, of the template document instantiated
    /// with the first MPN's parameters.
    bool templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions);

protected:
    std::shared_ptr<ManifestDb> manifestDatabase() const override;
    std::shared_ptr<IToolDb> toolDatabase() const override;
    IOrvaneEnv *queryEnvironment() const override { return env; }
    bool savesDependenciesOnEdit() const override { return false; }
    void clearOwnData() override;
    QString templateSourcePath(const QString &source) const override { return templateDir.absoluteFilePath(source); }
    bool answersStopAtFailedUpdate() const override { return false; }

    IOrvaneEnv *env;
    QMap<QString, QHash<QString, QString>> deviceParameters;
    QDir templateDir;
    std::shared_ptr<const TemplateJson> templateJson;
};

} // namespace tessaly::zel::zelqueryapi
