#pragma once

#include <QString>

#include <memory>

namespace velden::config_toolkit {

class KvLocationInfoLocation;

/// The navigation target of a signal's chip location "a[0].b[1].pin[2]": the device, the
/// location without its last segment and, as parameter, the last segment. A text that is no
/// chip location gives empty location and parameter texts. Never null.
std::unique_ptr<KvLocationInfoLocation> locationFromChipLocation(const QString &deviceId,
                                                                 const QString &chipLocation);

} // namespace velden::config_toolkit
