#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace velden::config_toolkit {
class KvDesignFileManager;
class ZelParamView;
namespace paramview {
class KvParamViewWidget;
} // namespace paramview
} // namespace velden::config_toolkit

namespace velden::base_configurator {

/// What the configurator window answers its parameter view: a committed edit, a reset of
/// a location's parameters, and the labels of the locations that parameters point to.
/// Every answer goes to the design-file manager; failures are shown to the user, and no
/// exception leaves a hook.
class KvParameterEditHooks : public QObject
{
    Q_OBJECT
public:
    /// The window is the parent of the boxes (and of this object); refill is the window's
    /// refill of the parameter view.
    KvParameterEditHooks(QWidget *window, velden::config_toolkit::KvDesignFileManager *manager,
                         velden::config_toolkit::paramview::KvParamViewWidget *view, std::function<void()> refill);
    ~KvParameterEditHooks() override;

    /// Sends a changed value of an editable parameter as one undoable change; a refusal
    /// is reported once the view's commit has returned.
    void onParameterEdited(const velden::config_toolkit::ZelParamView &param, const QString &value);
    /// Shows the refused edit's message, then refills the view with the design's values.
    void reportSetParameterFailure(const velden::config_toolkit::KvErrorInfo &error);
    /// Resets the location's parameters; a refusal is shown at once.
    void onResetParametersRequested(const QString &deviceId, const QString &locationId, const QString &displayName);
    /// The label of a location a parameter points to: the parameter's value with the
    /// location's name and aliases.
    QString locationLabel(const QString &deviceId, const QString &locationId, const QString &paramId) const;
    /// "location [parameter]" of a link target; empty when the location takes no personality
    /// or is unknown.
    QString gotoTargetLabel(const QString &deviceId, const QString &locationId, const QString &paramId) const;

private:
    QPointer<QWidget> m_window;
    velden::config_toolkit::KvDesignFileManager *m_manager;
    QPointer<velden::config_toolkit::paramview::KvParamViewWidget> m_view;
    std::function<void()> m_refill;
};

} // namespace velden::base_configurator
