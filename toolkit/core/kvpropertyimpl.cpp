/*
 * Compiles each of the five value types declared extern in the header once, here.
 */
#include "toolkit/core/kvpropertyimpl.h"

namespace velden::config_toolkit {

template class KvPropertyImpl<unsigned int>;
template class KvPropertyImpl<double>;
template class KvPropertyImpl<QList<QString>>;
template class KvPropertyImpl<QString>;
template class KvPropertyImpl<bool>;

} // namespace velden::config_toolkit
