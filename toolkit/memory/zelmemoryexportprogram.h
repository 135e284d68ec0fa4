#pragma once

#include "toolkit/devicedb/zeldevicememorydata.h"

#include <QDateTime>

#include <memory>

namespace tessaly::zel::zelqueryapi {
class Program;
} // namespace tessaly::zel::zelqueryapi

namespace velden::config_toolkit::memory {

/// One memory-export program of a memory model with what its last run left.
struct ZelMemoryExportProgram
{
    /// The input file's modification time at the last run, or the time of the last check
    /// that found no input file; the epoch in UTC until the first check.
    QDateTime lastInputTime = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program;
    /// The memory data of the last successful run; empty after a failure or without input.
    devicedb::viewlodra::memory::ZelDeviceMemoryData exportedMemoryData;
};

} // namespace velden::config_toolkit::memory
