#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace kesto::webview::chromium {

// Browsers on their way out. Each ends on a thread of its own (a graceful close may take
// seconds), so that the main thread's loop goes on meanwhile; the owner waits for them
// when it goes, so that no profile is cut off half-written, but no longer than the time
// given: the program ending on a signal must not wait for a connection that is still busy
// reading. A shutdown not done by then is left to run on, owning all it uses.
class BrowserShutdowns {
public:
    // What a browser's shutdown takes at most: its graceful close and its termination.
    static constexpr std::chrono::milliseconds DEFAULT_LAST_WAIT { 1500 };

    explicit BrowserShutdowns(std::chrono::milliseconds last_wait = DEFAULT_LAST_WAIT)
        : m_last_wait(last_wait)
    {
    }
    ~BrowserShutdowns();

    BrowserShutdowns(BrowserShutdowns const&) = delete;
    BrowserShutdowns& operator=(BrowserShutdowns const&) = delete;

    // Runs the shutdown of the browser on the folder.
    void add(std::filesystem::path folder, std::move_only_function<void()> shutdown);
    // Returns once the browser on the folder, if one is ending, has ended: a new browser
    // on the folder must not meet the old one.
    void wait_for(std::filesystem::path const& folder);

private:
    struct Ending {
        std::filesystem::path folder;
        std::thread thread;
        std::future<void> done;
    };

    std::chrono::milliseconds m_last_wait;
    std::mutex m_mutex;
    std::list<Ending> m_endings;
};

}
