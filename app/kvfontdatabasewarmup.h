#pragma once

#include "toolkit/core/kvbackgroundstart.h"

#include <QFontDatabase>

namespace velden::config_toolkit {

/// Fills the font database (fontconfig reading its configuration) on a thread of its own
/// while the window is built; the first font the window measures waits for it under the
/// database's own lock. Made after the application object and ended before it; nothing may
/// end the process while it runs.
class KvFontDatabaseWarmUp : public KvBackgroundStart
{
public:
    KvFontDatabaseWarmUp() : KvBackgroundStart([] { QFontDatabase::families(); }) {}
};

} // namespace velden::config_toolkit
