#pragma once

#include "toolkit/bsp/kvbspdatamodelbase.h"
#include "toolkit/bsp/templatejson.h"

#include <QHash>

#include <set>

namespace velden::config_toolkit {

/// The configurator library's package model: takes its databases from the application's
/// environment and holds the device data and template folders its caller supplies.
class BSPDataModel : public KvBspDataModelBase
{
    Q_OBJECT

public:
    explicit BSPDataModel(tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);
    ~BSPDataModel() override;

    /// Meant to be called after loadBsp, which drops what was set before.
    void setDeviceData(const QHash<QString, BspDeviceInfo> &devices, const QHash<QString, std::set<QString>> &nameSets);
    void addTemplate(const QString &templateId, const QString &version, const QString &directory);

    /// The template id that applies to the device; throws std::runtime_error.
    QString templateIdForDevice(const QString &mpn);
    /// The package's own version when registered for the id, else the greatest registered one
    /// in version order; empty when the id has none.
    QString templateVersionFor(const QString &mpn, const QString &templateId);
    /// The cached instantiation for the device, made on first use; throws std::runtime_error.
    /// Valid until the cache changes.
    const TemplateJson::InstantiatedTemplate &instantiatedTemplate(const QString &mpn, const QString &templateId,
                                                                   const QString &version);
    bool requireFile(const QString &path);
    bool checkFileListSources(const BspFileMap &oldFiles, const BspFileMap &newFiles);
    void addTemplateHints();

    /// The names of the sets that apply to the primary device, sorted, each once.
    std::set<QString> primaryDeviceNames();

    /// Appends the component sets, then the define sets, of the first MPN's template.
    bool templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions);

protected:
    std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDb> manifestDatabase() const override;
    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDatabase() const override;
    tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnvironment() const override;
    bool savesDependenciesOnEdit() const override { return true; }
    void clearOwnData() override;
    bool checkTemplateSources(const BspFileMap &oldFiles, const BspFileMap &newFiles) override;

    QHash<QString, BspDeviceInfo> devices;
    QHash<QString, std::set<QString>> nameSets;
    QHash<QString, QMap<QString, QDir>> templates;
    QHash<TemplateKey, TemplateJson::InstantiatedTemplate> instantiatedTemplates;
};

} // namespace velden::config_toolkit
