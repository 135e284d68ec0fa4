/*
 * Provides test doubles for the design-file window. ScriptedWindowPrompts counts its questions and
 * returns preset answers. MockWindowManager replaces the manager's document operations with gmock
 * mocks, and TopLevelCatalog resolves no device at all. RecordingWindowEnvironment records design
 * folders and settings-menu calls, and ScopedWindowEnvironment registers it globally until the
 * guard ends. TestDesignWindow exposes the window's protected members and records what reaches its
 * navigation and content hooks, so tests can check the window's behaviour without real documents
 * or dialogs.
 */
#pragma once

#include "toolkit/notices/kvlocation.h"
#include "toolkit/windows/ikvdccatalog.h"
#include "toolkit/windows/ikvdesignfilewindowmanager.h"
#include "toolkit/windows/ikvfilemanageruserprompts.h"
#include "toolkit/windows/ikvwindowenvironment.h"
#include "toolkit/windows/kvmainwindowwithdesignfilesupport.h"
#include "toolkit/windows/kvopennewfiledata.h"

#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QUndoStack>

#include <gmock/gmock.h>

#include <memory>

namespace kvtest {

/// Prompts with preset answers.
class ScriptedWindowPrompts : public velden::config_toolkit::IKvFileManagerUserPrompts
{
public:
    // Counts every save question and returns saveAnswer; the discard flag is ignored, so both
    // forms of the question get the same answer.
    QMessageBox::StandardButton askSaveModified(bool) override
    {
        ++saveQuestions;
        return saveAnswer;
    }
    QString askOpenFileName() override
    {
        ++openQuestions;
        return openAnswer;
    }

    // No by default; in the file-manager tests No answers the save question by discarding, so the
    // close goes ahead without a save.
    QMessageBox::StandardButton saveAnswer = QMessageBox::No;
    // Empty by default; the dialog-flow tests treat an empty name from askOpenFileName as a
    // cancelled dialog.
    QString openAnswer;
    int saveQuestions = 0;
    int openQuestions = 0;
};

/// The design-file manager as the window sees it, with the document operations mocked.
class MockWindowManager : public velden::config_toolkit::IKvDesignFileWindowManager
{
public:
    // The prompts and a freshly allocated undo stack go to the base, which parents both (see
    // UndoSettingsAndActions), so callers must not delete them. The false leaves modification
    // reporting to the base manager.
    explicit MockWindowManager(ScriptedWindowPrompts *prompts)
        : IKvDesignFileWindowManager(prompts, new QUndoStack, nullptr, false)
    {
    }

    using KvFileManager::save;

    MOCK_METHOD(bool, openExistingFile, (const QString &path), (override));
    MOCK_METHOD(std::unique_ptr<velden::config_toolkit::KvOpenNewFileData>, promptNewFileData, (const QString &path),
                (override));
    MOCK_METHOD(QString, createNewFile, (std::unique_ptr<velden::config_toolkit::KvOpenNewFileData> request),
                (override));
    MOCK_METHOD(bool, close, (), (override));
    // Mocking this overload would hide the base's other save overloads; the using declaration
    // above keeps them callable. In the file-manager tests the one-argument save(false) arrives as
    // save(true, false).
    MOCK_METHOD(bool, save, (bool generateCode, bool force), (override));
    MOCK_METHOD(QList<velden::config_toolkit::KvNotice>, notices, (), (override));
    MOCK_METHOD(QStringList, logFiles, (), (override));
    MOCK_METHOD(QStringList, deviceMpns, (), (override));
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, applyDeviceList,
                (std::unique_ptr<velden::config_toolkit::KvLocation> location, const QStringList &mpns), (override));
    // Unless a test sets an action, gmock's default result here is a null pointer.
    MOCK_METHOD(velden::config_toolkit::IKvDcCatalog *, deviceCatalog, (), (const, override));
};

/// A catalog that only maps part ids to their top-level parts.
class TopLevelCatalog : public velden::config_toolkit::IKvDcCatalog
{
public:
    // Every lookup misses, so code that resolves a device through this catalog always gets null.
    velden::config_toolkit::KvDcDevice *findDevice(const QString &) override { return nullptr; }
};

