#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace kesto::webview::chromium {

// Browsers on their way out. Each ends on a thread of its own (a graceful close may take
// seconds), so that the main thread's loop goes on meanwhile; the owner waits for all of
// them when it goes, so that no profile is cut off half-written.
class BrowserShutdowns {
public:
    BrowserShutdowns() = default;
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
    };

    std::mutex m_mutex;
    std::list<Ending> m_endings;
};

}
