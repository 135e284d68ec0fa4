#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QByteArray>
#include <QString>

namespace velden::config_toolkit {

/// The folder name "GeneratedSource" that generated files and caches go to, inside a design's folder.
const QString &generatedSourceFolderName();

/// Writes a generated file or cache as `fileName` into the "GeneratedSource" folder inside the
/// base folder (the design's folder). That folder must be a real folder, not a link; it is
/// created (0755) when missing, and a link or anything else in its place is refused with a
/// message naming it. The bytes go to a temporary file in that folder, renamed over the target,
/// so a link at the target is replaced, never written through. The file name must be plain (no
/// folder part).
KvErrorInfo writeGeneratedFile(const QString &baseFolder, const QString &fileName, const QByteArray &bytes);

} // namespace velden::config_toolkit
