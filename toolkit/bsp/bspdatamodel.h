#pragma once

#include "toolkit/bsp/kvbspdatamodelbase.h"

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

protected:
    std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDb> manifestDatabase() const override;
    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDatabase() const override;
    tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnvironment() const override;
    bool savesDependenciesOnEdit() const override { return true; }
    void clearOwnData() override;

    QHash<QString, BspDeviceInfo> devices;
    QHash<QString, std::set<QString>> nameSets;
    QHash<QString, QMap<QString, QDir>> templates;
};

} // namespace velden::config_toolkit
