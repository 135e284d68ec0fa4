/*
 * The interface's destructor is defined out of line, in this one source file.
 */
#include "toolkit/design/izeldesignfiledevicemodifier.h"

namespace velden::config_toolkit {

IZelDesignFileDeviceModifier::~IZelDesignFileDeviceModifier() = default;

} // namespace velden::config_toolkit
