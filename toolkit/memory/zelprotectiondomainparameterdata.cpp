/*
 * Builds a protection-domain record from a personality's parameter values. The constructor reads
 * fixed keys and index-numbered per-context and per-core keys into flags, and turns the core flags
 * into a set of core names. coresOfDevice later maps those names back to the device's core
 * records. When development debug logging is on, the values are first compared with the full list
 * of expected keys, and any difference is only logged.
 */
#include "toolkit/memory/zelprotectiondomainparameterdata.h"

#include "toolkit/core/kvlocationlabel.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/devicedb/kvdcdevice.h"

#include <QDebug>

#include <algorithm>

namespace velden::config_toolkit::memory {

namespace {

// The list is built once: 5 fixed keys, 4 keys for each of the 8 protection contexts and 1 for
// each of the 4 cores, 41 in all.
const QStringList &expectedParameterIds()
{
    static const QStringList ids = [] {
        QStringList list{QStringLiteral("domainId"), QStringLiteral("displayName"), QStringLiteral("cmseAttribute"),
                         QStringLiteral("secureUnprivileged"), QStringLiteral("nonSecureUnprivileged")};
        for (int i = 0; i < ZelProtectionDomainParameterData::kProtectionContexts; ++i) {
            list << QStringLiteral("pc%1read").arg(i) << QStringLiteral("pc%1write").arg(i)
                 << QStringLiteral("pc%1ns").arg(i) << QStringLiteral("pc%1").arg(i);
        }
        for (int i = 0; i < ZelProtectionDomainParameterData::kMaxCores; ++i)
            list << QStringLiteral("coreIsAccessible%1").arg(i);
        return list;
    }();
    return ids;
}

/// Tells the developer when the back end's definition of the domain differs from what is read here.
void checkDefinition(const QHash<QString, QString> &values, std::size_t coreCount)
{
    const QStringList &expected = expectedParameterIds();
    // Only keys missing from the values trigger the message; extra keys in the values do not.
    const bool missing = std::any_of(expected.cbegin(), expected.cend(),
                                     [&values](const QString &id) { return !values.contains(id); });
    if (missing) {
        qCDebug(lcDevelopment) << "The tool has a different definition of Behavior type=\"protection_domain_v1\" "
                                  "than what has been provided. See ZelProtectionDomainParameterData.";
        qCDebug(lcDevelopment) << "Expected: " << expected.join(QLatin1Char(','));
        qCDebug(lcDevelopment) << "Provided: " << values.keys().join(QLatin1Char(','));
    }
    // Core names beyond kMaxCores are never read by the constructor, so a longer list is only
    // reported.
    if (coreCount > std::size_t(ZelProtectionDomainParameterData::kMaxCores))
        qCDebug(lcDevelopment) << "Invalid MAX_CORES defined in ZelProtectionDomainParameterData.";
}

} // namespace

ZelProtectionDomainParameterData::ZelProtectionDomainParameterData(const QHash<QString, QString> &parameterValues,
                                                                   const std::vector<QString> &coreNames,
                                                                   const QString &locationName,
                                                                   const QStringList &aliases)
{
    // The check builds joined key lists, so it runs only when the development category would print
    // them.
    if (lcDevelopment().isDebugEnabled())
        checkDefinition(parameterValues, coreNames.size());

    // A missing key gives an empty text to parseBool, which reads as false per the struct's rule.
    auto flag = [&parameterValues](const QString &id) { return parseBool(parameterValues.value(id)); };

    domainId = parameterValues.value(QStringLiteral("domainId"));
    displayName = parameterValues.value(QStringLiteral("displayName"));
    const QString cmse = parameterValues.value(QStringLiteral("cmseAttribute"));
    // The comparison ignores case, so "non_secure" also gives 1. Any other text, including an
    // empty one, leaves 0.
    if (cmse.compare(QLatin1String("NON_SECURE"), Qt::CaseInsensitive) == 0)
        cmseAttribute = 1;
    else if (cmse.compare(QLatin1String("NON_SECURE_CALLABLE"), Qt::CaseInsensitive) == 0)
        cmseAttribute = 2;

    for (int i = 0; i < kProtectionContexts; ++i) {
        pcRead[i] = flag(QStringLiteral("pc%1read").arg(i));
        pcWrite[i] = flag(QStringLiteral("pc%1write").arg(i));
        pcNonSecure[i] = flag(QStringLiteral("pc%1ns").arg(i));
        pcEnabled[i] = flag(QStringLiteral("pc%1").arg(i));
    }
    secureUnprivileged = flag(QStringLiteral("secureUnprivileged"));
    nonSecureUnprivileged = flag(QStringLiteral("nonSecureUnprivileged"));

    // For example, 6 core names read only coreIsAccessible0 to coreIsAccessible3. With 2 names,
    // entries 2 and 3 stay false.
    const int readCores = int(std::min<std::size_t>(kMaxCores, coreNames.size()));
    for (int j = 0; j < readCores; ++j) {
        coreIsAccessible[j] = flag(QStringLiteral("coreIsAccessible%1").arg(j));
        if (coreIsAccessible[j])
            accessibleCores.insert(coreNames[std::size_t(j)]);
    }

    label = locationLabel(displayName, locationName, aliases);
}

KvDcCoreSet ZelProtectionDomainParameterData::coresOfDevice(const devicedb::KvDcDevice &device) const
{
    KvDcCoreSet result;
    const KvResultOrError<std::vector<KvDcCore>> &cores = device.getCores();
    // A device whose core list is an error or absent yields an empty set rather than a failure.
    if (cores.isError() || !cores.hasValue())
        return result;
    for (const QString &name : accessibleCores) {
        // Names must match exactly. A name with no device core is skipped, and when names repeat,
        // the first core found is used.
        const auto found = std::find_if(cores.value().cbegin(), cores.value().cend(),
                                        [&name](const KvDcCore &core) { return core.name == name; });
        if (found != cores.value().cend())
            result.insert(*found);
    }
    return result;
}

ZelProtectionDomainParameterData makeProtectionDomainParameterData(const KvPersonality &personality,
                                                                   const std::vector<QString> &coreNames,
                                                                   const QString &locationName,
                                                                   const QStringList &aliases)
{
    return ZelProtectionDomainParameterData(personality.parameterValues(), coreNames, locationName, aliases);
}

} // namespace velden::config_toolkit::memory
