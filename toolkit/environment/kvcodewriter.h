#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace velden::config_toolkit {

/// Writes the sentinel file of a directory of generated sources: (directory, listed lines,
/// licence source, base name of the sources).
using KvCodeWriter = std::function<KvErrorInfo(const QString &directory, const QStringList &lines,
                                               const QString &licenseSource, const QString &baseName)>;

/// Registers the code writer (an empty function removes it). GUI thread only.
void setCodeWriter(KvCodeWriter writer);
const KvCodeWriter &codeWriter();

} // namespace velden::config_toolkit
