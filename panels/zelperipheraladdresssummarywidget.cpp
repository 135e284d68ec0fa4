/*
 * Builds the Regions, PPC and Locations columns of the address summary for the current core. The
 * Regions column holds the core's PPC registers in key order. The PPC column holds the access
 * items sorted by address and fills regionContexts with each register's context keys. The
 * Locations column reads that map to grey out inaccessible registers, so the PPC column must be
 * built before it. With no current core, or a core absent from the model's view, all three columns
 * stay empty but are still assembled with their titles.
 */
#include "panels/zelperipheraladdresssummarywidget.h"

#include "panels/zelmemoryaddresssummarywidget.h"
#include "panels/zelmemorytextbox.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <algorithm>

namespace velden::base_configurator {

using config_toolkit::formatByteSize;

namespace {

const QColor kLightBlue(173, 216, 230);
const QColor kDarkBlue(0, 0, 139);
const QColor &kLightGrey = addressmappalette::lightGrey;
const QColor &kGrey = addressmappalette::grey;
// The width handed to addDetailLine for the detail lines.
constexpr double kWrapWidth = 300.0;

ZelMemoryTextBox *newRegionBox(const QColor &fill, const ZelPpcRegister &region)
{
    // The end address comes from boxEndAddress, since a box's end address is inclusive.
    return new ZelMemoryTextBox(fill, textColorForBackground(fill), region.address,
                                ZelAddressSummaryWidget::boxEndAddress(region.address, region.size));
}

} // namespace

ZelPeripheralAddressSummaryWidget::ZelPeripheralAddressSummaryWidget(QWidget *parent)
    : ZelAddressSummaryWidget(parent)
{
}

ZelPeripheralAddressSummaryWidget::~ZelPeripheralAddressSummaryWidget() = default;

void ZelPeripheralAddressSummaryWidget::buildColumns(ZelMemoryEditorModel &model, const ZelColorAssignments &,
                                                     ZelTextBoxColumns &columns, QStringList &titles)
{
    ZelTextBoxColumn regions, ppc, locations;
    const ZelViewRegionsByCore byCore = ZelMemoryAddressSummaryWidget::viewRegionsByCore(model);
    const std::optional<KvDcCore> current = currentCore();
    // With no current core there is nothing to find, and the columns stay empty.
    const auto entry = current ? byCore.find(*current) : byCore.end();
    if (entry != byCore.end()) {
        const KvDcCore &core = entry->first;
        ZelRegionContexts regionContexts;
        regions = buildRegionsColumn(model, core);
        ppc = buildPpcColumn(model, core, regionContexts);
        locations = buildLocationsColumn(model, regionContexts, core);
    }

    assembleColumns({{regions, tr("Regions")}, {ppc, QStringLiteral("PPC")}, {locations, tr("Locations")}}, columns,
                    titles);
}

ZelTextBoxColumn ZelPeripheralAddressSummaryWidget::buildRegionsColumn(ZelMemoryEditorModel &model,
                                                                       const KvDcCore &core)
{
    const std::optional<ZelPpcData> data = model.ppcRegions(core);
    return data ? regionsColumnOf(*data) : ZelTextBoxColumn();
}

ZelTextBoxColumn ZelPeripheralAddressSummaryWidget::regionsColumnOf(const ZelPpcData &data)
{
    ZelTextBoxColumn column;
    column.reserve(data.registerKeys.size());
    for (qsizetype i = 0; i < data.registerKeys.size(); ++i) {
        const ZelPpcRegister region = data.registers.value(data.registerKeys.at(i));
        // The colours alternate by register position: even positions light blue, odd ones dark
        // blue.
        ZelMemoryTextBox *box = newRegionBox(i % 2 == 0 ? kLightBlue : kDarkBlue, region);
        box->addDetailLine(QStringLiteral("%1 (%2)").arg(region.key, formatByteSize(region.size)), kWrapWidth);
        column.append(box);
    }
    return column;
}

ZelTextBoxColumn ZelPeripheralAddressSummaryWidget::buildPpcColumn(ZelMemoryEditorModel &model, const KvDcCore &core,
                                                                   ZelRegionContexts &regionContexts)
{
    regionContexts.clear();
    std::optional<QList<ZelPeripheralAccessItem>> items = model.peripheralAccessItems(core);
    return items ? ppcColumnOf(std::move(*items), core, regionContexts) : ZelTextBoxColumn();
}

ZelTextBoxColumn ZelPeripheralAddressSummaryWidget::ppcColumnOf(QList<ZelPeripheralAccessItem> items,
                                                                const KvDcCore &core,
                                                                ZelRegionContexts &regionContexts)
{
    // The map is cleared here as well, so ppcColumnOf can be called on its own.
    regionContexts.clear();
    // std::sort is not stable, so items at the same address may appear in either order.
    std::sort(items.begin(), items.end(), [](const ZelPeripheralAccessItem &a, const ZelPeripheralAccessItem &b) {
        return a.address < b.address;
    });
    ZelTextBoxColumn column;
    column.reserve(items.size());
    for (const ZelPeripheralAccessItem &item : std::as_const(items)) {
        // The entry is created even when the item has no contexts. Its empty set then marks the
        // register inaccessible in the Locations column.
        QSet<QString> &contexts = regionContexts[item.registerKey];
        for (const QString &context : item.contextKeys)
            contexts.insert(context);
        const QColor fill = domainSecurityColor(item.domain.cmseAttribute, core);
        auto *box = new ZelMemoryTextBox(fill, textColorForBackground(fill), item.address,
                                         boxEndAddress(item.address, item.size));
        // An empty domain label falls back to the domain id.
        box->addTitleLine(item.domain.label.isEmpty() ? item.domain.domainId : item.domain.label);
        QStringList names;
        for (const QString &context : item.contextKeys)
            names.append(QStringLiteral("%1%2").arg(QStringLiteral("PC"), context));
        box->addNoteLine(names.join(QStringLiteral(", ")));
        column.append(box);
    }
    return column;
}

ZelTextBoxColumn ZelPeripheralAddressSummaryWidget::buildLocationsColumn(ZelMemoryEditorModel &model,
                                                                         const ZelRegionContexts &regionContexts,
                                                                         const KvDcCore &core)
{
    const std::optional<ZelPpcData> data = model.ppcRegions(core);
    if (!data)
        return {};
    ZelTextBoxColumn column;
    column.reserve(data->registerKeys.size());
    for (qsizetype i = 0; i < data->registerKeys.size(); ++i) {
        const QString &name = data->registerKeys.at(i);
        const ZelPpcRegister region = data->registers.value(name);
        const auto contexts = regionContexts.constFind(name);
        // A register with PPC items is accessible if any context reaches it. One without items
        // falls back to bit 0 of core.secure: 3 gives accessible, 2 does not.
        const bool accessible = contexts != regionContexts.cend() ? !contexts->isEmpty() : (core.secure & 1) != 0;
        const bool even = i % 2 == 0;
        // The alternation follows the register index, so two grey registers can sit next to each
        // other.
        const QColor fill = accessible ? (even ? kLightBlue : kDarkBlue) : (even ? kLightGrey : kGrey);
        ZelMemoryTextBox *box = newRegionBox(fill, region);
        QStringList texts;
        for (const QString &key : ppcLocationKeys(*data, region)) {
            // The location names are fetched from the model only on the first key while the cache
            // is empty. Later builds reuse them.
            if (m_locationNameCache.isEmpty())
                m_locationNameCache = model.locationDisplayNames();
            const QString text = m_locationNameCache[key];
            // Empty names are skipped, and duplicates are kept out before sorting.
            if (!text.isEmpty() && !texts.contains(text))
                texts.append(text);
        }
        texts.sort();
        for (const QString &text : std::as_const(texts))
            box->addDetailLine(text, kWrapWidth);
        column.append(box);
    }
    return column;
}

QStringList ZelPeripheralAddressSummaryWidget::ppcLocationKeys(const ZelPpcData &data, const ZelPpcRegister &region)
{
    const auto location = data.locations.constFind(region.locationKey);
    if (location == data.locations.cend())
        return {};
    // The location's associated keys are ';'-separated, and duplicates are removed.
    QStringList keys = location->associated.split(QLatin1Char(';'));
    keys.removeDuplicates();
    return keys;
}

} // namespace velden::base_configurator
