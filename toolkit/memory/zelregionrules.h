#pragma once

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kvhwmemorycapability.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"
#include "toolkit/memory/zelprotectiondomainparameterdata.h"

#include <QColor>
#include <QFlags>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <boost/icl/interval_set.hpp>

#include <cstdint>
#include <utility>

namespace velden::config_toolkit {

/// The fields of a memory region that the user may edit (the bits of its editableFields).
enum class ZelEditableFlag {
    Name = 1,
    Size = 2,
    Address = 4,
    Cores = 8,
    MemoryId = 16,
    Description = 32,
    Protection = 64,
};
Q_DECLARE_FLAGS(ZelEditableFlags, ZelEditableFlag)

} // namespace velden::config_toolkit

namespace velden::base_configurator {

using ZelProtectionDomainParameterData = config_toolkit::memory::ZelProtectionDomainParameterData;
/// A memory a region can move to: (memory id, display name).
using ZelMoveTarget = std::pair<QString, QString>;

class ZelMemoryEditorModel;

/// The label of a domain: its display text, or its id when that is empty.
QString domainLabel(const ZelProtectionDomainParameterData &domain);

/// The domains in label order (natural order; equal labels keep their order), stable.
QList<ZelProtectionDomainParameterData> sortProtectionDomains(QList<ZelProtectionDomainParameterData> domains);

/// The eight colours domains get first, in order.
const QList<QColor> &defaultDomainColors();

/// Removes the colours whose RGB value is assigned; answers how many went.
int removeAssignedColors(QList<QColor> &colors, const QSet<QRgb> &assigned);

/// Gives each domain of the list (in domain order) without a colour in the assignments the
/// first free palette colour, or when none is free the palette colour its id's hash picks;
/// domains with a colour keep it.
void assignDomainColors(const QList<ZelProtectionDomainParameterData> &sortedDomains,
                        QHash<QString, QColor> &assignments);

/// The regions of the range's memory that share a byte with the range, in list order; spans
/// compare as unsigned 64-bit numbers without a sum that could wrap, and an empty span holds no byte.
QList<config_toolkit::ZelMemoryRegion> regionsMeetingRange(const QList<config_toolkit::ZelMemoryRegion> &regions,
                                                           const ZelMemoryRange &range);

/// Whether some region carries the guid "USER_DEFINED".
bool hasUserDefinedRegion(const QList<config_toolkit::ZelMemoryRegion> &regions);

/// Whether every core of the set sees the memory with all the attributes of the mask; true
/// for an empty set.
bool allCoresSeeMemory(ZelMemoryEditorModel &model, const QString &memoryId,
                       const QSet<config_toolkit::KvDcCore> &cores, int mask);

/// The addresses that a memory's regions cover, each counted once.
class ZelAddressCoverage
{
public:
    /// Adds [address, address + size); a region passing 2^64 - 1 is cut there.
    void add(std::uint64_t address, std::uint64_t size);
    /// The number of covered addresses; 2^64 - 1 when every address is covered.
    std::uint64_t size() const;
    /// The stretches of [from, to) that no added span covers, ascending, as (start, length).
    QList<std::pair<std::uint64_t, std::uint64_t>> gapsIn(std::uint64_t from, std::uint64_t to) const;

private:
    boost::icl::interval_set<std::uint64_t> m_covered;
};

/// Registers the editor's value types under their names for item data and the clipboard.
void registerRegionValueTypes();

} // namespace velden::base_configurator

Q_DECLARE_OPERATORS_FOR_FLAGS(velden::config_toolkit::ZelEditableFlags)
