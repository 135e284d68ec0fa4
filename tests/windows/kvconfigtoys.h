#pragma once

#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/windows/ikvconfigfilemanager.h"
#include "toolkit/windows/kvconfigundostack.h"
#include "toolkit/windows/kvconfigurationbase.h"
#include "toolkit/windows/kvmainwindowext.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QToolBar>

#include <memory>

namespace velden::config_toolkit::configtest {

/// A small configuration: one text value and notices given by the test.
class ToyConfiguration : public KvConfigurationBase
{
public:
    ToyConfiguration() : KvConfigurationBase(1, 2, 3, nullptr, 4) {}

    void getNotices(KvNotices &notices) const override
    {
        for (const auto &[type, message] : noticeList)
            notices.append(KvNotice(type, std::make_shared<KvGenericLocation>(QStringLiteral("here"), QStringList()),
                                    message, {}));
    }
    void loadContents() override { ++loadCount; }

    /// Changes the value and announces it as one edit.
    void edit(const QString &newValue, const QString &description = QStringLiteral("Edit"), int id = 1)
    {
        value = newValue;
        emit configurationChanged(description, id);
    }

    QString value;
    QList<QPair<KvNoticeType, QString>> noticeList;
    int loadCount = 0;
};

struct ToySnapshot : KvUndoSnapshot
{
    explicit ToySnapshot(QString v) : value(std::move(v)) {}
    QString value;
};

/// Keeps the configuration's value as its serialised state ("toy:" + value) in a file.
class ToyFileManager : public IKvConfigFileManager
{
public:
    KvConfigurationBase *configuration() override { return &config; }
    void setCodeGenerator(config_hw::codegen::IKvConfigCodeGenerator *) override {}
    void setOutputDirectory(const QString &directory) override { outputDirectory = directory; }
    QString fileExtension() const override { return QStringLiteral(".toy"); }
    KvConfigSaveResult save() override { return saveAs(path); }
    void newConfiguration() override
    {
        open = true;
        path.clear();
        config.value.clear();
        ++newCount;
        emit configFileChanged(QStringLiteral("New"), -840);
    }
    void closeConfiguration() override
    {
        open = false;
        path.clear();
    }
    bool hasFilePath() const override { return !path.isEmpty(); }
    QString filePath() const override { return path; }
    KvLastSavedWithInfo lastSavedWithInfo() const override { return {}; }
    KvLastSavedWithInfo currentSavedWithInfo() const override { return {}; }
    QString defaultDirectory() const override { return {}; }
    QString recentFileEntry() const override { return path; }
    KvErrorInfo load(const QString &filePath) override
    {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return makeErrorInfo(QStringLiteral("Cannot read %1").arg(filePath));
        config.value = QString::fromUtf8(file.readAll());
        path = filePath;
        open = true;
        loaded << filePath;
        emit configFileChanged(QStringLiteral("Open"), -810);
        return KvErrorInfo::success();
    }
    KvConfigSaveResult saveAs(const QString &filePath) override
    {
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly))
            return {1, makeErrorInfo(QStringLiteral("Cannot write"))};
        file.write(config.value.toUtf8());
        path = filePath;
        return {};
    }
    KvErrorInfo importFile(const QString &) override { return KvErrorInfo::success(); }
    KvErrorInfo exportFile(const QString &) override { return KvErrorInfo::success(); }
    bool isModified() const override { return config.isModified(); }
    bool acceptsState(const QByteArray &state, const KvUndoSnapshotPtr &) const override
    {
        return !state.contains("odd");
    }
    bool isOpen() const override { return open; }
    bool fileChangedOnDisk() const override { return false; }
    KvResultOrError<QByteArray> serializedState() const override
    {
        if (failSerialisation)
            return makeErrorInfo(QStringLiteral("no state"));
        return QByteArray("toy:") + config.value.toUtf8();
    }
    KvUndoSnapshotPtr currentSnapshot() const override { return std::make_shared<ToySnapshot>(config.value); }
    void restoreSnapshot(const KvUndoSnapshotPtr &snapshot) override
    {
        if (auto toy = std::dynamic_pointer_cast<ToySnapshot>(snapshot))
            restoredSnapshots << toy->value;
    }
    bool isSameSnapshot(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const override
    {
        auto ta = std::dynamic_pointer_cast<ToySnapshot>(a);
        auto tb = std::dynamic_pointer_cast<ToySnapshot>(b);
        if (!ta || !tb)
            return a == b;
        return ta->value == tb->value;
    }
    bool isLockedToFile() const override { return locked; }
    void setLockedToFile(bool lock) override { locked = lock; }
    void loadFromData(const QByteArray &data) override
    {
        config.value = QString::fromUtf8(data.startsWith("toy:") ? data.mid(4) : data);
    }

    ToyConfiguration config;
    QString path;
    QString outputDirectory;
    QStringList loaded;
    QStringList restoredSnapshots;
    bool open = true;
    bool locked = false;
    bool failSerialisation = false;
    int newCount = 0;
};

/// A derived configuration window that records its status messages and opens its members.
class ToyWindow : public KvMainWindowExt
{
public:
    void showStatusMessage(const QString &text) override
    {
        statusMessages << text;
        KvMainWindowExt::showStatusMessage(text);
    }
    bool keepsUndoStorage() const override { return keepStorage; }
    void refreshNotices() override
    {
        ++refreshCount;
        KvMainWindowExt::refreshNotices();
    }
    void captureInitialState() { initialState = saveState(0); }
    void commit() { commitEdits(); }
    void setQuiet() { interactive = false; }

    using KvMainWindowExt::actionClose;
    using KvMainWindowExt::actionExport;
    using KvMainWindowExt::actionNew;
    using KvMainWindowExt::actionOpen;
    using KvMainWindowExt::actionResetView;
    using KvMainWindowExt::actionSaveAs;
    using KvMainWindowExt::mainToolBar;

    QStringList statusMessages;
    bool keepStorage = false;
    int refreshCount = 0;
};

} // namespace velden::config_toolkit::configtest
