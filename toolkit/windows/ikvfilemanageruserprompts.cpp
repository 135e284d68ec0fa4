/*
 * Holds the out-of-line destructor of the user-prompt interface.
 */
#include "toolkit/windows/ikvfilemanageruserprompts.h"

namespace velden::config_toolkit {

IKvFileManagerUserPrompts::~IKvFileManagerUserPrompts() = default;

} // namespace velden::config_toolkit
