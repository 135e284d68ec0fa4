#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <functional>

namespace velden::config_toolkit {

/// Writes one generated source file and its sentinel: (file, content, folder, prefix).
using KvCodeWriter =
    std::function<KvErrorInfo(const QString &file, const QString &content, const QString &folder, const QString &prefix)>;

/// Registers the code writer (an empty function removes it). GUI thread only.
void setCodeWriter(KvCodeWriter writer);
const KvCodeWriter &codeWriter();

} // namespace velden::config_toolkit
