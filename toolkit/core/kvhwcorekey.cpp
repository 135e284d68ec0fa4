/*
 * Builds core keys from a core-list definition or from a core, upper-casing the type so that "arm"
 * and "ARM" give equal keys that hash alike.
 */
#include "toolkit/core/kvhwcorekey.h"

#include "toolkit/core/kvdccore.h"

namespace velden::config_toolkit {

KvHwCoreKey::KvHwCoreKey(const QString &type, int index) : m_type(type.toUpper()), m_index(index) {}

KvHwCoreKey coreIdFromDefinition(const KvDcCoreDefinition &definition)
{
    return KvHwCoreKey(definition.type, definition.coreIndex());
}

KvHwCoreKey coreIdOfCore(const KvDcCore &core)
{
    return KvHwCoreKey(core.type, core.index);
}

} // namespace velden::config_toolkit
