/*
 * Holds the design-file window manager interface's out-of-line destructor.
 */
#include "toolkit/windows/ikvdesignfilewindowmanager.h"

namespace velden::config_toolkit {

IKvDesignFileWindowManager::~IKvDesignFileWindowManager() = default;

} // namespace velden::config_toolkit
