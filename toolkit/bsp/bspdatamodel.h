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
    bool templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions) override;

    /// The dependency list after a move from the old to the new device: the requests only the
    /// old device's template needed are dropped, those only the new one's needs are appended.
    /// An empty template id or version stands for the one the package uses for the new device.
    BspAssetRequests dependenciesAfterDeviceChange(const QString &oldMpn, const QString &newMpn,
                                                   BspAssetRequests current, const QString &templateId,
                                                   const QString &templateVersion);

    /// Moves the package to the new device and its template: choices the new template no longer
    /// offers leave "bsp.mk", the variables get their new values, the design file is rebuilt by
    /// the configurator's command-line variant, the template files are replaced and
    /// "props.json" gets the capabilities and the template. Empty template texts are chosen.
    bool changeDevice(const QString &newMpn, const QString &additionalDevice,
                      const QMap<QString, QList<QString>> &variableValues, const QList<QString> &filter,
                      const QList<QString> &removedCapabilities, const QList<QString> &addedCapabilities,
                      bool ignoreCurrentTemplate, QString templateId, QString templateVersion);

    /// Records the device-support library files of the folders (each one's "props.json", else its
    /// "devicesupport.xml"), after the folder's own "props.json", for the configurators and in
    /// ZEL_DEVICE_LIBRARY_PATHS; a loaded package's design files are scanned again.
    bool setDeviceSupportLibraries(const QString &directory, const QList<QString> &directories);

protected:
    std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDb> manifestDatabase() const override;
    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDatabase() const override;
    tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnvironment() const override;
    bool savesDependenciesOnEdit() const override { return true; }
    void clearOwnData() override;
    bool checkTemplateSources(const BspFileMap &oldFiles, const BspFileMap &newFiles) override;
    bool creationTemplate(const QString &mpn, const QString &templateId, const QString &templateVersion,
                          BspFileMap &filesInit, QStringList &deps) override;
    bool recordsDependenciesOnCreate() const override { return false; }

    QHash<QString, BspDeviceInfo> devices;
    QHash<QString, std::set<QString>> nameSets;
    QHash<QString, QMap<QString, QDir>> templates;
    QHash<TemplateKey, TemplateJson::InstantiatedTemplate> instantiatedTemplates;
};

} // namespace velden::config_toolkit
