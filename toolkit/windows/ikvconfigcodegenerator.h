#pragma once

#include "toolkit/core/kverrorinfo.h"

class QDir;

namespace velden::config_toolkit::config_hw::codegen {

/// A code generator the configuration file manager runs when a configuration is saved.
class IKvConfigCodeGenerator
{
public:
    IKvConfigCodeGenerator() = default;
    IKvConfigCodeGenerator(const IKvConfigCodeGenerator &) = delete;
    IKvConfigCodeGenerator &operator=(const IKvConfigCodeGenerator &) = delete;
    virtual ~IKvConfigCodeGenerator();

    /// Cleans the directory, then generates the configuration's code into it.
    virtual KvErrorInfo cleanAndGenerate(const QDir &outputDirectory) = 0;
    virtual KvErrorInfo generate(const QDir &outputDirectory) = 0;
};

} // namespace velden::config_toolkit::config_hw::codegen
