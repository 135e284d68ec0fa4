/*
 * Gives the default bodies of IApplicationCreator's operations. Each of the four createApplication
 * overloads and loadAppStructure returns false without emitting a signal. A caller of a creator
 * that overrides none of them therefore gets no applicationCreated or appStructureReady answer and
 * must rely on the return value.
 */
#include "query/api/iapplicationcreator.h"

#include "query/api/sdkidentity.h"

namespace tessaly::zel::zelqueryapi {

bool IApplicationCreator::createApplication(const QDir &, const QDir &, const QDir &, const QString &,
                                            const QString &, const std::optional<SdkIdentity> &)
{
    return false;
}

bool IApplicationCreator::createApplication(const ItemPtr &, const QDir &, const QDir &, const QString &,
                                            const QString &, const std::optional<SdkIdentity> &)
{
    return false;
}

bool IApplicationCreator::createApplication(const QDir &, const ItemPtr &, const QDir &, const QString &,
                                            const QString &, const std::optional<SdkIdentity> &)
{
    return false;
}

bool IApplicationCreator::createApplication(const ItemPtr &, const ItemPtr &, const QDir &, const QString &,
                                            const QString &, const std::optional<SdkIdentity> &)
{
    return false;
}

// A false return here means no appStructureReady signal follows.
bool IApplicationCreator::loadAppStructure(const QDir &)
{
    return false;
}

} // namespace tessaly::zel::zelqueryapi
