#pragma once

#include "toolkit/environment/izelmemorymodel.h"

#include <memory>

class QFileInfo;

namespace velden::config_toolkit::memory {

class IZelMemoryExportEnvironment;
class ZelMemoryModel;

/// The environment's maker of memory models: a ZelMemoryModel over the export environment.
class ZelMemoryModelMaker : public IKvMemoryModelMaker
{
public:
    explicit ZelMemoryModelMaker(std::shared_ptr<IZelMemoryExportEnvironment> environment);

    QString partId(const KvDcDevice *device) const override;
    std::shared_ptr<IZelMemoryModel> makeModel(KvDcDevice *device, const QFileInfo &designFile) const override;

private:
    std::shared_ptr<IZelMemoryExportEnvironment> m_environment;
};

/// Gives the environment its maker of memory models over the export environment (the running
/// application's when none is given), replacing an earlier one. GUI thread only; the program
/// calls it once at start-up.
void registerMemoryModelMaker(std::shared_ptr<IZelMemoryExportEnvironment> environment = {});
/// Removes the maker that registerMemoryModelMaker gave.
void unregisterMemoryModelMaker();

/// The environment's kept model of the device for the design's folder (appMemoryModel), as
/// the memory model it is; empty without environment or maker.
std::shared_ptr<ZelMemoryModel> appZelMemoryModel(KvDcDevice *device, const QFileInfo &designFile);

} // namespace velden::config_toolkit::memory
