#pragma once

#include <Qt>

#include <functional>

namespace velden::config_toolkit {

/// True when the live keyboard state, not the modifiers of the event at hand, holds Alt.
bool isAltPressed();

/// Where isAltPressed reads the keyboard state; an empty query restores the live one.
/// Returns the query it replaces. For tests: the offscreen platform keeps no key state of
/// its own.
using KvKeyboardModifiersQuery = std::function<Qt::KeyboardModifiers()>;
KvKeyboardModifiersQuery setKeyboardModifiersQuery(KvKeyboardModifiersQuery query);

} // namespace velden::config_toolkit
