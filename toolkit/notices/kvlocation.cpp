/*
 * Gives locations their equality: operator== first requires the same dynamic type, then defers to
 * the virtual isEqual.
 */
#include "toolkit/notices/kvlocation.h"

#include <typeinfo>

namespace velden::config_toolkit {

KvLocation::~KvLocation() = default;

bool KvLocation::isEqual(const KvLocation &other) const
{
    return displayName() == other.displayName() && path() == other.path();
}

bool KvLocation::operator==(const KvLocation &other) const
{
    // This check keeps two subclasses with the same text and path from comparing equal.
    if (typeid(*this) != typeid(other))
        return false;
    return isEqual(other);
}

} // namespace velden::config_toolkit
