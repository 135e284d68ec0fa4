/*
 * Builds a location's label from its names.
 */
#include "toolkit/core/kvlocationlabel.h"

namespace velden::config_toolkit {

QString locationLabel(const QString &displayName, const QString &locationName, const QStringList &aliases)
{
    QStringList names;
    if (!displayName.isEmpty())
        names.append(displayName);
    names.append(aliases);
    // Example: display 'Main', location 'A', aliases A, Main, B give Main, A, Main, B, then Main,
    // Main, B, then Main, B, so the label is 'A (Main, B)'.
    names.removeAll(locationName);
    names.removeDuplicates();
    const QString joined = names.join(QStringLiteral(", "));
    if (locationName.isEmpty())
        return joined;
    if (names.isEmpty())
        return locationName;
    return QStringLiteral("%1 (%2)").arg(locationName, joined);
}

} // namespace velden::config_toolkit
