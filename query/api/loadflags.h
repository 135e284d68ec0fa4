#pragma once

#include <QMetaType>

#include <cstdint>

namespace tessaly::zel::zelqueryapi {

/// The kinds of suite data a load request asks for, used as a set of bits.
enum class LoadFlags : std::uint32_t {
    NONE = 0,
    APP_INFO = 0x2,
    MANIFEST_DATA = 0x4,
    ZEL_PACKS = 0x8,
    TOOLS = 0x10,
    DEVICE_DB = 0x20,
    ASSET_REFS = 0x40,
    APP_INFO_SPECIAL = 0x80,
    MANIFEST_DATA_SDK_ONLY = 0x100,
    MANIFEST_DATA_IGNORE_DEFAULT_SDK = 0x200,
    APP_INFO_APPLY_APP_SDK = 0x400,
    SYNCHRONOUS = 0x80000000,
};

constexpr LoadFlags operator|(LoadFlags a, LoadFlags b)
{
    return LoadFlags(std::uint32_t(a) | std::uint32_t(b));
}

constexpr LoadFlags operator&(LoadFlags a, LoadFlags b)
{
    return LoadFlags(std::uint32_t(a) & std::uint32_t(b));
}

constexpr LoadFlags operator~(LoadFlags a)
{
    return LoadFlags(~std::uint32_t(a));
}

/// Whether every bit of the wanted set is in the set.
constexpr bool containsAll(LoadFlags set, LoadFlags wanted)
{
    return (set & wanted) == wanted;
}

} // namespace tessaly::zel::zelqueryapi

Q_DECLARE_METATYPE(tessaly::zel::zelqueryapi::LoadFlags)
