#pragma once

#include "query/core/settingswatch.h"

#include <memory>

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;
class QueryAPIErrorList;

/// Builds the environment facade over the arguments (local 8-bit texts; a null entry reads
/// as empty). Never throws: a failure is one FATAL entry in errors, one FATAL line in the
/// query log and a null result. reserved must be 0, else null without a report.
IOrvaneEnv *createOrvaneEnv(int reserved, int argc, char **argv, QueryAPIErrorList &errors);
/// The same with the settings store's watch as given; the forms above watch. For callers
/// that make and end many environments in a row (fuzzing).
IOrvaneEnv *createOrvaneEnv(int reserved, int argc, char **argv, QueryAPIErrorList &errors, SettingsWatch watch);
/// The same; the error list is discarded.
IOrvaneEnv *createOrvaneEnv(int reserved, int argc, char **argv);
/// The same without arguments: the facade takes the process's arguments.
IOrvaneEnv *createOrvaneEnv(int reserved);

/// Registers the query layer's resources (the fallback super-manifest), once per process;
/// createOrvaneEnv does it first.
void registerQueryResources();

/// Ends an environment made by createOrvaneEnv: shutdown, then delete. Null is ignored.
void destroyOrvaneEnv(IOrvaneEnv *env);

/// The deleter for owners of an environment made by createOrvaneEnv.
struct OrvaneEnvDeleter
{
    void operator()(IOrvaneEnv *env) const { destroyOrvaneEnv(env); }
};
using OrvaneEnvPtr = std::unique_ptr<IOrvaneEnv, OrvaneEnvDeleter>;

} // namespace tessaly::zel::zelqueryapi
