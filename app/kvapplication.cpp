#include "app/kvapplication.h"

#include "toolkit/environment/kvzelenv.h"

#include <QFileOpenEvent>

#include <memory>

namespace velden::config_toolkit {

KvApplication::KvApplication(int &argc, char **argv, bool passLibraryOption) : QApplication(argc, argv)
{
    makeZelEnv(argc, argv, passLibraryOption);
}

KvApplication::~KvApplication()
{
    setZelEnv(nullptr);
}

void KvApplication::makeZelEnv(int argc, char **argv, bool passLibraryOption)
{
    setZelEnv(std::make_unique<KvZelEnv>(argc, argv, passLibraryOption));
}

bool KvApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        // Relative names resolve against the start-up folder, not the current one: opening a
        // design moves the current folder to the design's.
        const auto *openEvent = static_cast<QFileOpenEvent *>(event);
        if (!openEvent->file().isEmpty())
            emit openFile(startupDirectory().absoluteFilePath(openEvent->file()));
    }
    return QApplication::event(event);
}

} // namespace velden::config_toolkit
