/*
 * Gives the interface's three non-pure virtuals default bodies: locationsChanged and
 * showVisualizations do nothing, and asObject cross-casts this to QObject, which yields null when
 * the implementing class is not a QObject.
 */
#include "panels/ikvlocationinfowidget.h"

#include <QObject>

namespace velden::base_configurator {

void IKvLocationInfoWidget::locationsChanged(const std::set<QString> &)
{
}

QObject *IKvLocationInfoWidget::asObject()
{
    return dynamic_cast<QObject *>(this);
}

void IKvLocationInfoWidget::showVisualizations(const std::vector<config_toolkit::ZelParamView> &)
{
}

} // namespace velden::base_configurator
