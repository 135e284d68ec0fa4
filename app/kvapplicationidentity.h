#pragma once

#include "toolkit/core/kvversion.h"

#include <QIcon>
#include <QString>

namespace velden::config_toolkit {

/// The program's title.
QString pinwrightTitle();

/// The first year of the copyright range, "2018" (translatable).
QString startingYear();
/// The year the program was built.
QString reviseYear();

/// The tool version: 5.50.0 with the build part of the "props.json" version in the folder
/// (-1 without one). Throws std::runtime_error when that version text does not parse.
KvVersion readToolVersion(const QString &programFolder);

/// Sets the application-wide identity: default locale, names (the application name without
/// characters of code 127 and above; the title itself in "unsafeApplicationName"), the display
/// name with the short version, organization, the full version, the window icon unless null,
/// the menu font for every widget and the year properties.
void setApplicationIdentity(const QString &title, const KvVersion &version, const QIcon &icon,
                            const QString &startingYear, const QString &reviseYear);

} // namespace velden::config_toolkit
