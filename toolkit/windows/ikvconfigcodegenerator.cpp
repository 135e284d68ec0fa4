/*
 * Defines the interface's virtual destructor out of line.
 */
#include "toolkit/windows/ikvconfigcodegenerator.h"

namespace velden::config_toolkit::config_hw::codegen {

IKvConfigCodeGenerator::~IKvConfigCodeGenerator() = default;

} // namespace velden::config_toolkit::config_hw::codegen
