/*
 * Orders links lexicographically: display text first, and the URL decides only when both texts
 * compare equal.
 */
#include "toolkit/windows/kvproductlink.h"

namespace velden::config_toolkit::devicedb::viewstudio {

bool KvProductLink::operator<(const KvProductLink &other) const
{
    if (displayText < other.displayText)
        return true;
    if (other.displayText < displayText)
        return false;
    return url < other.url;
}

} // namespace velden::config_toolkit::devicedb::viewstudio
