/*
 * Runs each browser shutdown on its own thread, kept with its profile folder in a list under a
 * mutex. The destructor waits for what remains until one shared deadline and detaches the rest.
 */
#include "shell/webview/chromium/BrowserShutdowns.h"

namespace kesto::webview::chromium {

BrowserShutdowns::~BrowserShutdowns()
{
    std::list<Ending> endings;
    {
        std::lock_guard lock(m_mutex);
        endings.swap(m_endings);
    }
    // The deadline is shared, so the whole wait is at most m_last_wait: three endings under 1500
    // ms wait 1500 ms in total, not 4500.
    auto const deadline = std::chrono::steady_clock::now() + m_last_wait;
    for (auto& ending : endings) {
        if (ending.done.wait_until(deadline) == std::future_status::ready)
            ending.thread.join();
        else
            ending.thread.detach();
    }
}

void BrowserShutdowns::add(std::filesystem::path folder, std::move_only_function<void()> shutdown)
{
    // The future lets the destructor wait with a time limit, which a thread's join cannot do.
    std::packaged_task<void()> task(std::move(shutdown));
    auto done = task.get_future();
    std::lock_guard lock(m_mutex);
    m_endings.push_back({ std::move(folder), std::thread(std::move(task)), std::move(done) });
}

void BrowserShutdowns::wait_for(std::filesystem::path const& folder)
{
    std::list<Ending> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_endings.begin(); it != m_endings.end();) {
            // After the splice, it points into ended, so stepping it would walk the wrong list.
            auto next = std::next(it);
            if (it->folder == folder)
                ended.splice(ended.end(), m_endings, it);
            it = next;
        }
    }
    // Joined outside the lock: a shutdown never needs it, but add() from another thread might.
    for (auto& ending : ended)
        ending.thread.join();
}

}
