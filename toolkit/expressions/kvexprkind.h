#pragma once

#include <QObject>

#include <iosfwd>

namespace velden::config_toolkit::expressions {
Q_NAMESPACE

/// The kind of an expression value's type.
enum class KvExprKind { BOOL = 0, ENUM = 1, ERROR = 2, FLOAT = 3, INT64 = 4, UINT64 = 5, STRING = 6 };
Q_ENUM_NS(KvExprKind)

/// The key text ("INT64"), or the number when it has no key.
std::ostream &operator<<(std::ostream &out, KvExprKind kind);

} // namespace velden::config_toolkit::expressions
