#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDockWidget;
class QWidget;

namespace velden::config_toolkit {
class KvDesignFileManager;
class KvLocation;
namespace paramview {
class KvParamViewWidget;
} // namespace paramview
} // namespace velden::config_toolkit

namespace velden::base_configurator {

/// Shows a resource of the design in the configurator window: selects it in the device
/// tabs, opens the Parameters dock at a named parameter, and tells the user when the
/// target does not exist.
class KvResourceNavigator : public QObject
{
    Q_OBJECT
public:
    /// Selects (device id, location id, parameter id) in the device tabs; true on success.
    using SelectLocation =
        std::function<bool(const QString &deviceId, const QString &locationId, const QString &paramId)>;

    KvResourceNavigator(QWidget *window, velden::config_toolkit::KvDesignFileManager *manager,
                        SelectLocation selectLocation, QDockWidget *parametersDock,
                        velden::config_toolkit::paramview::KvParamViewWidget *view);
    ~KvResourceNavigator() override;

    /// Navigates to the device, location and parameter of the location's path (a path of
    /// fewer than four parts is ignored); a failure is reported when notifyUserOnFailure.
    bool gotoLocation(const velden::config_toolkit::KvLocation *location, bool notifyUserOnFailure);
    /// Navigates to the chip resource that carries the signal.
    void gotoSignal(const QString &deviceId, const QString &signalId);
    /// The parameter view's link to another location.
    void onGotoLocationRequested(const QString &deviceId, const QString &locationId, const QString &paramId);
    /// The parameter view's link to a resource by its identifier name.
    void onGotoResourceRequested(const QString &identifierName);

private:
    void showParameter(const QString &paramId);

    QPointer<QWidget> m_window;
    velden::config_toolkit::KvDesignFileManager *m_manager;
    SelectLocation m_selectLocation;
    QPointer<QDockWidget> m_parametersDock;
    QPointer<velden::config_toolkit::paramview::KvParamViewWidget> m_view;
};

} // namespace velden::base_configurator
