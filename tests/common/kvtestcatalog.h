#pragma once

#include "toolkit/windows/ikvdccatalog.h"

#include <QString>

#include <map>
#include <memory>

namespace kvtest {

/// The catalog the sample device database gives the stand-in's designs: a device per
/// device model of the fixtures, whose categories are testHwResourceCategories and whose
/// locations fall into the category their model names. Unknown MPNs have no device.
class TestDeviceCatalog : public velden::config_toolkit::IKvDcCatalog
{
public:
    TestDeviceCatalog();
    ~TestDeviceCatalog() override;

    velden::config_toolkit::KvDcDevice *findDevice(const QString &idOrMpn) override;

private:
    std::map<QString, std::unique_ptr<velden::config_toolkit::KvDcDevice>> m_devices;
};

/// Registers TestDeviceCatalog as the factory of device catalogs while it lives.
class ScopedTestCatalog
{
public:
    ScopedTestCatalog();
    ~ScopedTestCatalog();
    ScopedTestCatalog(const ScopedTestCatalog &) = delete;
    ScopedTestCatalog &operator=(const ScopedTestCatalog &) = delete;
};

} // namespace kvtest
