// The window's navigation, parameter edits, external tools and personality update. Until
// their code joins, each does nothing and answers empty.

#include "app/kvconfiguratormainwindow.h"

namespace velden::base_configurator {

void KvConfiguratorMainWindow::gotoSignal(QString, QString) {}

bool KvConfiguratorMainWindow::gotoLocation(const config_toolkit::KvLocation *, bool)
{
    return false;
}

void KvConfiguratorMainWindow::launchCustomTool(config_toolkit::ZelCustomToolView) {}

void KvConfiguratorMainWindow::updateAllPersonalities() {}

void KvConfiguratorMainWindow::onParameterEdited(const config_toolkit::ZelParamView &, const QString &) {}

void KvConfiguratorMainWindow::onResetParametersRequested(const QString &, const QString &, const QString &) {}

void KvConfiguratorMainWindow::onGotoResourceRequested(const QString &) {}

void KvConfiguratorMainWindow::onGotoLocationRequested(const QString &, const QString &, const QString &) {}

QString KvConfiguratorMainWindow::locationLabel(const QString &, const QString &, const QString &)
{
    return QString();
}

QString KvConfiguratorMainWindow::gotoTargetLabel(const QString &, const QString &, const QString &)
{
    return QString();
}

} // namespace velden::base_configurator
