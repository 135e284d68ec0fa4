#pragma once

#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/windows/ikvconfigcodegenerator.h"
#include "toolkit/windows/ikvconfigfilemanager.h"
#include "toolkit/windows/kvconfigundostack.h"
#include "toolkit/windows/kvconfigurationbase.h"
#include "toolkit/windows/kvmainwindowext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QToolBar>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velden::config_toolkit::configtest {

/// A small configuration: one text value and notices given by the test.
class ToyConfiguration : public KvConfigurationBase
{
public:
    ToyConfiguration() : KvConfigurationBase(1, 2, 3, nullptr, 4) {}

    // Turns every pair in noticeList into one notice at a generic location named "here", appending
    // in list order; an empty list adds nothing.
    void getNotices(KvNotices &notices) const override
    {
        for (const auto &[type, message] : noticeList)
            notices.append(KvNotice(type, std::make_shared<KvGenericLocation>(QStringLiteral("here"), QStringList()),
                                    message, {}));
    }
    // Only counts calls and never rereads the value, so tests use loadCount to see that a reload
    // was requested.
    void loadContents() override { ++loadCount; }

    /// Changes the value and announces it as one edit.
    void edit(const QString &newValue, const QString &description = QStringLiteral("Edit"), int id = 1)
    {
        value = newValue;
        // The value is already updated when the signal fires, so a listener that takes a snapshot
        // sees the new text under the given description and id.
        emit configurationChanged(description, id);
    }

    QString value;
    QList<QPair<KvNoticeType, QString>> noticeList;
    int loadCount = 0;
};

// Holds a copy of the value; restoreSnapshot and isSameSnapshot reach it through a dynamic cast.
struct ToySnapshot : KvUndoSnapshot
{
    explicit ToySnapshot(QString v) : value(std::move(v)) {}
    QString value;
};

/// Keeps the configuration's value as its serialised state ("toy:" + value) in a file.
/// A save runs the code generator, when there is one, into the output directory; the
/// test may force the next save's result and the failures of load, import and export.
class ToyFileManager : public IKvConfigFileManager
{
public:
    KvConfigurationBase *configuration() override { return &config; }
    void setCodeGenerator(config_hw::codegen::IKvConfigCodeGenerator *generator) override
    {
        codeGenerator = generator;
    }
    void setOutputDirectory(const QString &directory) override { outputDirectory = directory; }
    QString fileExtension() const override { return QStringLiteral(".toy"); }
    KvConfigSaveResult save() override
    {
        ++saveCount;
        return write(path);
    }
    void newConfiguration() override
    {
        // The throw comes before any state change, so the path, value, count and open flag stay as
        // they were after a failed new.
        if (throwOnNew)
            throw std::runtime_error("no room for a new one");
        open = true;
        // Clearing goes through setPath, so configFilePathModified fires only if a path was set
        // before.
        setPath(QString());
        config.value.clear();
        ++newCount;
        emit configFileChanged(QStringLiteral("New"), -840);
    }
    void closeConfiguration() override
    {
        if (throwOnClose)
            throw std::runtime_error("close refused");
        open = false;
        setPath(QString());
    }
    bool hasFilePath() const override { return !path.isEmpty(); }
    QString filePath() const override { return path; }
    KvLastSavedWithInfo lastSavedWithInfo() const override { return lastSavedWith; }
    KvLastSavedWithInfo currentSavedWithInfo() const override { return currentSavedWith; }
    QString defaultDirectory() const override { return directory; }
    QString recentFileEntry() const override { return path; }
    KvErrorInfo load(const QString &filePath) override
    {
        // A preset error returns before the file is touched, so loaded stays unchanged and no
        // signal fires.
        if (loadError.isError())
            return loadError;
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return makeErrorInfo(QStringLiteral("Cannot read %1").arg(filePath));
        // The whole file becomes the value with no prefix stripping, unlike loadFromData; write
        // stores the bare value, so a save followed by a load round-trips.
        config.value = QString::fromUtf8(file.readAll());
        setPath(filePath);
        open = true;
        loaded << filePath;
        emit configFileChanged(QStringLiteral("Open"), -810);
        return KvErrorInfo::success();
    }
    KvConfigSaveResult saveAs(const QString &filePath) override
    {
        savedAs << filePath;
        return write(filePath);
    }
    KvErrorInfo importFile(const QString &filePath) override
    {
        imported << filePath;
        return importError;
    }
    KvErrorInfo exportFile(const QString &filePath) override
    {
        exported << filePath;
        return exportError;
    }
    bool isModified() const override { return config.isModified(); }
    // Rejects any state containing the bytes "odd" and ignores the snapshot, so tests steer
    // acceptance through the value text alone.
    bool acceptsState(const QByteArray &state, const KvUndoSnapshotPtr &) const override
    {
        return !state.contains("odd");
    }
    bool isOpen() const override { return open; }
    bool fileChangedOnDisk() const override { return changedOnDisk; }
    KvResultOrError<QByteArray> serializedState() const override
    {
        if (failSerialisation)
            return makeErrorInfo(QStringLiteral("no state"));
        // For the value "abc" this yields "toy:abc"; loadFromData strips the four-byte prefix
        // again.
        return QByteArray("toy:") + config.value.toUtf8();
    }
    KvUndoSnapshotPtr currentSnapshot() const override { return std::make_shared<ToySnapshot>(config.value); }
    void restoreSnapshot(const KvUndoSnapshotPtr &snapshot) override
    {
        // Records the restored value instead of applying it, so config.value stays unchanged;
        // snapshots of any other type are silently ignored.
        if (auto toy = std::dynamic_pointer_cast<ToySnapshot>(snapshot))
            restoredSnapshots << toy->value;
    }
    bool isSameSnapshot(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const override
    {
        auto ta = std::dynamic_pointer_cast<ToySnapshot>(a);
        auto tb = std::dynamic_pointer_cast<ToySnapshot>(b);
        // When either side is not a ToySnapshot, null included, equality falls back to pointer
        // identity.
        if (!ta || !tb)
            return a == b;
        return ta->value == tb->value;
    }
    bool isLockedToFile() const override { return locked; }
    void setLockedToFile(bool lock) override { locked = lock; }
    void loadFromData(const QByteArray &data) override
    {
        // Records config.loading at the moment of the call so a test can check which state the
        // configuration was in while data was loaded.
        loadingWhileLoadingData << config.loading;
        config.value = QString::fromUtf8(data.startsWith("toy:") ? data.mid(4) : data);
    }

    /// Stores the path and announces a change of it.
    void setPath(const QString &newPath)
    {
        // The early return keeps an unchanged path from emitting the signal, for example closing
        // when no path was set.
        if (newPath == path)
            return;
        path = newPath;
        emit configFilePathModified();
    }

    ToyConfiguration config;
    QString path;
    QString outputDirectory;
    QString directory;
    QStringList loaded;
    QStringList savedAs;
    QStringList imported;
    QStringList exported;
    QStringList restoredSnapshots;
    bool open = true;
    bool locked = false;
    bool failSerialisation = false;
    bool changedOnDisk = false;
    bool throwOnNew = false;
    bool throwOnClose = false;
    QList<bool> loadingWhileLoadingData;
    int newCount = 0;
    int saveCount = 0;
    KvErrorInfo loadError = KvErrorInfo::success();
    KvErrorInfo importError = KvErrorInfo::success();
    KvErrorInfo exportError = KvErrorInfo::success();
    /// The result of the next save or save as in place of writing the file.
    std::optional<KvConfigSaveResult> nextSaveResult;
    KvLastSavedWithInfo lastSavedWith;
    KvLastSavedWithInfo currentSavedWith;
    config_hw::codegen::IKvConfigCodeGenerator *codeGenerator = nullptr;
    int generatedCount = 0;

private:
    KvConfigSaveResult write(const QString &filePath)
    {
        // A forced result is used once: it is cleared before returning, so the next save writes
        // the file again. A forced status of 1 leaves the path alone, while any other status
        // adopts filePath as if the write had happened.
        if (nextSaveResult) {
            const KvConfigSaveResult forced = *nextSaveResult;
            nextSaveResult.reset();
            if (forced.status != 1)
                setPath(filePath);
            return forced;
        }
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly))
            return {1, makeErrorInfo(QStringLiteral("Cannot write"))};
        file.write(config.value.toUtf8());
        file.close();
        // The path is set after writing but before generation, so a generator error returned as
        // status 2 still leaves the new path in place.
        setPath(filePath);
        if (codeGenerator) {
            // Incremented before the call, so the count includes generation attempts that fail.
            ++generatedCount;
            const KvErrorInfo generated = codeGenerator->generate(QDir(outputDirectory));
            if (generated.isError())
                return {2, generated};
        }
        return {};
    }
};

