#include "toolkit/devicedb/kvhwpinpackage.h"

namespace velden::config_toolkit::devicedb::viewlodra {

const QMetaEnum &layoutTypeEnum()
{
    static const QMetaEnum meta = QMetaEnum::fromType<KvHwPinPackage::LayoutType>();
    return meta;
}

} // namespace velden::config_toolkit::devicedb::viewlodra

#include "moc_kvhwpinpackage.cpp"
