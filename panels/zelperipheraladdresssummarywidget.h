#pragma once

#include "panels/zeladdresssummarywidget.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QHash>
#include <QSet>

namespace velden::base_configurator {

/// The protection contexts that reach each PPC region, by region name.
using ZelRegionContexts = QHash<QString, QSet<QString>>;

/// The "Peripheral Address View": the current core's PPC regions, the protection domains and
/// contexts that reach them, and the locations in them, lined up by address.
class ZelPeripheralAddressSummaryWidget : public ZelAddressSummaryWidget
{
public:
    explicit ZelPeripheralAddressSummaryWidget(QWidget *parent = nullptr);
    ~ZelPeripheralAddressSummaryWidget() override;

    static ZelTextBoxColumn buildRegionsColumn(ZelMemoryEditorModel &model, const KvDcCore &core);
    /// Also fills regionContexts (emptied first) with the contexts of each region's items.
    static ZelTextBoxColumn buildPpcColumn(ZelMemoryEditorModel &model, const KvDcCore &core,
                                           ZelRegionContexts &regionContexts);
    ZelTextBoxColumn buildLocationsColumn(ZelMemoryEditorModel &model, const ZelRegionContexts &regionContexts,
                                          const KvDcCore &core);
    /// The keys of the locations associated with the region's PPC location, each once.
    static QStringList ppcLocationKeys(const ZelPpcData &data, const ZelPpcRegister &region);

    // The same columns from the model's answers.
    static ZelTextBoxColumn regionsColumnOf(const ZelPpcData &data);
    static ZelTextBoxColumn ppcColumnOf(QList<ZelPeripheralAccessItem> items, const KvDcCore &core,
                                        ZelRegionContexts &regionContexts);

protected:
    void buildColumns(ZelMemoryEditorModel &model, const ZelColorAssignments &colorAssignments,
                      ZelTextBoxColumns &columns, QStringList &titles) override;
};

} // namespace velden::base_configurator