/// A derived configuration window that records its status messages and opens its members.
class ToyWindow : public KvMainWindowExt
{
public:
    void showStatusMessage(const QString &text) override
    {
        // Records the text first, then passes it to the base, so the window still shows it as
        // usual.
        statusMessages << text;
        KvMainWindowExt::showStatusMessage(text);
    }
    bool keepsUndoStorage() const override { return keepStorage; }
    bool noticesPreventSaving() const override { return preventSaving; }
    bool confirmNoticesBeforeSaving() const override { return confirmBeforeSaving; }
    KvErrorInfo saveDesignFile() override
    {
        ++designSaves;
        // designSaves is already incremented, so a test sees the attempt even when the call
        // throws.
        if (designThrows)
            throw std::runtime_error("design writer crashed");
        return designResult;
    }
    bool generationFailed() const { return codeGenerationFailed; }
    void refreshNotices() override
    {
        ++refreshCount;
        KvMainWindowExt::refreshNotices();
    }
    // These wrappers let tests reach protected base members; captureInitialState stores
    // saveState(0) in initialState.
    void captureInitialState() { initialState = saveState(0); }
    void commit() { commitEdits(); }
    void setQuiet() { interactive = false; }

    using KvMainWindowExt::actionClose;
    using KvMainWindowExt::actionExport;
    using KvMainWindowExt::actionImport;
    using KvMainWindowExt::actionSave;
    using KvMainWindowExt::reportSaveResult;
    using KvMainWindowExt::showCritical;
    using KvMainWindowExt::showErrorInfo;
    using KvMainWindowExt::actionNew;
    using KvMainWindowExt::actionOpen;
    using KvMainWindowExt::actionResetView;
    using KvMainWindowExt::actionSaveAs;
    using KvMainWindowExt::mainToolBar;

    // Every text passed to showStatusMessage, in call order.
    QStringList statusMessages;
    bool keepStorage = false;
    bool preventSaving = false;
    // Starts true, unlike the other flags, so confirmation of notices before saving stays on
    // unless a test turns it off.
    bool confirmBeforeSaving = true;
    bool designThrows = false;
    KvErrorInfo designResult = KvErrorInfo::success();
    int designSaves = 0;
    int refreshCount = 0;
};

} // namespace velden::config_toolkit::configtest
