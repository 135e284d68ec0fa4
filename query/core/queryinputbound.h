#pragma once

#include "toolkit/core/kvinputfile.h"

namespace tessaly::zel::zelqueryapi::queryinputbound {

/// An application's makefiles ("Makefile", "common.mk", a BSP's "bsp.mk" and what they include):
/// a few hundred lines at most.
constexpr qint64 kMakefile = 1 * velden::config_toolkit::kvinputbound::kMiB;

} // namespace tessaly::zel::zelqueryapi::queryinputbound
