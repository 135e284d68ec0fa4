#pragma once

#include "toolkit/core/kvinputfile.h"

namespace velden::config_toolkit::kvbspbound {

/// "bsp.mk": a few dozen assignments; its reading takes some thirty times its size in memory.
constexpr qint64 kMakefile = 1 * kvinputbound::kMiB;
/// A template's file-list files: one line per template file.
constexpr qint64 kFileList = 1 * kvinputbound::kMiB;
/// A template document ("props.json" of a template).
constexpr qint64 kTemplateDocument = kvinputbound::kProperties;
/// A template file and its copy in a package (sources, headers, linker scripts); the copy
/// holds a few times its size in memory while the placeholder is replaced.
constexpr qint64 kTemplateFile = 32 * kvinputbound::kMiB;

} // namespace velden::config_toolkit::kvbspbound
