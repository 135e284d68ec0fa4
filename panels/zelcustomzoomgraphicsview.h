#pragma once

#include "panels/kvgraphicsview.h"

#include <QPointer>

namespace velden::base_configurator {

class ZelAddressSummaryWidget;

/// A view of an address map: Ctrl and the wheel zoom both views of its owner together,
/// within the owner's limits; any other wheel scrolls.
class ZelCustomZoomGraphicsView : public KvGraphicsView
{
    Q_OBJECT
public:
    explicit ZelCustomZoomGraphicsView(QWidget *parent = nullptr);
    ~ZelCustomZoomGraphicsView() override;

    void setOwner(ZelAddressSummaryWidget *owner);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<ZelAddressSummaryWidget> m_owner;
};

} // namespace velden::base_configurator
