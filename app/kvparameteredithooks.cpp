/*
 * Connects the parameter view's edit, reset and label requests to the design-file manager. Each
 * manager call runs under a catch: through guarded, which turns an exception into an error result,
 * or in a local catch that logs and returns an empty label. A refused edit is reported later from
 * the event loop and followed by a refill of the view inside the manager's busy state. A refused
 * reset is shown at once, in a plain box whose parent is the window only if it still exists.
 */
#include "app/kvparameteredithooks.h"

#include "toolkit/core/kvplainmessagebox.h"
#include "toolkit/core/kvlocationlabel.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvpersonalitytemplate.h"
#include "toolkit/paramview/kvparamviewwidget.h"
#include "toolkit/paramview/zelparamview.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace velden::base_configurator {

using namespace velden::config_toolkit;

namespace {

// Translating in the main window's context lets these texts share that window's translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("velden::base_configurator::KvConfiguratorMainWindow", text);
}

// The parameter id of a reset's location: a navigation to it opens the Parameters dock.
const QString kResetParamId = QStringLiteral("$<{-1");

// Runs a call that may raise; a raised failure becomes an error result.
template <typename Call>
KvErrorInfo guarded(const char *what, Call call)
{
    try {
        return call();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << what << "failed:" << e.what();
        // The exception's text becomes the error message the user later sees.
        return makeErrorInfo(QString::fromUtf8(e.what()));
    }
}

} // namespace

KvParameterEditHooks::KvParameterEditHooks(QWidget *window, KvDesignFileManager *manager,
                                           paramview::KvParamViewWidget *view, std::function<void()> refill)
    : QObject(window), m_window(window), m_manager(manager), m_view(view), m_refill(std::move(refill))
{
}

KvParameterEditHooks::~KvParameterEditHooks() = default;

void KvParameterEditHooks::onParameterEdited(const ZelParamView &param, const QString &value)
{
    // Read-only parameters, unchanged values and a destroyed view are ignored, so an unchanged
    // commit sends nothing to the manager.
    if (!param.editable() || param.value() == value || !m_view)
        return;
    // Device and location come from what the view currently shows, not from the parameter itself.
    const QString deviceId = m_view->currentDeviceId();
    const QString locationId = m_view->currentLocationId();
    const QString locationDisplay = m_view->currentLocationDisplayName();
    const KvErrorInfo result = guarded("Setting a parameter", [&] {
        return m_manager->setParameterValue(deviceId, makeLocationInfoLocation(deviceId, locationId, param.id()),
                                            locationId, locationDisplay, param.id(), param.displayName(), value);
    });
    if (result.isError())
        QTimer::singleShot(0, this, [this, result] { reportSetParameterFailure(result); });
}

void KvParameterEditHooks::reportSetParameterFailure(const KvErrorInfo &error)
{
    const QPointer<KvParameterEditHooks> self(this);
    const QPointer<KvDesignFileManager> manager(m_manager);
    m_manager->userPrompts()->showError(
        KvDesignFileUserPrompts::foreignText(tr("Failed to set parameter: %1").arg(error.message())), QString(),
        QString());
    // The box runs an event loop: the window or the manager may have gone meanwhile.
    if (!self || !manager)
        return;
    // beginBusy and endBusy bracket the refill, and the catch keeps a throwing refill from
    // skipping endBusy.
    m_manager->beginBusy();
    try {
        if (m_refill)
            m_refill();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Refilling the parameters failed:" << e.what();
    }
    m_manager->endBusy();
}

void KvParameterEditHooks::onResetParametersRequested(const QString &deviceId, const QString &locationId,
                                                      const QString &displayName)
{
    // Captured as a guard, so the failure box gets a null parent rather than a dangling one if the
    // window has gone.
    const QPointer<QWidget> window = m_window;
    const KvErrorInfo result = guarded("Resetting parameters", [&] {
        return m_manager->requestResetParameters(deviceId, makeLocationInfoLocation(deviceId, locationId, kResetParamId),
                                                 locationId, displayName);
    });
    if (result.isError())
        showPlainMessage(window, QMessageBox::Critical, tr("Failed to reset parameters: %1").arg(result.message()));
}

QString KvParameterEditHooks::locationLabel(const QString &deviceId, const QString &locationId,
                                            const QString &paramId) const
{
    try {
        // Without a parameter id the value stays empty. The name falls back to the raw location id
        // when the manager cannot find the location, and aliases are looked up only when a device
        // id is given.
        const QString value = paramId.isEmpty() ? QString() : m_manager->getParameterValue(deviceId, locationId, paramId);
        QString name = locationId;
        if (const KvResultOrError<KvLocationInfo> location = m_manager->findLocation(deviceId, locationId))
            name = location.value().displayName();
        const QStringList aliases = deviceId.isEmpty() ? QStringList() : m_manager->getAliases(deviceId, locationId);
        return velden::config_toolkit::locationLabel(name, value, aliases);
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "The label of a location failed:" << e.what();
        // Any failure yields an empty label instead of letting the exception reach the view.
        return QString();
    }
}

QString KvParameterEditHooks::gotoTargetLabel(const QString &deviceId, const QString &locationId,
                                              const QString &paramId) const
{
    // An empty device or location means no target, and this is checked before any manager call.
    if (deviceId.isEmpty() || locationId.isEmpty())
        return QString();
    try {
        // A location offering no personality templates is no link target, so its label is empty.
        if (m_manager->getPersonalityTemplates(deviceId, locationId).empty())
            return QString();
        const KvResultOrError<KvLocationInfo> location = m_manager->findLocation(deviceId, locationId);
        if (!location)
            return QString();
        QString paramName;
        // The parameter's display name is added only when the location has an instantiated
        // personality holding that id; otherwise only the location name is returned.
        if (!paramId.isEmpty()) {
            if (const KvResultOrError<KvPersonality> personality =
                    m_manager->getInstantiatedPersonality(deviceId, locationId)) {
                if (const std::optional<ZelParamView> param = personality.value().findParameter(paramId))
                    paramName = param->displayName();
            }
        }
        const QString &locationName = location.value().displayName();
        // For location UART0 and parameter Baud Rate this gives "UART0 [Baud Rate]".
        return paramName.isEmpty() ? locationName : QStringLiteral("%1 [%2]").arg(locationName, paramName);
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "The label of a link target failed:" << e.what();
        return QString();
    }
}

} // namespace velden::base_configurator
