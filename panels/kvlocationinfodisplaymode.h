#pragma once

#include <QMetaType>

namespace velden::base_configurator {

/// How the location tree shows a location: always, or as an instance added one at a time.
enum class KvLocationInfoDisplayMode { Static = 0, Dynamic = 1 };

} // namespace velden::base_configurator

Q_DECLARE_METATYPE(velden::base_configurator::KvLocationInfoDisplayMode)
