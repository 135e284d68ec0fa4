#pragma once

#include <functional>
#include <future>
#include <system_error>
#include <utility>

namespace velden::config_toolkit {

/// Runs a one-time start on a thread of its own while the program goes on; without a thread
/// to run on, nothing is started. The object's end waits for the thread.
class KvBackgroundStart
{
public:
    explicit KvBackgroundStart(std::function<void()> start)
    {
        try {
            m_done = std::async(std::launch::async, std::move(start));
        } catch (const std::system_error &) {
        }
    }
    ~KvBackgroundStart() { wait(); }
    /// Returns once the start has ended (at once when none runs).
    void wait() const
    {
        if (m_done.valid())
            m_done.wait();
    }
    KvBackgroundStart(const KvBackgroundStart &) = delete;
    KvBackgroundStart &operator=(const KvBackgroundStart &) = delete;

private:
    std::future<void> m_done;
};

} // namespace velden::config_toolkit
