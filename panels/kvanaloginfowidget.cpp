/*
 * Shows a device's analog routing diagram as a page of the hardware-resource tabs. The constructor
 * looks up the diagram type in the resource map, fetches the diagram JSON through the design file
 * manager and gives the parsed diagram and a status to the base view; without a type it only shows
 * a warning. Route edits go through openRouteEditor, which asks first when the route data status
 * is not zero and emits analogDataChanged when the editor's callback runs. markStale and
 * refreshIfStale work as a pair: the first sets a flag, the second refetches the shape data once.
 * Most other interface methods do nothing or return fixed values.
 */
#include "panels/kvanaloginfowidget.h"

#include "panels/kveditordialog.h"
#include "panels/kvgraphicsview.h"
#include "panels/kvpanelmanagercall.h"
#include "panels/zelinitialzoomtofitfilter.h"
#include "toolkit/core/kvellipsislabel.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvplainmessagebox.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"

#include <QToolBar>

#include <optional>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;
using config_toolkit::KvErrorInfo;

KvAnalogInfoWidget::KvAnalogInfoWidget(const config_toolkit::KvDiagramResourceMap &diagrams,
                                       IZelDesignFileManager *manager, QString deviceId, QWidget *parent)
    : KvAnalogView(parent)
    , diagrams(diagrams)
    , manager(manager)
    , deviceId(std::move(deviceId))
{
    // The base view's editRoutes signal is the only way the route editor is opened.
    connect(this, &KvAnalogView::editRoutes, this, [this] { openRouteEditor(); });

    const std::optional<QString> type = this->diagrams.findDiagramForResource();
    // No diagram is set on this path, so the panel has nothing drawn.
    if (!type) {
        // Nothing to draw: the panel stays empty and its tab is dropped.
        if (auto *label = routingWarningBar()->findChild<config_toolkit::KvEllipsisLabel *>())
            label->setText(tr("This category names no default diagram."));
        routingWarningBar()->setVisible(true);
        return;
    }
    const config_toolkit::KvDiagramJson json =
        askManager(manager, config_toolkit::KvDiagramJson(), [&](IZelDesignFileManager &m) {
            return m.getDiagramJSON(this->deviceId, QString(), *type, true);
        });
    KvJsonDiagram diagram(true, json.jsonShapes, json.jsonMotifs);
    // A diagram that fails to parse reports its own error, and the route data status is not asked
    // for then.
    const KvErrorInfo status =
        diagram.isNull() ? config_toolkit::makeErrorInfo(diagram.errorString()) : routeDataStatus();
    setDiagram(manager, this->deviceId, std::move(diagram), status);
    installEventFilter(new config_toolkit::zoomutils::ZelInitialZoomToFitFilter(graphicsView()));
}

KvAnalogInfoWidget::~KvAnalogInfoWidget() = default;

KvErrorInfo KvAnalogInfoWidget::routeDataStatus() const
{
    return askRouteDataStatus(manager.data(), deviceId);
}

void KvAnalogInfoWidget::openRouteEditor()
{
    // The editor refuses a closed design: nothing is asked or opened then.
    const std::optional<QString> type = diagrams.findDiagramForResource();
    if (!manager || !type)
        return;
    // The message box below runs its own event loop, during which this widget may be deleted; self
    // and manager are checked again after it.
    const QPointer<KvAnalogInfoWidget> self(this);
    const KvErrorInfo status = routeDataStatus();
    if (status.code() != 0) {
        const QString question =
            tr("%1 The diagram will only display locked route information. Are you sure you want to continue?")
                .arg(status.message());
        const QMessageBox::StandardButton answer = config_toolkit::showPlainMessage(
            this, QMessageBox::Warning, question, QString(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes || !self || !manager)
            return;
    }
    // The callback captures the guarded self rather than this, so a callback that runs after the
    // widget is gone emits nothing.
    openRouteEditorDialog(manager.data(), deviceId, status, *type, this, [self] {
        if (self)
            emit self->analogDataChanged();
    });
}

bool KvAnalogInfoWidget::isReadOnly()
{
    return false;
}

void KvAnalogInfoWidget::refreshIfStale(KvLocationInfoModel *)
{
    if (!stale)
        return;
    // The flag is cleared before the type lookup, so a missing type still counts as refreshed
    // until the next markStale.
    stale = false;
    const std::optional<QString> type = diagrams.findDiagramForResource();
    if (!type)
        return;
    const std::shared_ptr<config_toolkit::KvDiagramShapeData> data =
        askManager(manager.data(), std::shared_ptr<config_toolkit::KvDiagramShapeData>(),
                   [&](IZelDesignFileManager &m) { return m.getDiagramShapeData(deviceId, QString(), *type, true); });
    const KvErrorInfo status = routeDataStatus();
    // Without shape data the diagram is emptied of texts, tooltips, shapes and hidden shapes, but
    // the status is still shown.
    if (data)
        updateDiagram(data->textMap, data->tooltipMap, data->shapeMap, data->hiddenShapes, status);
    else
        updateDiagram({}, {}, {}, {}, status);
}

void KvAnalogInfoWidget::saveState(QSettings *)
{
}

void KvAnalogInfoWidget::restoreState(QSettings *)
{
}

QString KvAnalogInfoWidget::currentLocationId()
{
    return QString();
}

bool KvAnalogInfoWidget::gotoLocation(const QString &, const QString &)
{
    return false;
}

void KvAnalogInfoWidget::updateLockAndNoticeIcons(KvLocationInfoModel *)
{
}

void KvAnalogInfoWidget::markStale()
{
    stale = true;
}

QWidget *KvAnalogInfoWidget::widget()
{
    return this;
}

bool KvAnalogInfoWidget::isEmpty(KvLocationInfoModel *)
{
    // A diagram with no styles counts as empty, and the caller then drops the panel.
    return currentDiagram().styles.empty();
}

void KvAnalogInfoWidget::connectTo(QObject *)
{
}

void KvAnalogInfoWidget::setModel(KvLocationInfoModel *)
{
}

} // namespace velden::base_configurator
