#pragma once

#include <QIcon>

namespace velden::config_toolkit {

/// The link icon of the current colour scheme, made anew on each call.
QIcon linkIcon();

} // namespace velden::config_toolkit
