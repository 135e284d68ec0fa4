/*
 * Supplies the abstract diagram view's constructor and destructor, and a base refresh that does
 * nothing and subclasses may override.
 */
#include "panels/kvdiagramwidget.h"

namespace velden::base_configurator {

KvDiagramWidget::KvDiagramWidget(QWidget *parent)
    : KvGraphicsView(parent)
{
}

KvDiagramWidget::~KvDiagramWidget() = default;

void KvDiagramWidget::updateHiddenShapes(KvLocationInfoModel *, const QString &) {}

} // namespace velden::base_configurator
