/*
 * Holds one asset folder's own description, which subclasses can copy over through the virtual
 * copyFrom.
 */
#include "query/core/projects/instance.h"

namespace tessaly::zel::zelqueryapi {

void Instance::copyFrom(const Instance &other)
{
    m_directory = other.m_directory;
    m_version = other.m_version;
    m_properties = other.m_properties;
}

} // namespace tessaly::zel::zelqueryapi
