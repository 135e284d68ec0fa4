#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QByteArray>
#include <QString>

namespace velden::config_toolkit::checkedwriter {

/// What to do with a link found at the target's name.
enum class LinkAtTarget { Refuse, Replace };

/// The writer's core: writes the bytes as `fileName` inside the open folder through a temporary
/// file, every byte checked and flushed before the rename. `targetPath` names the file in messages.
KvErrorInfo writeInFolder(int folderFd, const QString &fileName, const QString &targetPath, const QByteArray &bytes,
                          LinkAtTarget linkAtTarget);

/// "Cannot write <path>: <reason>."
KvErrorInfo writeFailure(const QString &path, const QString &reason);

/// Whether the name is a single, plain entry name (not "", ".", "..", no '/').
bool isPlainFileName(const QString &name);

} // namespace velden::config_toolkit::checkedwriter
