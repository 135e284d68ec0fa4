#pragma once

namespace tessaly::zel::zelqueryapi {

/// Whether a settings store watches its folder for foreign writes (settingsChanged()).
/// Values are re-read by the file's time either way; a store that is made and dropped many
/// times in a row (a fuzz run) saves the watcher's set-up and close.
enum class SettingsWatch : unsigned char { Folder, Off };

} // namespace tessaly::zel::zelqueryapi
