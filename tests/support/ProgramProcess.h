#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kesto::test {

// The built program in a process of its own, started as a user starts it: no arguments,
// a home of its own (so that the web data folder belongs to the test), on the virtual
// desktop unless the options say otherwise, with the development server's address
// (http://localhost:3000/) led to a loopback port. Its standard error goes to a file the test reads. It dies with the test
// process, and the destructor kills whatever of it is left, its browsers included.
class ProgramProcess {
public:
    struct Options {
        std::filesystem::path home;
        // The port that serves the development server's address.
        uint16_t frontend_port { 0 };
        // KESTO_WEBVIEW_AUTOMATION=true: the browser also listens for automation clients.
        bool automation { false };
        // Further NAME=value entries for the program's environment.
        std::vector<std::string> environment;
        // KESTO_DESKTOP: "virtual" keeps it headless whatever display the caller has;
        // "real" shows it on the display that DISPLAY names.
        std::string desktop { "virtual" };
        // Where standard output and error go: the file standard_error() reads, nowhere
        // (both closed, as `>&- 2>&-` leaves them), or a pipe whose reader is gone.
        enum class Streams { File, Closed, PipeWithoutReader };
        Streams streams { Streams::File };
    };

    // None when the process cannot be started.
    static std::unique_ptr<ProgramProcess> start(std::filesystem::path const& program, Options const& options);
    ~ProgramProcess();

    ProgramProcess(ProgramProcess const&) = delete;
    ProgramProcess& operator=(ProgramProcess const&) = delete;

    pid_t pid() const { return m_pid; }
    void send_signal(int signal) const;

    // Until the program has blocked its termination signals (its signal watcher is
    // running): a signal sent before that ends it as the system's default does.
    bool wait_until_signals_are_watched(std::chrono::milliseconds timeout);
    // The exit code once the process has ended (128 + the signal for a process killed by
    // one); none while it still runs when the time is up.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    bool has_exited();
    // Everything written to standard error so far.
    std::string standard_error() const;
    std::filesystem::path const& home() const { return m_home; }
    // The per-user web data folder on the host: what the browser's profile is.
    std::filesystem::path data_folder() const;

private:
    ProgramProcess(pid_t pid, std::filesystem::path home, std::filesystem::path error_file)
        : m_pid(pid)
        , m_home(std::move(home))
        , m_error_file(std::move(error_file))
    {
    }

    pid_t m_pid { -1 };
    std::optional<int> m_exit_code;
    std::filesystem::path m_home;
    std::filesystem::path m_error_file;
};

// The per-user web data folder of a program run with the home, without XDG variables: the
// browser's profile, named by its own command line.
std::filesystem::path program_data_folder(std::filesystem::path const& home);

// The processes of the browsers under the folder (a home): those whose command line names
// it or something below it (a profile, a crash reporter's database), and the members of
// their process groups (helpers that name nothing). Read from /proc.
std::vector<pid_t> browser_processes(std::filesystem::path const& folder);
// The browser's own process on the profile folder (not one of its helpers), if one runs.
std::optional<pid_t> main_browser_process(std::filesystem::path const& profile_folder);
// Waits until no process of a browser under the folder is left; false at the timeout.
bool wait_until_no_browser(std::filesystem::path const& folder, std::chrono::milliseconds timeout);
// The processes still alive in the process group (a browser's group keeps its id).
std::vector<pid_t> processes_in_group(pid_t group);

}
