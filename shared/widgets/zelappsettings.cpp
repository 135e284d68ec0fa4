/*
 * A parentless settings QObject with nothing to set up or free.
 */
#include "shared/widgets/zelappsettings.h"

namespace tessaly::zel::shared_toolkit {

ZelAppSettings::ZelAppSettings() : QObject(nullptr) {}

ZelAppSettings::~ZelAppSettings() = default;

} // namespace tessaly::zel::shared_toolkit
