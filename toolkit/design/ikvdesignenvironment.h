#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

class QFileInfo;

namespace velden::config_hw::client {
class IServerToolLookup;
} // namespace velden::config_hw::client

namespace velden::config_toolkit {

namespace devicedb {
class KvDcDevice;
} // namespace devicedb
using devicedb::KvDcDevice;

/// What the design-file manager asks of the suite environment; the environment
/// adapter implements it and registers it with setDesignEnvironment.
class IKvDesignEnvironment
{
public:
    virtual ~IKvDesignEnvironment();

    /// The suite's tools database; null when the environment's tool data cannot be loaded.
    virtual std::shared_ptr<const velden::config_hw::client::IServerToolLookup> toolDb() const = 0;
    /// The suite's tools folder as an absolute path; empty when it was not found.
    virtual QString toolsDirectory() const = 0;
    /// The device-support library paths of the design's folder, or why they cannot be used.
    virtual KvResultOrError<QStringList> loadLibraryInfo(const QString &designPath) const = 0;
    /// The MPN list of the design's board-support package.
    virtual QStringList bspMpnList(const QString &designPath) const = 0;
    /// Fills the memory-model cache of the device for the design's folder.
    virtual void loadMemoryData(KvDcDevice *device, const QFileInfo &design) = 0;
    /// Empties the memory-model cache.
    virtual void clearMemoryModels() = 0;
};

/// Registers the environment (not owned; null removes it). GUI thread only.
void setDesignEnvironment(IKvDesignEnvironment *environment);
/// The registered environment; a stand-in without tools database, libraries or memory
/// models (tools folder: the application's folder) when none is registered.
IKvDesignEnvironment &designEnvironment();

} // namespace velden::config_toolkit
