/*
 * Puts a settings entry into a tool's menu, enables it by whether the environment's tools load,
 * and launches the settings editor from it through the tool database. The environment comes from
 * the caller's callback when one was given, otherwise from the shared ZelEnv wrapper;
 * currentEnvironment is where that choice is made. Settings changes from either source arrive at
 * onSettingsChanged, which posts a status message and then emits settingsChanged, either at once
 * or, while deferred, a single time on release. Two static helpers build the super-manifest load
 * error and explain a failed switch to local content.
 */
#include "shared/widgets/settingsmenumanager.h"

#include "query/api/iorvaneenv.h"
#include "query/api/isettings.h"
#include "query/api/loadflags.h"
#include "query/api/zelcanceltoken.h"
#include "shared/toollaunch.h"
#include "shared/widgets/applicationidentity.h"
#include "shared/widgets/envwrapper.h"
#include "shared/zelenv.h"
#include "toolkit/core/logcategories.h"

#include <QAction>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include <exception>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::LoadFlags;

namespace {

// The same id is passed twice to launchToolProgram; the function-local static builds the string
// once, on first use.
const QString &settingsToolId()
{
    static const QString id = QStringLiteral("zel-settings");
    return id;
}

} // namespace

SettingsMenuManager::SettingsMenuManager(QObject *parent) : QObject(parent) {}

SettingsMenuManager::~SettingsMenuManager() = default;

// A non-empty callback wins even when it returns null. Only without one is the shared environment
// consulted, and only after ZelEnv exists, so instance() is never reached before that.
IOrvaneEnv *SettingsMenuManager::currentEnvironment() const
{
    if (m_environmentCallback)
        return m_environmentCallback();
    if (!ZelEnv::isInstantiated())
        return nullptr;
    const std::shared_ptr<EnvWrapper> wrapper = ZelEnv::instance()->envWrapper();
    return wrapper ? wrapper->env() : nullptr;
}

void SettingsMenuManager::addSettingsMenu(QWidget *menu, QStatusBar *, EnvironmentCallback environmentCallback)
{
    // Stored before updateActionState runs, because that method and connectSettingsChanged read
    // it.
    m_environmentCallback = std::move(environmentCallback);
    if (menu) {
        // Parented to the menu, so the menu owns and deletes the action. With a null menu no
        // action exists, and later state updates skip it.
        m_settingsAction = new QAction(QObject::tr("&Orvane Settings..."), menu);
        menu->addAction(m_settingsAction);
        m_settingsAction->setStatusTip(tr("Change settings for the Orvane ecosystem."));
        m_settingsAction->setCheckable(false);
        connect(m_settingsAction, &QAction::triggered, this, &SettingsMenuManager::onSettingsEditorClicked);
    }
    updateActionState();
    // With a callback, updateActionState has just connected the environment's own settings signal,
    // so the shared ZelEnv signal is used only without one. UniqueConnection keeps repeated calls
    // from adding duplicate slots.
    if (!m_environmentCallback && ZelEnv::isInstantiated())
        connect(ZelEnv::instance(), &ZelEnv::settingsChanged, this, &SettingsMenuManager::onSettingsChanged,
                Qt::UniqueConnection);
}

void SettingsMenuManager::updateActionState()
{
    try {
        // The load is synchronous, so the call blocks until it returns. With no environment, or
        // with tools already loaded, the entry's enabled state is left as it is.
        if (IOrvaneEnv *env = currentEnvironment(); env && !env->isLoaded(LoadFlags::TOOLS)) {
            const bool loaded = env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS,
                                                         std::make_shared<zelqueryapi::ZelCancelToken>());
            if (m_settingsAction)
                m_settingsAction->setEnabled(loaded);
        }
    } catch (const std::exception &e) {
        // A throwing load disables the entry instead of propagating the exception to the caller.
        qCWarning(lcLocal, "Loading the tools for the settings menu failed: %s", e.what());
        if (m_settingsAction)
            m_settingsAction->setEnabled(false);
    }
    // Only the callback path connects here. The shared environment's signal is connected in
    // addSettingsMenu instead.
    if (m_environmentCallback)
        connectSettingsChanged();
}

