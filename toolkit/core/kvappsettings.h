#pragma once

#include <QString>

#include <memory>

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

    /// The native store, made for the moment from the application's organization and
    /// name; each user opens its own and groups its values under its class name.
    static std::unique_ptr<QSettings> nativeStore();
};

/// The characters of the text whose code is below 127, in order.
QString keepAsciiOnly(const QString &text);

} // namespace velden::config_toolkit
