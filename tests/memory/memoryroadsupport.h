#pragma once

#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace velden::config_toolkit::memorytest {

/// Gives a child process of the road tests the configurator's environment over the tools folder.
inline void setRoadZelEnv(KvZelEnvHolder &holder, char *program, const QString &toolsDir)
{
    // The environment keeps the argument vector: it lives as long as the process.
    static QByteArray toolsArgument;
    static char *queryArgv[2];
    toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
    queryArgv[0] = program;
    queryArgv[1] = toolsArgument.data();
    holder.setZelEnv(std::make_unique<KvZelEnv>(2, queryArgv, true));
}

} // namespace velden::config_toolkit::memorytest