void SettingsMenuManager::connectSettingsChanged()
{
    IOrvaneEnv *env = m_environmentCallback();
    if (!env)
        return;
    // With a null environment or null settings nothing is connected; a later updateActionState
    // call tries again.
    const std::shared_ptr<zelqueryapi::ISettings> settings = env->settings();
    // A unique connection: re-evaluating the entry must not multiply the messages per change.
    if (settings)
        connect(settings.get(), &zelqueryapi::ISettings::settingsChanged, this,
                &SettingsMenuManager::onSettingsChanged, Qt::UniqueConnection);
}

void SettingsMenuManager::deferSettingsChanged(bool defer)
{
    // Releasing the deferral flushes at most one emission, however many changes arrived. Releasing
    // with nothing pending emits nothing. The pending flag is cleared before emitting.
    if (m_settingsChangeDeferred && !defer && m_settingsChangePending) {
        m_settingsChangePending = false;
        emitSettingsChanged();
    }
    m_settingsChangeDeferred = defer;
}

void SettingsMenuManager::onSettingsChanged()
{
    // The lifetime tag lets a StatusLabel that shows this message drop it later through
    // removeMessages. The status message goes out at once even while settingsChanged is deferred.
    const QString text = tr("Orvane™ Settings have changed. To apply these changes, please restart the tool or "
                            "reload its environment as soon as possible.<lifetime>reset</lifetime>");
    QueryAPIError message(3, text);
    message.setDetail(text);
    emit statusMessage(message);
    if (m_settingsChangeDeferred)
        m_settingsChangePending = true;
    else
        emitSettingsChanged();
}

void SettingsMenuManager::emitSettingsChanged()
{
    // Stops recursion when a slot connected to settingsChanged triggers another settings change
    // during the emission.
    if (m_emittingSettingsChanged)
        return;
    m_emittingSettingsChanged = true;
    emit settingsChanged();
    m_emittingSettingsChanged = false;
}

void SettingsMenuManager::onSettingsEditorClicked()
{
    try {
        // A launch is only tried once the tools are loaded. A missing environment, unloaded tools,
        // a false launch result or an exception all fall through to the error box.
        IOrvaneEnv *env = currentEnvironment();
        if (env && env->isLoaded(LoadFlags::TOOLS)
            && launchToolProgram(settingsToolId(), settingsToolId(), env->toolDb()))
            return;
    } catch (const std::exception &e) {
        qCWarning(lcLocal, "Starting the settings editor failed: %s", e.what());
    }
    QMessageBox::critical(nullptr, tr("Starting Orvane™ Settings Editor"),
                          tr("Unable to launch Orvane™ Settings Editor. Please resolve the encountered issues and "
                             "manually run it."),
                          QMessageBox::Ok);
}

QueryAPIError SettingsMenuManager::makeSuperManifestLoadError(bool loaded)
{
    // A loaded manifest still yields a value: severity 0 with an empty text.
    if (loaded)
        return QueryAPIError(0, QString());
    const QString text = tr("Cannot load the super-manifest. Please check your Internet connection or switch to an "
                            "alternate Manifest DB by using the Orvane Settings tool.");
    QueryAPIError error(4, text);
    error.setDetail(text);
    return error;
}

bool SettingsMenuManager::canSwitchToLocalContent(IOrvaneEnv *env)
{
    if (!env)
        return false;
    // The plain words are the fallback when no help file is found or the lookup throws. Otherwise
    // they become a link to the local file, HTML-escaped because the box renders rich text.
    QString link = tr("user guide");
    try {
        // Local content is present, so the switch can go ahead and no dialog is shown.
        if (env->hasLocalSuperManifest())
            return true;
        const QString help = findToolHelpLocation(QStringLiteral("stashel-cli"), env->toolDb());
        if (!help.isEmpty())
            link = QStringLiteral("<a href =\"%1\">%2</a>")
                       .arg(QUrl::fromLocalFile(help).toString().toHtmlEscaped(), tr("user guide"));
    } catch (const std::exception &e) {
        qCWarning(lcLocal, "No help document for the local content tool: %s", e.what());
    }
    QMessageBox box(QMessageBox::Critical, tr("Failed to switch to Local Content Storage mode"),
                    tr("You can't switch to Local Content Storage mode because there is no local content. Create "
                       "local content using the stashel-cli tool and try switching again. Refer to the %1 for more "
                       "details.")
                        .arg(link),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::RichText);
    // Modal: false is returned only after the user closes the box.
    box.exec();
    return false;
}

} // namespace tessaly::zel::shared_toolkit
