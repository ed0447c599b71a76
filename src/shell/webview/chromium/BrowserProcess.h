#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/Result.h"

namespace kesto::webview::chromium {

// A browser process in a process group of its own, so that ending it takes its helper
// processes along. Destroying the object ends the group and reaps the child: no browser
// process outlives its owner.
class BrowserProcess {
public:
    struct Started;

    // Starts the executable with the arguments (no shell). The browser gets one end of a
    // socket pair on descriptors 3 and 4 (the protocol pipe's read and write ends); the
    // other end is returned. Standard streams go to /dev/null.
    static Result<Started> start(std::filesystem::path const& executable, std::vector<std::string> const& arguments);

    BrowserProcess(BrowserProcess&& other) noexcept;
    BrowserProcess& operator=(BrowserProcess&&) = delete;
    BrowserProcess(BrowserProcess const&) = delete;
    ~BrowserProcess();

    pid_t pid() const { return m_pid; }

    // Waits up to the timeout for the process to exit on its own; true once it has.
    bool wait_for_exit(std::chrono::milliseconds timeout);

    // Asks the group to end, then forces it after a grace period, and reaps the child.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(3));

private:
    explicit BrowserProcess(pid_t pid)
        : m_pid(pid)
    {
    }

    pid_t m_pid { -1 };
    bool m_reaped { false };
};

struct BrowserProcess::Started {
    BrowserProcess process;
    int protocol_socket { -1 };
};

// Runs the executable and returns what it wrote to standard output; none when it cannot
// start, fails, or takes longer than the timeout (it is killed then).
std::optional<std::string> run_for_output(std::filesystem::path const& executable, std::vector<std::string> const& arguments, std::chrono::milliseconds timeout);

}
