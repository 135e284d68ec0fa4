/*
 * Evaluates the catalog parameters that decide whether a part is deprecated, offered or replaced,
 * and holds the id and folder common to all parts. Lookups use the map's case-insensitive
 * ordering, and values are compared ignoring case.
 */
#include "toolkit/devicedb/kvdcpart.h"

#include <utility>

namespace velden::config_toolkit::devicedb {

namespace {

const QString &availabilityName()
{
    // Built once and shared by the two checks that read the availability.
    static const QString name = QStringLiteral("PartAvailability");
    return name;
}

bool equalsIgnoringCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> partParameterValue(const KvPartParameterMap &parameters, const QString &name)
{
    const auto it = parameters.find(name);
    if (it == parameters.end())
        return std::nullopt;
    return it->second;
}

QString partNextBestAlternative(const KvPartParameterMap &parameters)
{
    // For example, "NONE" gives an empty string, and "X100" gives "X100".
    const std::optional<QString> alternative = partParameterValue(parameters, QStringLiteral("Next_Best_Alt_Part"));
    if (!alternative || equalsIgnoringCase(*alternative, QStringLiteral("None")))
        return QString();
    return *alternative;
}

bool partIsDeprecated(const KvPartParameterMap &parameters)
{
    const std::optional<QString> availability = partParameterValue(parameters, availabilityName());
    // A part with no stated availability counts as deprecated.
    if (!availability)
        return true;
    if (equalsIgnoringCase(*availability, QStringLiteral("Deleted"))
        || equalsIgnoringCase(*availability, QStringLiteral("Obsolete")))
        return true;
    // Any named alternative deprecates the part, whatever its availability says.
    return !partNextBestAlternative(parameters).isEmpty();
}

bool partIsOffered(const KvPartParameterMap &parameters)
{
    // Every deprecated part is rejected here first, so the availability is read a second time only
    // for parts that pass.
    if (partIsDeprecated(parameters))
        return false;
    const std::optional<QString> availability = partParameterValue(parameters, availabilityName());
    // A "Hidden" part is neither deprecated nor offered, while any other stated value, such as
    // "Active", without an alternative is offered.
    return availability && !equalsIgnoringCase(*availability, QStringLiteral("Hidden"));
}

KvDcPart::KvDcPart(QString partId, QDir partFolder) : id(std::move(partId)), folder(std::move(partFolder)) {}

KvDcPart::~KvDcPart() = default;

} // namespace velden::config_toolkit::devicedb
