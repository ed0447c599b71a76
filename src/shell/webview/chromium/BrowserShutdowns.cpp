#include "shell/webview/chromium/BrowserShutdowns.h"

namespace kesto::webview::chromium {

BrowserShutdowns::~BrowserShutdowns()
{
    std::list<Ending> endings;
    {
        std::lock_guard lock(m_mutex);
        endings.swap(m_endings);
    }
    for (auto& ending : endings)
        ending.thread.join();
}

void BrowserShutdowns::add(std::filesystem::path folder, std::move_only_function<void()> shutdown)
{
    std::lock_guard lock(m_mutex);
    m_endings.push_back({ std::move(folder), std::thread(std::move(shutdown)) });
}

void BrowserShutdowns::wait_for(std::filesystem::path const& folder)
{
    std::list<Ending> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_endings.begin(); it != m_endings.end();) {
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
