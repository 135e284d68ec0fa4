/*
 * Compares fix-ups by dynamic type first, and only then by the subclass's equals.
 */
#include "toolkit/notices/kvnoticefixup.h"

#include <typeinfo>

namespace velden::config_toolkit {

KvNoticeFixup::~KvNoticeFixup() = default;

bool KvNoticeFixup::operator==(const KvNoticeFixup &other) const
{
    // A type check first lets every equals assume that other has its own type.
    if (typeid(*this) != typeid(other))
        return false;
    return equals(other);
}

} // namespace velden::config_toolkit
