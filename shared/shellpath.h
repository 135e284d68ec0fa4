#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QDir>
#include <QList>
#include <QString>

namespace tessaly::zel::shared_toolkit {

/// PATH with the directories in front, the last one first; the environment is not changed.
/// Fails with the first directory that does not exist.
velden::config_toolkit::KvResultOrError<QString> prependToPath(const QList<QDir> &directories);

/// Puts the suite's shell folder ("velden-shell/bin" below the tools directory) first on the
/// process's PATH; empty on success, otherwise the message, and PATH stays as it was.
QString addSuiteShellToPath(QDir toolsDirectory);

} // namespace tessaly::zel::shared_toolkit
