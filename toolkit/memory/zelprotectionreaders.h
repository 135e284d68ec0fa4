#pragma once

#include "toolkit/devicedb/kvcustomdatastore.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace velden::base_configurator {

/// The enabled regions of one "protection_sau" personality's values ("enable%1" true, then
/// "base_addr%1", "size%1" as C numbers and "attribute%1" NON_SECURE or NON_SECURE_CALLABLE),
/// unsorted; none when an enabled region does not read.
std::optional<QList<ZelSauRegion>> readSauRegions(const QHash<QString, QString> &values);

/// The valid registers of one "protection_ppc" personality's values whose domain is one of
/// the domains, in register order ("reg%1_valid" true, then "reg%1", "regKey%1",
/// "reg%1_locationKey" with the index digits as written).
QList<ZelProtectionRegister> readProtectionRegisters(const QHash<QString, QString> &values,
                                                     const ZelProtectionDomains &domains);

/// The address ranges of the core of the display text in the custom data; none when one
/// lacks an attribute, has a start or size that is no C number, or an attribute other than
/// S, NS, NSC and X.
std::optional<QList<ZelCoreAddressRange>> readCoreAddressRanges(const config_toolkit::devicedb::KvCustomDataIndex &index,
                                                               const config_toolkit::devicedb::KvCustomDataEntries &entries,
                                                               const QString &coreDisplayText);

/// The PPC locations and registers of the custom data; none when one lacks an attribute or
/// a register's address or size is no C number.
std::optional<ZelPpcData> readPpcData(const config_toolkit::devicedb::KvCustomDataIndex &index,
                                      const config_toolkit::devicedb::KvCustomDataEntries &entries);

} // namespace velden::base_configurator
