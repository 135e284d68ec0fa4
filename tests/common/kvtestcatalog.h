#pragma once

#include "toolkit/windows/ikvdccatalog.h"

#include <QString>

#include <map>
#include <memory>

namespace kvtest {

/// The catalog the sample device database gives the stand-in's designs: a device per
/// device model of the folder (the fixtures' by default), whose categories are those of
/// testHwResourceCategoriesIn and whose locations fall into the category their model
/// names. Unknown MPNs have no device.
class TestDeviceCatalog : public velden::config_toolkit::IKvDcCatalog
{
public:
    explicit TestDeviceCatalog(QString modelsFolder = defaultModelsFolder());
    ~TestDeviceCatalog() override;

    velden::config_toolkit::KvDcDevice *findDevice(const QString &idOrMpn) override;

    static QString defaultModelsFolder();

private:
    QString m_modelsFolder;
    std::map<QString, std::unique_ptr<velden::config_toolkit::KvDcDevice>> m_devices;
};

/// Registers TestDeviceCatalog as the factory of device catalogs while it lives.
class ScopedTestCatalog
{
public:
    explicit ScopedTestCatalog(const QString &modelsFolder = TestDeviceCatalog::defaultModelsFolder());
    ~ScopedTestCatalog();
    ScopedTestCatalog(const ScopedTestCatalog &) = delete;
    ScopedTestCatalog &operator=(const ScopedTestCatalog &) = delete;
};

} // namespace kvtest
