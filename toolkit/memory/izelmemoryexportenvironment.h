#pragma once

#include <memory>

namespace tessaly::zel::zelqueryapi {
class IOrvaneEnv;
class IToolDb;
} // namespace tessaly::zel::zelqueryapi

namespace velden::config_toolkit::memory {

/// What a memory model asks of the suite environment: the tools database to scan for
/// memory-export programs, the query environment that expands their arguments, and how long
/// one export may run. The application's form answers from the environment object; tests
/// give fakes.
class IZelMemoryExportEnvironment
{
public:
    virtual ~IZelMemoryExportEnvironment();

    /// The tools database; empty when there is none.
    virtual std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDb() = 0;
    /// The query environment; null when there is none.
    virtual tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnv() = 0;
    /// Milliseconds after which a running export program is stopped.
    virtual int exportTimeLimitMs() const = 0;
};

} // namespace velden::config_toolkit::memory
