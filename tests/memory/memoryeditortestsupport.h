#pragma once

#include "tests/memory/memorytestsupport.h"
#include "tests/panels/kvmemorydesignmanager.h"

#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace memtest {

/// A catalog of one device, found by its MPN.
class OneDeviceCatalog : public velden::config_toolkit::IKvDcCatalog
{
public:
    QString mpn;
    KvDcDevice *device = nullptr;

    KvDcDevice *findDevice(const QString &idOrMpn) override { return idOrMpn == mpn ? device : nullptr; }
};

/// The memories of the editor tests: flash (0x10000, executable and readable), sram (0x1800),
/// the secure secram (0x1000) and the external qspi in the reservation xip; the views
/// cm33_view (of the CM33 core and its secure twin) and cm0_view (of the CM0P core) with
/// windows that add or remove Secure.
extern const QByteArray kEditorMemories;

/// The custom data of the editor tests: bus masters of both cores (and one naming the secure
/// twin), protection contexts "0" and "1" of the CM33 bus masters and "4" of the CM0P one,
/// the cores' address ranges with S, NS, NSC and X, two PPC locations and registers.
extern const QByteArray kEditorCustomData;

/// "start-end:attribute" of each range, hexadecimal, blank-separated.
QString securityRangeText(const QList<velden::base_configurator::ZelSecurityRange> &ranges);

/// The memory test manager that also gives each personality the instance id of its table.
class ProtectionDesignManager : public kvtest::MemoryDesignManager
{
public:
    using MemoryDesignManager::MemoryDesignManager;

    /// Instance ids by location; a location without one has its id as instance id.
    QHash<QString, QString> instanceIds;

    velden::config_toolkit::KvResultOrError<velden::config_toolkit::KvPersonality>
    getInstantiatedPersonality(const QString &deviceId, const QString &id) override;

    /// Places a personality of the template at a new top-level location and enables it.
    void addPersonality(const QString &locationId, const QString &displayName, const QString &templateId,
                        const QHash<QString, QString> &values);
};

/// A design-file manager answering from tables, a catalog holding a device "VM1D64-BGA" (id
/// "dev0") with the cores CM33 (and its secure twin) and CM0P and the memory data and
/// custom data given, and the memory model of that device for a design in a temporary folder.
class MemoryEditorFixture
{
public:
    explicit MemoryEditorFixture(const QByteArray &memories = kEditorMemories,
                                 const QByteArray &customData = kEditorCustomData);
    /// A device whose memory data cannot be read.
    static std::unique_ptr<MemoryEditorFixture> withBrokenMemories();

    /// A new model over the fixture's memory model.
    std::unique_ptr<velden::base_configurator::ZelMemoryEditorModel> newModel();
    /// Another device of the same part with the custom data given, for the catalog to hand out.
    std::unique_ptr<KvDcDevice> deviceWith(const QByteArray &customData);

    QTemporaryDir root;
    velden::config_toolkit::devicedb::viewlodra::KvHwFeatures features;
    std::unique_ptr<KvDcDevice> device;
    OneDeviceCatalog catalog;
    ProtectionDesignManager manager;
    envtest::FakeOrvaneEnv query;
    std::shared_ptr<FakeExportEnvironment> environment = std::make_shared<FakeExportEnvironment>();
    std::shared_ptr<velden::config_toolkit::memory::ZelMemoryModel> memoryModel;

private:
    MemoryEditorFixture(std::optional<velden::config_toolkit::KvResultOrError<ZelDeviceMemoryData>> data,
                        const QByteArray &customData);
    std::unique_ptr<KvDcDevice> newDevice(std::optional<velden::config_toolkit::KvResultOrError<ZelDeviceMemoryData>> data,
                                          const QByteArray &customData);
};

} // namespace memtest
