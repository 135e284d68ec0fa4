#pragma once

#include <QString>
#include <QStringList>

namespace velden::config_toolkit {

/// The label of a location: the display name (when not empty) and the aliases, without
/// the location name and without repeats; then the list alone when the location name is
/// empty, the location name alone when the list is empty, otherwise "name (list)".
QString locationLabel(const QString &displayName, const QString &locationName, const QStringList &aliases);

} // namespace velden::config_toolkit
