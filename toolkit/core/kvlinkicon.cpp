/*
 * Calls ensureToolkitResources before each themed lookup of the link icon.
 */
#include "toolkit/core/kvlinkicon.h"

#include "toolkit/core/kvtoolkiticons.h"

namespace velden::config_toolkit {

QIcon linkIcon()
{
    ensureToolkitResources();
    return schemeThemeIcon(QStringLiteral("vrk-link"), QStringLiteral("link"));
}

} // namespace velden::config_toolkit
