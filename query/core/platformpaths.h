#pragma once

#include <QDir>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// "linux": this platform's folder name in per-platform data.
QString platformName();
/// The file suffix of executables: none here.
QString executableSuffix();
/// The absolute "velden-shell/bin" folder of the tools folder when it is a folder; else empty.
QString shellBinDirectory(const QString &toolsDirectory);

/// The all-users suite data folder: the override when set, else ALLUSERSPROFILE when not empty, else
/// the first XDG system data folder, followed by "/Tessaly_Technologies_AG/Tessaly-Suite".
QDir systemDataDirectory();
/// The per-user suite data folder: the override, else LOCALAPPDATA, else the XDG user data folder.
QDir userDataDirectory();
/// An empty text restores the default.
void setSystemDataDirectoryOverride(const QString &path);
void setUserDataDirectoryOverride(const QString &path);

/// The default installation folder: home + "/Orvane".
QDir homeSuiteDirectory();
/// The per-user suite folder (settings and default content folders): XDG user data + "/orvane".
QDir userSuiteDirectory();

/// Sets or removes a process environment variable (local 8-bit encoding).
void setEnvironmentVariable(const QString &name, const QString &value);
void unsetEnvironmentVariable(const QString &name);

} // namespace tessaly::zel::zelqueryapi
