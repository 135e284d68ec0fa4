/*
 * Defines the destructor and a default change query that reports nothing known and leaves the mark
 * untouched.
 */
#include "toolkit/design/izeldesignfilemanager.h"

namespace velden::config_toolkit {

IZelDesignFileManager::~IZelDesignFileManager() = default;

std::optional<std::set<QString>> IZelDesignFileManager::locationsChangedSince(const QString &, quint64 &)
{
    return std::nullopt;
}

} // namespace velden::config_toolkit
