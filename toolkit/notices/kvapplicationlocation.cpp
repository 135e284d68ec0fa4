/*
 * Represents the whole application as a notice location. Its display name is the application's
 * name, its path is empty, and equality uses the base rule of equal name and path.
 */
#include "toolkit/notices/kvapplicationlocation.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

KvApplicationLocation::~KvApplicationLocation() = default;

QString KvApplicationLocation::displayName() const
{
    return QCoreApplication::applicationName();
}

QStringList KvApplicationLocation::path() const
{
    return {};
}

std::unique_ptr<KvLocation> KvApplicationLocation::clone() const
{
    return std::make_unique<KvApplicationLocation>();
}

bool KvApplicationLocation::isEqual(const KvLocation &other) const
{
    return KvLocation::isEqual(other);
}

} // namespace velden::config_toolkit
