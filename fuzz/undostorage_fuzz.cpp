// The undo storage file lives in the user's configuration folder and may be cut off or
// written by another build: loading arbitrary bytes must never crash, and a load either
// restores a consistent stack or leaves a reset one.
#include "tests/windows/kvconfigtoys.h"

#include "fuzz/fuzzscratchfile.h"

#include <QApplication>
#include <QSaveFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::configtest;

namespace {
struct Setup
{
    Setup()
    {
        // The storage path is computed once, so the configuration folder is redirected first.
        qputenv("XDG_CONFIG_HOME", kvfuzz::scratchFolder().path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "undostorage_fuzz";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        window = new ToyWindow;
        window->setQuiet();
        window->setConfigFileManager(&manager);
        path = KvConfigUndoStack::undoStorageFilePath();
    }
    QApplication *app = nullptr;
    ToyFileManager manager;
    ToyWindow *window = nullptr;
    QString path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup *setup = new Setup;
    {
        QDir().mkpath(QFileInfo(setup->path).absolutePath());
        QSaveFile file(setup->path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file.commit())
            std::abort();
    }
    setup->manager.config.value = QStringLiteral("start");
    KvConfigUndoStack *stack = setup->window->configUndoStack();
    const bool loaded = stack->loadUndoStorage();
    if (stack->count() > KvConfigUndoStack::undoLimitCount || stack->index() < 0 || stack->index() > stack->count())
        std::abort();
    if (!loaded && (stack->count() != 0 || stack->baselineState() != QByteArray("toy:start")))
        std::abort();
    if (loaded && !stack->saveUndoStorage())
        std::abort();
    return 0;
}
