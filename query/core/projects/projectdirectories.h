#pragma once

#include <QDir>

namespace tessaly::zel::zelqueryapi {

/// True when the folder holds a file named "makefile" in any case (hidden files not counted).
bool isApplicationDirectory(const QDir &directory);

/// True for an existing "TARGET_<name>" folder holding "<name>.mk" or "bsp.mk".
bool isBspDirectory(const QDir &directory);

} // namespace tessaly::zel::zelqueryapi
