#pragma once

#include "panels/zeladdresssummarywidget.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QColor>
#include <QList>

#include <cstdint>
#include <map>

namespace velden::base_configurator {

/// The colours the address views share.
namespace addressmappalette {
inline const QColor lightGrey(217, 217, 217);
inline const QColor grey(127, 127, 127);
inline const QColor green(84, 130, 53);
inline const QColor orange(197, 90, 17);
inline const QColor gold(191, 144, 0);
} // namespace addressmappalette

/// The view regions each core sees, cores in natural order of their names.
using ZelViewRegionsByCore =
    std::map<config_toolkit::KvDcCore, QList<ZelMemoryViewRegion>, config_toolkit::KvDcCoreNaturalLess>;

/// The "Memory Address View": the current core's memory views, the security attribution and
/// protection controllers, the design's regions and the memory ranges, lined up by address.
class ZelMemoryAddressSummaryWidget : public ZelAddressSummaryWidget
{
public:
    explicit ZelMemoryAddressSummaryWidget(QWidget *parent = nullptr);
    ~ZelMemoryAddressSummaryWidget() override;

    /// Every core's view regions over all memories, each view entry once per core.
    static ZelViewRegionsByCore viewRegionsByCore(ZelMemoryEditorModel &model);

    // The column builders; the view regions are the current core's, ascending by address.
    static ZelTextBoxColumn buildMemoryViewsColumn(const QList<ZelMemoryViewRegion> &viewRegions);
    static ZelTextBoxColumn buildRegionsColumn(ZelMemoryEditorModel &model,
                                               const QList<ZelMemoryViewRegion> &viewRegions,
                                               const ZelColorAssignments &colorAssignments);
    static ZelTextBoxColumns buildMemoryRangeColumns(ZelMemoryEditorModel &model,
                                                     const QList<ZelMemoryViewRegion> &viewRegions);
    static ZelTextBoxColumn buildIdauColumn(ZelMemoryEditorModel &model, const KvDcCore &core);
    static ZelTextBoxColumn buildSauColumn(ZelMemoryEditorModel &model, const KvDcCore &core);
    static ZelTextBoxColumn buildIdauSauColumn(ZelMemoryEditorModel &model, const KvDcCore &core, std::uint64_t low,
                                               std::uint64_t high);
    static ZelTextBoxColumn buildMpcColumn(ZelMemoryEditorModel &model, const KvDcCore &core,
                                           const QList<ZelMemoryViewRegion> &viewRegions);

    // The same columns from the model's answers.
    static ZelTextBoxColumn regionsColumnOf(QList<ZelRegionItem> placements,
                                            const ZelColorAssignments &colorAssignments);
    /// First fit: a range joins the first column whose last range ends below its start.
    static ZelTextBoxColumns memoryRangeColumnsOf(QList<ZelMemoryRangeItem> placements);
    /// One box per range with the attribute's label and the size; codes above maxCode get
    /// no fill and no label; with addresses, the start on top and the end at the bottom.
    static ZelTextBoxColumn securityColumnOf(const QList<ZelSecurityRange> &ranges, ZelSecurityAttribute maxCode,
                                             bool withAddresses);
    static ZelTextBoxColumn mpcColumnOf(QList<ZelBusMasterAccessItem> items, const KvDcCore &core);

protected:
    void buildColumns(ZelMemoryEditorModel &model, const ZelColorAssignments &colorAssignments,
                      ZelTextBoxColumns &columns, QStringList &titles) override;
};

/// The fill of a security attribute code; invalid for a code that has none.
QColor securityAttributeColor(int code);
/// The fill of a protection domain's security for the core: a secure domain is green for a
/// secure core and grey for the others; invalid for an unknown attribute.
QColor domainSecurityColor(int cmseAttribute, const config_toolkit::KvDcCore &core);
/// "S", "NS", "NSC" or "X"; empty for any other code.
QString securityAttributeLabel(int code);

} // namespace velden::base_configurator
