/*
 * Constructors for one enumeration choice; given only a value, both texts come from
 * QVariant::toString.
 */
#include "toolkit/core/kvenumitem.h"

namespace velden::config_toolkit {

KvEnumItem::KvEnumItem(const QVariant &value) : value(value), text(value.toString()), secondText(value.toString()) {}

KvEnumItem::KvEnumItem(const QVariant &value, const QString &text, const QString &secondText)
    : value(value), text(text), secondText(secondText)
{
}

} // namespace velden::config_toolkit
