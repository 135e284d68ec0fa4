#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/zeldevicememorydata.h"
#include "toolkit/environment/izelmemorymodel.h"
#include "toolkit/memory/zelmemoryexportprogram.h"

#include <QFileInfo>
#include <QList>
#include <QObject>

#include <memory>

namespace velden::config_toolkit::memory {

class IZelMemoryExportEnvironment;

/// The memory data of one device for a design: the device's own memories and the external
/// memories that the suite's memory-export programs report for the design. A program runs
/// only when its input file (the design's base name with one of the program's extensions)
/// changed and no newer cache file "GeneratedSource/<input>.<program id>.memory-export" of that
/// program lies beside it.
/// GUI thread only.
class ZelMemoryModel : public QObject, public IZelMemoryModel
{
    Q_OBJECT
public:
    /// The device is not owned and must outlive the model; the tools database is scanned here.
    ZelMemoryModel(KvDcDevice *device, const QFileInfo &designFile,
                   std::shared_ptr<IZelMemoryExportEnvironment> environment);
    ~ZelMemoryModel() override;

    /// The device's memory data with the exported external memories added. Never throws.
    KvResultOrError<devicedb::viewlodra::memory::ZelDeviceMemoryData> loadMemoryData();

    KvErrorInfo refreshMemoryData() override;

    const QList<ZelMemoryExportProgram> &programs() const { return exportPrograms; }

private:
    using ZelDeviceMemoryData = devicedb::viewlodra::memory::ZelDeviceMemoryData;

    KvResultOrError<ZelDeviceMemoryData> loadMemoryDataUnguarded();
    /// The memory data of one program's export of the input file: from the cache file when
    /// it is current, else from a run of the program.
    KvResultOrError<ZelDeviceMemoryData>
    runMemoryExport(const std::shared_ptr<const tessaly::zel::zelqueryapi::Program> &program,
                    const QFileInfo &inputFile);
    /// The first existing regular file of the design's base name and one of the extensions.
    QFileInfo findInputFile(const tessaly::zel::zelqueryapi::Program &program) const;
    KvResultOrError<ZelDeviceMemoryData> mergeExports(const ZelDeviceMemoryData &deviceData);

    KvDcDevice *device = nullptr;
    QFileInfo designFile;
    QList<ZelMemoryExportProgram> exportPrograms;
    ZelDeviceMemoryData mergedMemoryData;
    std::shared_ptr<IZelMemoryExportEnvironment> m_environment;
    /// Set while a program runs: its wait processes events, and a call that arrives then
    /// must not start a second run of the same entries.
    bool m_exporting = false;
};

} // namespace velden::config_toolkit::memory
