/*
 * Builds the columns of coloured text boxes that line up the current core's memory views, security
 * attribution, protection controller, regions and memory ranges by address. buildColumns groups
 * every memory's view regions by core and picks the list of currentCore(). It sorts that list by
 * address and hands it to the column builders. Each builder asks the model for its items, sorts
 * them by start and turns each into a box. The two security columns and the combined one share
 * securityColumnOf, and the titled columns go to assembleColumns.
 */
#include "panels/zelmemoryaddresssummarywidget.h"

#include "panels/zelmemorytextbox.h"
#include "toolkit/core/kvhwmemorycapability.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelsecurityattribution.h"

#include <QCoreApplication>

#include <algorithm>

namespace velden::base_configurator {

using config_toolkit::formatByteSize;
using config_toolkit::formatNumberWithRadix;
using config_toolkit::KvDcCore;
using config_toolkit::KvHwMemoryCapability;

namespace {

// References into the shared palette, so these boxes use the same colours as the other views that
// read addressmappalette.
const QColor &kLightGrey = addressmappalette::lightGrey;
const QColor &kGrey = addressmappalette::grey;
const QColor &kGreen = addressmappalette::green;
const QColor &kOrange = addressmappalette::orange;
const QColor &kGold = addressmappalette::gold;

// All top and bottom address texts of this view go through here, so they are formatted alike in
// base 16 with 8 as the width argument.
QString addressText(std::uint64_t address)
{
    return formatNumberWithRadix(address, 16, 8);
}

// A capability flag paired with its untranslated note text.
struct CapabilityNote
{
    KvHwMemoryCapability bit;
    const char *text;
};

// The order of this table is the order of the note lines in each memory view box.
// QT_TRANSLATE_NOOP only marks the strings for extraction; translated() does the lookup.
const CapabilityNote kCapabilityNotes[] = {
    {KvHwMemoryCapability::Executable, QT_TRANSLATE_NOOP("ZelMemoryAddressSummaryWidget", "Executable")},
    {KvHwMemoryCapability::Writable, QT_TRANSLATE_NOOP("ZelMemoryAddressSummaryWidget", "Writable")},
    {KvHwMemoryCapability::Readable, QT_TRANSLATE_NOOP("ZelMemoryAddressSummaryWidget", "Readable")},
    {KvHwMemoryCapability::Programmable, QT_TRANSLATE_NOOP("ZelMemoryAddressSummaryWidget", "Programmable")},
    {KvHwMemoryCapability::Nonvolatile, QT_TRANSLATE_NOOP("ZelMemoryAddressSummaryWidget", "Nonvolatile")},
    {KvHwMemoryCapability::Secure, QT_TRANSLATE_NOOP("ZelMemoryAddressSummaryWidget", "Secure")},
    {KvHwMemoryCapability::ICache, QT_TRANSLATE_NOOP("ZelMemoryAddressSummaryWidget", "Instruction Cache")},
};

// The context must match the one in kCapabilityNotes, or the lookup misses and the source text is
// shown.
QString translated(const char *text)
{
    return QCoreApplication::translate("ZelMemoryAddressSummaryWidget", text);
}

// std::sort is not stable, so items with equal starts may end in any order.
template<typename T, typename Start>
void sortByStart(QList<T> &items, Start start)
{
    std::sort(items.begin(), items.end(), [&](const T &a, const T &b) { return start(a) < start(b); });
}

} // namespace

// Any code outside the four attributes gives an invalid QColor, which callers pass on as the box
// fill.
QColor securityAttributeColor(int code)
{
    switch (code) {
    case int(ZelSecurityAttribute::S):
        return kGreen;
    case int(ZelSecurityAttribute::NS):
        return kOrange;
    case int(ZelSecurityAttribute::NSC):
        return kGold;
    case int(ZelSecurityAttribute::X):
        return kGrey;
    default:
        return QColor();
    }
}

// For a secure domain, only bit 0 of core.secure decides the colour: secure = 3 gives green, and
// secure = 2 gives grey.
QColor domainSecurityColor(int cmseAttribute, const KvDcCore &core)
{
    if (cmseAttribute == int(ZelSecurityAttribute::S))
        return (core.secure & 1) ? kGreen : kGrey;
    // Non-secure and non-secure callable domains keep their attribute colour whatever the core.
    if (cmseAttribute == int(ZelSecurityAttribute::NS) || cmseAttribute == int(ZelSecurityAttribute::NSC))
        return securityAttributeColor(cmseAttribute);
    return QColor();
}

QString securityAttributeLabel(int code)
{
    // The table is indexed directly by the code, so code 2 gives "NSC". Codes outside 0..3,
    // negatives included, give an empty string.
    static const char *const labels[] = {"S", "NS", "NSC", "X"};
    return code >= 0 && code <= 3 ? QString::fromLatin1(labels[code]) : QString();
}

ZelMemoryAddressSummaryWidget::ZelMemoryAddressSummaryWidget(QWidget *parent) : ZelAddressSummaryWidget(parent) {}

ZelMemoryAddressSummaryWidget::~ZelMemoryAddressSummaryWidget() = default;

// For each physical memory, each of its view regions is added to the list of every core named in
// region.cores. A region whose mapId is already on that core's list is skipped, so a view reached
// through several memories appears once per core.
ZelViewRegionsByCore ZelMemoryAddressSummaryWidget::viewRegionsByCore(ZelMemoryEditorModel &model)
{
    ZelViewRegionsByCore byCore;
    for (const ZelMemoryEditorModel::KvHwMemoryBase *memory : model.physicalMemories()) {
        for (const ZelMemoryViewRegion &region : model.memoryViewRegions(memory->memoryId)) {
            for (const KvDcCore &core : region.cores) {
                // operator[] creates the core's list on first use.
                QList<ZelMemoryViewRegion> &list = byCore[core];
                const bool known = std::any_of(list.cbegin(), list.cend(), [&](const ZelMemoryViewRegion &other) {
                    return other.mapId == region.mapId;
                });
                if (!known)
                    list.append(region);
            }
        }
    }
    return byCore;
}

void ZelMemoryAddressSummaryWidget::buildColumns(ZelMemoryEditorModel &model,
                                                 const ZelColorAssignments &colorAssignments,
                                                 ZelTextBoxColumns &columns, QStringList &titles)
{
    ZelTextBoxColumn memoryViews, idau, sau, idauSau, mpc, regions;
    ZelTextBoxColumns ranges;
    ZelViewRegionsByCore byCore = viewRegionsByCore(model);
    // currentCore() is consulted only when some core sees regions. When the current core has no
    // entry, every column stays empty, but the titled list is still built.
    const std::optional<KvDcCore> current = byCore.empty() ? std::nullopt : currentCore();
    const auto entry = current ? byCore.find(*current) : byCore.end();
    if (entry != byCore.end()) {
        const KvDcCore &core = entry->first;
        QList<ZelMemoryViewRegion> &list = entry->second;
        // Sorts the local map's list in place, so every builder below gets ascending addresses.
        sortByStart(list, [](const ZelMemoryViewRegion &r) { return r.address; });
        memoryViews = buildMemoryViewsColumn(list);
        idau = buildIdauColumn(model, core);
        sau = buildSauColumn(model, core);
        // The combined span runs from the first view's start to the last view's end. With
        // overlapping views, the last view need not have the highest end.
        if (!memoryViews.isEmpty())
            idauSau = buildIdauSauColumn(model, core, memoryViews.first()->startAddress(),
                                         memoryViews.last()->endAddress());
        mpc = buildMpcColumn(model, core, list);
        regions = buildRegionsColumn(model, list, colorAssignments);
        ranges = buildMemoryRangeColumns(model, list);
    }

    // Titles pair with columns in a fixed order, and empty columns are passed along too.
    QList<std::pair<ZelTextBoxColumn, QString>> titled{
        {memoryViews, tr("Memory Views")}, {idau, QStringLiteral("IDAU")}, {sau, QStringLiteral("SAU")},
        {idauSau, QStringLiteral("IDAU / SAU")}, {mpc, QStringLiteral("MPC")}, {regions, tr("Regions")}};
    // Each memory range column gets an empty title.
    for (const ZelTextBoxColumn &column : std::as_const(ranges))
        titled.append({column, tr("")});
    assembleColumns(titled, columns, titles);
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::buildMemoryViewsColumn(const QList<ZelMemoryViewRegion> &viewRegions)
{
    ZelTextBoxColumn column;
    column.reserve(viewRegions.size());
    // Alternating fills keep neighbours apart: index 0 is light grey with grey text, index 1 grey
    // with light grey text, and so on.
    for (qsizetype i = 0; i < viewRegions.size(); ++i) {
        const ZelMemoryViewRegion &region = viewRegions.at(i);
        const bool even = i % 2 == 0;
        // The same end is used for the box extent and its bottom text, so the label matches the
        // box.
        const std::uint64_t end = boxEndAddress(region.address, region.size);
        auto *box = new ZelMemoryTextBox(even ? kLightGrey : kGrey, even ? kGrey : kLightGrey, region.address, end);
        box->setTopText(addressText(region.address));
        box->setBottomText(addressText(end));
        box->addTitleLine(region.name);
        box->addSubtitleLine(formatByteSize(region.size));
        // One note line is added for each set bit, in table order. A region with Readable and
        // Writable gets "Writable" and then "Readable".
        for (const CapabilityNote &note : kCapabilityNotes) {
            if (region.capabilities & int(note.bit))
                box->addNoteLine(translated(note.text));
        }
        column.append(box);
    }
    return column;
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::buildRegionsColumn(ZelMemoryEditorModel &model,
                                                                   const QList<ZelMemoryViewRegion> &viewRegions,
                                                                   const ZelColorAssignments &colorAssignments)
{
    // A thin wrapper that lets tests feed regionsColumnOf directly.
    return regionsColumnOf(model.regionItems(viewRegions), colorAssignments);
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::regionsColumnOf(QList<ZelRegionItem> placements,
                                                                const ZelColorAssignments &colorAssignments)
{
    // The placements are taken by value, so sorting never touches the model's list.
    sortByStart(placements, [](const ZelRegionItem &item) { return item.start; });
    ZelTextBoxColumn column;
    column.reserve(placements.size());
    for (const ZelRegionItem &item : std::as_const(placements)) {
        // The fill comes from the colour assigned to the item's protection, or white when none is
        // assigned. The text colour is chosen against that fill.
        const QColor fill = colorAssignments.value(item.protection, QColor(Qt::white));
        auto *box = new ZelMemoryRegionTextBox(fill, textColorForBackground(fill), item.start,
                                               boxEndAddress(item.start, item.size));
        box->addDetailLine(QStringLiteral("%1 (%2)").arg(item.name, formatByteSize(item.size)));
        column.append(box);
    }
    return column;
}

ZelTextBoxColumns ZelMemoryAddressSummaryWidget::buildMemoryRangeColumns(ZelMemoryEditorModel &model,
                                                                         const QList<ZelMemoryViewRegion> &viewRegions)
{
    return memoryRangeColumnsOf(model.memoryRangeItems(viewRegions));
}

ZelTextBoxColumns ZelMemoryAddressSummaryWidget::memoryRangeColumnsOf(QList<ZelMemoryRangeItem> placements)
{
    // Greedy first fit in start order. With inclusive box ends A 0..0xFF, B 0x80..0x17F and C
    // 0x100..0x1FF, A opens column 0. B overlaps A, so it opens column 1. C starts above 0xFF, so
    // it joins column 0.
    sortByStart(placements, [](const ZelMemoryRangeItem &item) { return item.start; });
    ZelTextBoxColumns columns;
    for (const ZelMemoryRangeItem &item : std::as_const(placements)) {
        // A transparent fill with black text, so range boxes overlay rather than cover.
        auto *box = new ZelMemoryRangeTextBox(QColor(0, 0, 0, 0), QColor(Qt::black), item.start,
                                              boxEndAddress(item.start, item.size));
        box->setTopText(QStringLiteral("%1 (%2)").arg(item.name, formatByteSize(item.size)));
        // Ends are inclusive: a column takes the range only when its last range ends below
        // the new start, so ranges sharing a byte stand apart.
        const auto fits = std::find_if(columns.begin(), columns.end(), [&](const ZelTextBoxColumn &column) {
            // last() is never called on an empty column, since a column is only created holding
            // one box.
            return column.last()->endAddress() < item.start;
        });
        if (fits != columns.end())
            fits->append(box);
        else
            columns.append(ZelTextBoxColumn{box});
    }
    return columns;
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::securityColumnOf(const QList<ZelSecurityRange> &ranges,
                                                                 ZelSecurityAttribute maxCode, bool withAddresses)
{
    // Boxes span range.start..range.end as given, without boxEndAddress. A code above maxCode, or
    // a negative one, gets an invalid fill and no title line but still shows its size.
    ZelTextBoxColumn column;
    column.reserve(ranges.size());
    for (const ZelSecurityRange &range : ranges) {
        const int code = int(range.attribute);
        const bool known = code >= 0 && code <= int(maxCode);
        const QColor fill = known ? securityAttributeColor(code) : QColor();
        auto *box = new ZelMemoryTextBox(fill, textColorForBackground(fill), range.start, range.end);
        if (withAddresses) {
            box->setTopText(addressText(range.start));
            box->setBottomText(addressText(range.end));
        }
        if (known)
            box->addTitleLine(securityAttributeLabel(code));
        box->addSubtitleLine(formatByteSize(range.size));
        column.append(box);
    }
    return column;
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::buildIdauColumn(ZelMemoryEditorModel &model, const KvDcCore &core)
{
    // X as the limit lets every attribute code up to X be coloured and labelled. The IDAU column
    // shows no addresses.
    return securityColumnOf(model.coreAddressRanges(core), ZelSecurityAttribute::X, false);
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::buildSauColumn(ZelMemoryEditorModel &model, const KvDcCore &core)
{
    // NSC as the limit, so a code above it shows unlabelled and unfilled.
    return securityColumnOf(model.sauRegions(core), ZelSecurityAttribute::NSC, false);
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::buildIdauSauColumn(ZelMemoryEditorModel &model, const KvDcCore &core,
                                                                   std::uint64_t low, std::uint64_t high)
{
    // Returns an empty column when either list is empty. Otherwise the span is widened to cover
    // the first entry's start and the last entry's end of both lists.
    const QList<ZelCoreAddressRange> addressRanges = model.coreAddressRanges(core);
    const QList<ZelSauRegion> sauRegions = model.sauRegions(core);
    if (addressRanges.isEmpty() || sauRegions.isEmpty())
        return {};
    low = std::min({low, addressRanges.first().start, sauRegions.first().start});
    high = std::max({high, addressRanges.last().end, sauRegions.last().end});
    // The merged attribution is the only security column that prints start and end addresses.
    return securityColumnOf(combineSecurityAttribution(addressRanges, sauRegions, low, high),
                            ZelSecurityAttribute::X, true);
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::buildMpcColumn(ZelMemoryEditorModel &model, const KvDcCore &core,
                                                               const QList<ZelMemoryViewRegion> &viewRegions)
{
    // An absent answer gives an empty column, while an empty list still goes through mpcColumnOf.
    std::optional<QList<ZelBusMasterAccessItem>> items = model.busMasterAccessItems(core, viewRegions);
    if (!items)
        return {};
    return mpcColumnOf(std::move(*items), core);
}

ZelTextBoxColumn ZelMemoryAddressSummaryWidget::mpcColumnOf(QList<ZelBusMasterAccessItem> items, const KvDcCore &core)
{
    // Each box is filled by its domain's security for this core and titled with the display name,
    // or the domain id when that is empty. The note lists only contexts with some access, so read
    // on context 0 and read/write on context 1 give "PC0: R PC1: RW".
    sortByStart(items, [](const ZelBusMasterAccessItem &item) { return item.start; });
    ZelTextBoxColumn boxes;
    boxes.reserve(items.size());
    for (const ZelBusMasterAccessItem &item : std::as_const(items)) {
        const QColor fill = domainSecurityColor(item.domain.cmseAttribute, core);
        auto *box = new ZelMemoryTextBox(fill, textColorForBackground(fill), item.start,
                                         boxEndAddress(item.start, item.length));
        box->addTitleLine(item.domain.displayName.isEmpty() ? item.domain.domainId : item.domain.displayName);
        QStringList parts;
        for (const ZelContextAccess &access : item.contextAccess) {
            QString letters;
            if (access.read)
                letters += QLatin1Char('R');
            if (access.write)
                letters += QLatin1Char('W');
            if (!letters.isEmpty())
                parts.append(QStringLiteral("PC%1: %2").arg(access.contextKey, letters));
        }
        // A note line is added even when no context has access, as an empty string.
        box->addNoteLine(parts.join(QLatin1Char(' ')));
        boxes.append(box);
    }
    // The finished boxes are passed to mergeAdjacentBoxes with true before being returned.
    return mergeAdjacentBoxes(boxes, true);
}

} // namespace velden::base_configurator
