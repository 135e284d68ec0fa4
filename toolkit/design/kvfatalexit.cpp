#include "toolkit/design/kvfatalexit.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace velden::config_toolkit {

namespace {

std::atomic<bool> g_fatalServerFailure{false};

std::function<void(int)> &exitOverride()
{
    static std::function<void(int)> handler;
    return handler;
}

bool eventLoopRuns()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && app->thread()->loopLevel() > 0;
}

} // namespace

bool claimFatalServerFailure()
{
    return !g_fatalServerFailure.exchange(true);
}

void endProgramAfterFatalFailure(int exitCode)
{
    if (exitOverride()) {
        exitOverride()(exitCode);
        return;
    }
    if (eventLoopRuns()) {
        QCoreApplication::exit(exitCode);
        // The loop that ends may be a dialog's before the main loop started; a loop that
        // still delivers events afterwards must not keep the program alive.
        QTimer::singleShot(0, QCoreApplication::instance(), [exitCode] {
            std::fflush(nullptr);
            std::exit(exitCode);
        });
        return;
    }
    // No loop would ever see a request to end: asking anyway would only make every later
    // dialog return at once.
    std::fflush(nullptr);
    std::exit(exitCode);
}

KvFatalExitOverride::KvFatalExitOverride(std::function<void(int)> exit)
    : m_previous(std::exchange(exitOverride(), std::move(exit)))
{
}

KvFatalExitOverride::~KvFatalExitOverride()
{
    exitOverride() = std::move(m_previous);
    g_fatalServerFailure = false;
}

} // namespace velden::config_toolkit
