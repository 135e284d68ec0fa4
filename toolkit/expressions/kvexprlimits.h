#pragma once

#include <QString>

namespace velden::config_toolkit::expressions {

/// The widest text a function pads or formats to; a larger width is refused rather than
/// allocated.
constexpr int kExprMaxWidth = 65536;

/// Throws KvExprException naming the function and the width when it is above kExprMaxWidth.
void checkExprWidth(const QString &function, qint64 width);

} // namespace velden::config_toolkit::expressions