/// An environment that records the design folders and may add one settings entry.
class RecordingWindowEnvironment : public velden::config_toolkit::IKvWindowEnvironment
{
public:
    // Appends each call in order, duplicates included, so tests can check both which folders were
    // set and how often.
    void appSetDesignFolder(const QString &fileName) override { designFolders.append(fileName); }
    // Runs both callbacks immediately and stores their results, so later changes in what they
    // return are not seen. An empty std::function counts as false instead of being called. The
    // fifth callback is neither stored nor run.
    void addSettingsMenu(QMenu *menu, QStatusBar *statusBar, std::function<bool()> canChange,
                         std::function<bool()> confirmChange, std::function<void()>, bool flag) override
    {
        settingsCalls.push_back({statusBar != nullptr, canChange && canChange(), confirmChange && confirmChange(), flag});
        // Only with addEntry set does the menu get an action; menu is then dereferenced without a
        // null check.
        if (addEntry)
            menu->addAction(QStringLiteral("Suite settings"));
    }

    // One record per addSettingsMenu call, in call order.
    struct SettingsCall
    {
        bool hasStatusBar;
        bool canChange;
        bool confirmChange;
        bool flag;
    };
    QStringList designFolders;
    std::vector<SettingsCall> settingsCalls;
    bool addEntry = false;
};

/// Registers a window environment for the life of the object.
class ScopedWindowEnvironment
{
public:
    // Registers the pointer without taking ownership; the environment object is never deleted
    // here.
    explicit ScopedWindowEnvironment(velden::config_toolkit::IKvWindowEnvironment *environment)
    {
        velden::config_toolkit::setWindowEnvironment(environment);
    }
    // Resets to null rather than to any earlier registration, so after a nested guard ends no
    // environment is registered. Copying is deleted so each registration is cleared exactly once.
    ~ScopedWindowEnvironment() { velden::config_toolkit::setWindowEnvironment(nullptr); }
    ScopedWindowEnvironment(const ScopedWindowEnvironment &) = delete;
    ScopedWindowEnvironment &operator=(const ScopedWindowEnvironment &) = delete;
};

/// Opens the window's protected parts to the tests and records the derived hooks.
class TestDesignWindow : public velden::config_toolkit::KvMainWindowWithDesignFileSupport
{
public:
    using Base = velden::config_toolkit::KvMainWindowWithDesignFileSupport;
    using Base::Base;

    using Base::closeAction;
    using Base::defaultState;
    using Base::dragEnterEvent;
    using Base::dragLeaveEvent;
    using Base::dragMoveEvent;
    using Base::dropEvent;
    using Base::editMenu;
    using Base::fileMenu;
    using Base::fileToolBar;
    using Base::helpMenu;
    using Base::linkActivated;
    using Base::loadFile;
    using Base::logFiles;
    using Base::noticeDock;
    using Base::noticeView;
    using Base::openAction;
    using Base::openContainingFolderAction;
    using Base::recentFileActions;
    using Base::recentFilesSeparator;
    using Base::redoAction;
    using Base::resetViewAction;
    using Base::save;
    using Base::saveAction;
    using Base::saveStatus;
    using Base::settingsMenu;
    using Base::undoAction;
    using Base::viewMenu;

    // Records the location's display name, or an empty string for null, with the notify flag in a
    // parallel list. It always reports success, so callers carry on as if navigation worked.
    bool gotoLocation(const velden::config_toolkit::KvLocation *location, bool notifyUserOnFailure) override
    {
        locations.append(location ? location->displayName() : QString());
        notified.append(notifyUserOnFailure);
        return true;
    }
    // Keeps only the notice count and the modified flag for each call.
    void contentsModified(velden::config_toolkit::KvNotices notices, bool isModified) override
    {
        contents.push_back({int(notices.size()), isModified});
    }

    struct Contents
    {
        int notices;
        bool modified;
    };
    QStringList locations;
    QList<bool> notified;
    std::vector<Contents> contents;
};

} // namespace kvtest
