#pragma once

#include "toolkit/design/zelmemoryregion.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace velden::config_toolkit {
class KvPersonality;
namespace devicedb {
class KvDcDevice;
} // namespace devicedb
} // namespace velden::config_toolkit

namespace velden::config_toolkit::memory {

/// The settings of one protection domain of the design (a personality of the behaviour type
/// "protection_domain_v1"), read from its parameter values. Absent values read as empty
/// texts or false flags; nothing fails.
struct ZelProtectionDomainParameterData
{
    static constexpr int kProtectionContexts = 8;
    static constexpr int kMaxCores = 4;

    ZelProtectionDomainParameterData() = default;
    /// Reads the values; only the first kMaxCores core names can become accessible. The
    /// location name and its aliases make the label.
    ZelProtectionDomainParameterData(const QHash<QString, QString> &parameterValues,
                                     const std::vector<QString> &coreNames, const QString &locationName,
                                     const QStringList &aliases);

    /// The device's cores named in accessibleCores, in natural order of their names.
    KvDcCoreSet coresOfDevice(const devicedb::KvDcDevice &device) const;

    QString domainId;
    QString displayName;
    /// 0 none, 1 "NON_SECURE", 2 "NON_SECURE_CALLABLE".
    int cmseAttribute = 0;
    std::array<bool, kProtectionContexts> pcRead{};
    std::array<bool, kProtectionContexts> pcWrite{};
    std::array<bool, kProtectionContexts> pcNonSecure{};
    std::array<bool, kProtectionContexts> pcEnabled{};
    bool secureUnprivileged = false;
    bool nonSecureUnprivileged = false;
    std::array<bool, kMaxCores> coreIsAccessible{};
    QString label;
    QSet<QString> accessibleCores;
};

/// The record of the personality's parameter values for the location.
ZelProtectionDomainParameterData makeProtectionDomainParameterData(const KvPersonality &personality,
                                                                   const std::vector<QString> &coreNames,
                                                                   const QString &locationName,
                                                                   const QStringList &aliases);

} // namespace velden::config_toolkit::memory
