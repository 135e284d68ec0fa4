#include "toolkit/design/izeldesignfilemanager.h"

namespace velden::config_toolkit {

IZelDesignFileManager::~IZelDesignFileManager() = default;

} // namespace velden::config_toolkit
