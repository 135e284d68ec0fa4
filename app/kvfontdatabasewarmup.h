#pragma once

#include <QFontDatabase>

#include <future>
#include <system_error>

namespace velden::config_toolkit {

/// Fills the font database (fontconfig reading its configuration) on a thread of its own
/// while the window is built; the first font the window measures waits for it under the
/// database's own lock. Made after the application object and ended before it; nothing may
/// end the process while it runs.
class KvFontDatabaseWarmUp
{
public:
    KvFontDatabaseWarmUp()
    {
        try {
            m_done = std::async(std::launch::async, [] { QFontDatabase::families(); });
        } catch (const std::system_error &) {
        }
    }
    ~KvFontDatabaseWarmUp()
    {
        if (m_done.valid())
            m_done.wait();
    }
    KvFontDatabaseWarmUp(const KvFontDatabaseWarmUp &) = delete;
    KvFontDatabaseWarmUp &operator=(const KvFontDatabaseWarmUp &) = delete;

private:
    std::future<void> m_done;
};

} // namespace velden::config_toolkit
