#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <memory>

class QFileInfo;

namespace velden::config_toolkit {

namespace devicedb {
class KvDcDevice;
} // namespace devicedb
using devicedb::KvDcDevice;

/// The memory data service of one device in one design folder; the memory library
/// implements it. The environment only caches the models.
class IZelMemoryModel
{
public:
    virtual ~IZelMemoryModel();
    /// Brings the model's data up to date (running the export programs whose input changed)
    /// and tells whether that succeeded; the data stays with the model. Never throws.
    virtual KvErrorInfo refreshMemoryData() = 0;
};

/// Makes memory models and names a device's part id; the memory library registers one.
class IKvMemoryModelMaker
{
public:
    virtual ~IKvMemoryModelMaker();
    /// The part id of a catalog device.
    virtual QString partId(const KvDcDevice *device) const = 0;
    /// A new model of the device for the design; empty when none can be made.
    virtual std::shared_ptr<IZelMemoryModel> makeModel(KvDcDevice *device, const QFileInfo &designFile) const = 0;
};

/// Registers the maker (not owned; null removes it). GUI thread only.
void setMemoryModelMaker(IKvMemoryModelMaker *maker);
IKvMemoryModelMaker *memoryModelMaker();

} // namespace velden::config_toolkit
