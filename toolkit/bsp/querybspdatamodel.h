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
    bool templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions) override;

    /// The dependency list after a move from the old to the new device, the template document
    /// instantiated with each device's parameters.
    velden::config_toolkit::BspAssetRequests dependenciesAfterDeviceChange(
        const QString &oldMpn, const QString &newMpn, velden::config_toolkit::BspAssetRequests current);

    /// Moves the package to the new device within its one template document: the variables get
    /// their new values, the design file is rebuilt, the template files are replaced and the
    /// capabilities of "props.json" changed. The template data must have been set.
    bool changeDevice(const QString &newMpn, const QString &additionalDevice,
                      const QMap<QString, QList<QString>> &variableValues, const QList<QString> &filter,
                      const QList<QString> &removedCapabilities, const QList<QString> &addedCapabilities,
                      bool ignoreCurrentTemplate);

    /// Records the QVK folder's library file (with the folder's own "props.json" beside a QVK
    /// "props.json") and takes in the template data; a loaded package is scanned again.
    bool setDeviceSupportLibraries(const QString &directory, const QString &templateDirectory,
                                   const QString &qvkDirectory,
                                   const QMap<QString, QHash<QString, QString>> &deviceParameters);
    /// Takes the device parameters and reads the template document "props.json" of the folder;
    /// a document that cannot be read keeps the previous one.
    bool setTemplateData(const QString &templateDirectory,
                         const QMap<QString, QHash<QString, QString>> &deviceParameters);

protected:
    std::shared_ptr<ManifestDb> manifestDatabase() const override;
    std::shared_ptr<IToolDb> toolDatabase() const override;
    IOrvaneEnv *queryEnvironment() const override { return env; }
    bool savesDependenciesOnEdit() const override { return false; }
    void clearOwnData() override;
    QString templateSourcePath(const QString &source) const override { return templateDir.absoluteFilePath(source); }
    bool stopsAtFailedFileUpdate() const override { return false; }
    bool creationTemplate(const QString &mpn, const QString &templateId, const QString &templateVersion,
                          velden::config_toolkit::BspFileMap &filesInit, QStringList &deps) override;
    bool recordsDependenciesOnCreate() const override { return true; }

    /// The template document instantiated with the device's parameters (an entry made when it
    /// has none, with addEntry); false with the message when there is no document or it throws.
    bool instantiateFor(const QString &mpn, TemplateJson::InstantiatedTemplate &made, bool addEntry = true);

    IOrvaneEnv *env;
    QMap<QString, QHash<QString, QString>> deviceParameters;
    QDir templateDir;
    std::shared_ptr<const TemplateJson> templateJson;
};

} // namespace tessaly::zel::zelqueryapi
