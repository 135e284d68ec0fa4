/*
 * Adds a route-editing action to a location info panel with a diagram, shown only while the
 * current diagram holds a switch component. The constructor checks each category's diagram once;
 * updateDiagram adds or removes the action whenever the shown diagram changes. openRouteEditor
 * asks the design manager for the route data status, warns the user when it reports an error, then
 * opens the editor, which signals analogDataChanged back through this widget while it is still
 * alive.
 */
#include "panels/zelroutinglocationinfowidget.h"

#include "panels/kvanalogview.h"
#include "panels/kveditordialog.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/kvpanelmanagercall.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvdiagramdata.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QToolBar>

#include <algorithm>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;

// A component is a switch when it is a JSON object whose componentType is the string "switch";
// anything else, non-objects included, is not.
bool isSwitchComponent(const QJsonValue &component)
{
    return component.isObject()
        && component.toObject().value(QLatin1String("componentType")) == QJsonValue(QStringLiteral("switch"));
}

bool diagramJsonHasSwitches(const QByteArray &diagramJson)
{
    const QJsonArray array = diagramComponents(diagramJson);
    return std::any_of(array.begin(), array.end(), [](const QJsonValue &c) { return isSwitchComponent(c); });
}

ZelRoutingLocationInfoWidget::ZelRoutingLocationInfoWidget(std::vector<KvHwResourceCategory> categories,
                                                           const config_toolkit::KvDiagramResourceMap &diagrams,
                                                           IZelDesignFileManager *manager, const QString &deviceId,
                                                           bool readOnly, QWidget *parent)
    : ZelLocationInfoWidgetWithDiagram(categories, diagrams, manager, deviceId, readOnly, parent)
{
    // The first category with a switch diagram adds the action; the break keeps a second action
    // from being added.
    for (const KvHwResourceCategory &category : categories) {
        const std::optional<QString> type = category.diagrams.findDiagramForResource();
        if (type && diagramHasSwitches(*type)) {
            addEditRoutesAction();
            break;
        }
    }
    connect(this, &ZelLocationInfoWidget::dataChanged, this, &ZelRoutingLocationInfoWidget::analogDataChanged);
}

ZelRoutingLocationInfoWidget::~ZelRoutingLocationInfoWidget() = default;

void ZelRoutingLocationInfoWidget::addEditRoutesAction()
{
    m_editRoutesAction = KvAnalogView::createEditRoutesAction(this);
    connect(m_editRoutesAction, &QAction::triggered, this, &ZelRoutingLocationInfoWidget::openRouteEditor);
    toolBar()->addSeparator();
    toolBar()->addAction(m_editRoutesAction);
}

// Removes the action and then, only if the last remaining action is a separator, that separator
// too, taking back the one addEditRoutesAction added.
void ZelRoutingLocationInfoWidget::removeEditRoutesAction()
{
    m_editRoutesAction->disconnect(this);
    toolBar()->removeAction(m_editRoutesAction);
    const QList<QAction *> actions = toolBar()->actions();
    if (!actions.isEmpty() && actions.back()->isSeparator()) {
        QAction *separator = actions.back();
        toolBar()->removeAction(separator);
        // addSeparator made it a child of the tool bar.
        if (separator->parent() == toolBar())
            delete separator;
    }
    delete m_editRoutesAction;
    m_editRoutesAction = nullptr;
}

void ZelRoutingLocationInfoWidget::updateDiagram(bool force)
{
    const std::optional<QString> before = diagramName();
    ZelLocationInfoWidgetWithDiagram::updateDiagram(force);
    const std::optional<QString> after = diagramName();
    // Nothing changes when no diagram is shown or the same diagram is still shown.
    if (!after || after == before)
        return;
    const bool switches = diagramHasSwitches(*after);
    if (switches && !m_editRoutesAction)
        addEditRoutesAction();
    else if (!switches && m_editRoutesAction)
        removeEditRoutesAction();
}

bool ZelRoutingLocationInfoWidget::diagramHasSwitches(const QString &type)
{
    const QString location = currentLocationId();
    const config_toolkit::KvDiagramJson json =
        askManager(manager(), config_toolkit::KvDiagramJson(), [&](IZelDesignFileManager &m) {
            return m.getDiagramJSON(deviceId(), location, type, false);
        });
    return diagramJsonHasSwitches(json.jsonShapes);
}

std::pair<int, QString> ZelRoutingLocationInfoWidget::routeDataError()
{
    const config_toolkit::KvErrorInfo status = askRouteDataStatus(manager(), deviceId());
    return {status.code(), status.message()};
}

void ZelRoutingLocationInfoWidget::openRouteEditor()
{
    // The editor refuses a closed design: nothing is asked or opened then.
    if (!manager() || !diagramName())
        return;
    const QPointer<ZelRoutingLocationInfoWidget> self(this);
    const auto [code, message] = routeDataError();
    // A status code of 0 opens the editor directly; any other code first asks the user whether to
    // continue with only locked routes.
    if (code != 0) {
        config_toolkit::KvDesignFileUserPrompts *prompts =
            askManager(manager(), static_cast<config_toolkit::KvDesignFileUserPrompts *>(nullptr),
                       [](IZelDesignFileManager &m) { return m.userPrompts(); });
        if (!prompts)
            return;
        const QString question =
            tr("%1 The diagram will only display locked route information. Are you sure you want to continue?")
                .arg(message);
        // The back end's message shows as written.
        if (!prompts->askWarningQuestion(config_toolkit::KvDesignFileUserPrompts::foreignText(question), QString(),
                                         QString()))
            return;
        // The question is modal, so the widget and its manager are checked again before going on.
        if (!self || !manager())
            return;
    }
    openRouteEditorDialog(manager(), deviceId(), config_toolkit::KvErrorInfo(code, message), *diagramName(), this,
                          [self] {
                              // The callback holds a QPointer, so it does nothing once the widget
                              // is gone.
                              if (self)
                                  emit self->analogDataChanged();
                          });
}

} // namespace velden::base_configurator
