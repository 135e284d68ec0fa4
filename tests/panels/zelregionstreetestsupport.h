#pragma once

#include "panels/zelregionstree.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "toolkit/core/kvfitchiplocation.h"
#include "toolkit/design/zelmemoryregion.h"

#include <QSignalSpy>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace regiontest {

using velden::config_toolkit::ZelMemoryRegion;

/// The editor's memories with an SRAM of 0x4000 bytes.
inline QByteArray largerSramMemories()
{
    QByteArray memories = memtest::kEditorMemories;
    memories.replace(R"(memoryId="sram" displayName="SRAM" description="data" size="0x1800")",
                     R"(memoryId="sram" displayName="SRAM" description="data" size="0x4000")");
    return memories;
}

/// A user region; with a location text it is a stored one.
inline ZelMemoryRegion storedRegion(const QString &memoryId, const QString &name, std::uint64_t address,
                                    std::uint64_t size, const QString &location = QString(),
                                    int editable = ZelMemoryRegion::kDefinedFlagBits)
{
    ZelMemoryRegion r;
    r.memoryId = memoryId;
    r.name = name;
    r.address = address;
    r.size = size;
    r.editableFields = editable;
    if (!location.isEmpty())
        r.location = velden::config_toolkit::fitter::fitlib::KvFitChipLocation::parseCached(location);
    return r;
}

/// "name@offset" of each region, offsets in hexadecimal; "memory:" in front for another memory.
inline QString regionsText(const QList<ZelMemoryRegion> &regions, const QString &memoryId = QStringLiteral("sram"))
{
    QStringList parts;
    for (const ZelMemoryRegion &r : regions) {
        const QString memory = r.memoryId == memoryId ? QString() : r.memoryId + QLatin1Char(':');
        parts << QStringLiteral("%1%2@%3").arg(memory, r.name).arg(r.address, 0, 16);
    }
    return parts.join(QLatin1Char(' '));
}

/// The region lists of every updateMemoryRegions a spy saw, one text each.
inline QStringList updatesOf(const QSignalSpy &spy)
{
    QStringList lists;
    for (const QList<QVariant> &arguments : spy)
        lists << regionsText(arguments.at(0).value<QList<ZelMemoryRegion>>());
    return lists;
}

/// "name@offset" of each region row, "U@offset" of a gap, "END" last.
inline QString rowsText(const velden::base_configurator::ZelRegionsTree &tree)
{
    QStringList rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree.topLevelItem(i);
        if (i == tree.topLevelItemCount() - 1)
            rows << QStringLiteral("END");
        else
            rows << QStringLiteral("%1@%2")
                        .arg(tree.isRegionRow(item) ? tree.regionName(item) : QStringLiteral("U"))
                        .arg(tree.regionOffset(item), 0, 16);
    }
    return rows.join(QLatin1Char(' '));
}

} // namespace regiontest
