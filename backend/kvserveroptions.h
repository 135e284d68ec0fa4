#pragma once

#include "backend/kvfaultplan.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace velden::config_hw::server {

/// What the server is asked to do: from its command line ("--config <design>",
/// "--create <MPN,...>", and for manual runs "--library <a,b>") and from the
/// environment (ZEL_DEVICE_LIBRARY_PATHS and the TARNHOLD_STANDIN_* knobs).
struct KvServerOptions
{
    /// Absolute path of the design.
    QString designPath;
    bool create = false;
    std::vector<std::string> mpns;
    /// Library description files, exactly as given; published in the lock file.
    std::vector<std::string> libraries;
    KvFaultPlan faults;
    /// How long the server waits without any client before it ends.
    int idleMs = 5000;
    /// How long it waits for the first client.
    int firstClientMs = 60000;
    /// How long a connection may stay silent before it is dropped.
    int receiveTimeoutMs = 60000;
    /// The log file; empty for the default place.
    QString logPath;

    /// The options, or none with the reason in error.
    static std::optional<KvServerOptions> parse(const QStringList &arguments, const QProcessEnvironment &environment,
                                                QString *error);
};

} // namespace velden::config_hw::server
