#pragma once

#include "toolkit/core/kvkeyboardstate.h"

namespace kvtest {

// The modifiers isAltPressed sees as held, for the life of the object: the offscreen
// platform keeps no key state of its own.
class HeldModifiers
{
public:
    explicit HeldModifiers(Qt::KeyboardModifiers held)
        : m_previous(velden::config_toolkit::setKeyboardModifiersQuery([held] { return held; }))
    {
    }
    ~HeldModifiers() { velden::config_toolkit::setKeyboardModifiersQuery(m_previous); }
    HeldModifiers(const HeldModifiers &) = delete;
    HeldModifiers &operator=(const HeldModifiers &) = delete;

private:
    velden::config_toolkit::KvKeyboardModifiersQuery m_previous;
};

} // namespace kvtest
