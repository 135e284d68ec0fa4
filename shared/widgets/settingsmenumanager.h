#pragma once

#include "query/api/queryapierrorlist.h"

#include <QObject>

#include <functional>

class QAction;
class QStatusBar;
class QWidget;

namespace tessaly::zel::zelqueryapi {
class IOrvaneEnv;
/// How much of the git jobs' output the user wants to read.
using GitQuietPolicy = int;
} // namespace tessaly::zel::zelqueryapi

namespace tessaly::zel::shared_toolkit {

/// Puts the suite's settings entry into a tool's menu, launches the settings editor from it
/// and reports changes of the suite settings as a status message and a signal.
class SettingsMenuManager : public QObject
{
    Q_OBJECT
public:
    using EnvironmentCallback = std::function<zelqueryapi::IOrvaneEnv *()>;

    explicit SettingsMenuManager(QObject *parent = nullptr);
    ~SettingsMenuManager() override;

    /// Adds "&Orvane Settings..." to the menu (which owns it); the callback (may be empty)
    /// names the environment to ask, else the shared environment's. The status bar is unused.
    void addSettingsMenu(QWidget *menu, QStatusBar *statusBar, EnvironmentCallback environmentCallback);
    /// Loads the tools when they are not loaded yet and enables the entry by the outcome.
    void updateActionState();
    /// While deferred, settings changes hold back settingsChanged; releasing emits one.
    void deferSettingsChanged(bool defer);

    QAction *settingsAction() const { return m_settingsAction; }

    /// NONE with an empty text when loaded; otherwise the ERROR about the super-manifest.
    static zelqueryapi::QueryAPIError makeSuperManifestLoadError(bool loaded);
    /// True when the environment has local content; otherwise explains why not in a box.
    static bool canSwitchToLocalContent(zelqueryapi::IOrvaneEnv *env);

public slots:
    void onSettingsChanged();

signals:
    void localContentClicked(bool checked);
    void preProxySettingsClicked();
    void postProxySettingsClicked();
    void changeInformationLevel(tessaly::zel::zelqueryapi::GitQuietPolicy informationLevel);
    void preManifestDbSettingsClicked();
    void postManifestDbSettingsClicked();
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
    void settingsChanged();

private slots:
    void onSettingsEditorClicked();

private:
    zelqueryapi::IOrvaneEnv *currentEnvironment() const;
    void connectSettingsChanged();
    void emitSettingsChanged();

    QAction *m_settingsAction = nullptr;
    bool m_settingsChangeDeferred = false;
    bool m_settingsChangePending = false;
    bool m_emittingSettingsChanged = false;
    EnvironmentCallback m_environmentCallback;
};

} // namespace tessaly::zel::shared_toolkit
