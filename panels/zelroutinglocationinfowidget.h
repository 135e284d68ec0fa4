#pragma once

#include "panels/zellocationinfowidgetwithdiagram.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

class QAction;
class QJsonValue;

namespace velden::base_configurator {

/// Whether the JSON value is a component whose "componentType" is the text "switch".
bool isSwitchComponent(const QJsonValue &component);
/// Whether some element of the top-level "components" array of the diagram JSON is a
/// switch; false for anything unreadable.
bool diagramJsonHasSwitches(const QByteArray &diagramJson);

/// The panel of an analog tab: the panel with diagram, plus "Edit Routes" while the shown
/// diagram holds switches, which opens the Analog Route Editor on it.
class ZelRoutingLocationInfoWidget : public ZelLocationInfoWidgetWithDiagram
{
    Q_OBJECT
public:
    ZelRoutingLocationInfoWidget(std::vector<KvHwResourceCategory> categories,
                                 const config_toolkit::KvDiagramResourceMap &diagrams,
                                 config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                                 bool readOnly, QWidget *parent = nullptr);
    ~ZelRoutingLocationInfoWidget() override;

    /// "Edit Routes"; null while the shown diagram has no switches.
    QAction *editRoutesAction() const { return m_editRoutesAction; }

signals:
    void analogDataChanged();

protected:
    void updateDiagram(bool force) override;

private:
    void openRouteEditor();
    /// The route data's error code (0: none) and message.
    std::pair<int, QString> routeDataError();
    bool diagramHasSwitches(const QString &type);
    void addEditRoutesAction();
    void removeEditRoutesAction();

    QAction *m_editRoutesAction = nullptr;
};

} // namespace velden::base_configurator
