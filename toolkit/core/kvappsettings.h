#pragma once

#include <QString>

class QSettings;

namespace velden::config_toolkit {

/// The application's one INI settings object, usable without a window.
class KvAppSettings
{
public:
    /// Made on first use; owned here, never null. Each call points the user-scope INI
    /// path at the generic data folder before returning it.
    static QSettings *settings();

    /// The application name without the characters file names may not hold, ASCII only;
    /// computed once.
    static const QString &settingsApplicationName();
};

} // namespace velden::config_toolkit
