/*
 * Prints a KvExprKind by its Qt meta-enum key, or by its number when it has none.
 */
#include "toolkit/expressions/kvexprkind.h"

#include <QMetaEnum>

#include <ostream>

namespace velden::config_toolkit::expressions {

std::ostream &operator<<(std::ostream &out, KvExprKind kind)
{
    // The meta-enum lookup runs once, on the first call, and later calls reuse it.
    static const QMetaEnum kinds = staticMetaObject.enumerator(staticMetaObject.indexOfEnumerator("KvExprKind"));
    if (const char *key = kinds.valueToKey(int(kind)))
        return out << key;
    return out << int(kind);
}

} // namespace velden::config_toolkit::expressions
