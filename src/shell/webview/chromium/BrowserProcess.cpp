/*
 * Starts the browser and other programs as children in process groups of their own, and ends and
 * reaps them. spawn forks and executes with the standard streams and protocol descriptors already
 * in place; BrowserProcess::start gives it one end of a socket pair, and run_for_output one end of
 * a pipe that it reads until end of file. reap and wait_for_child poll waitpid so that an exit can
 * be awaited up to a deadline. A BrowserProcess owns its pid: terminate signals the whole group,
 * SIGTERM before SIGKILL, and the destructor calls it.
 */
#include "shell/webview/chromium/BrowserProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kesto::webview::chromium {

namespace {

struct ChildDescriptors {
    // Becomes descriptors 3 and 4; -1 for none.
    int protocol { -1 };
    // Becomes standard output; -1 for /dev/null.
    int output { -1 };
};

// After fork only async-signal-safe calls are allowed, so everything the child needs is
// prepared before it.
Result<pid_t> spawn(std::filesystem::path const& executable, std::vector<std::string> const& arguments, ChildDescriptors descriptors)
{
    std::string const path = executable.string();
    // argv is built before fork because allocating in the child is not async-signal-safe; its
    // pointers refer to path and arguments, which stay alive until execve.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // One descriptor serves as stdin and stderr, and as stdout when no output is given.
    int const null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_device < 0)
        return failure(std::string("cannot open /dev/null: ") + std::strerror(errno));
    // Taken before fork so that the child can tell whether its parent died before PR_SET_PDEATHSIG
    // was set.
    pid_t const parent = getpid();

    pid_t const pid = fork();
    if (pid < 0) {
        int const error = errno;
        close(null_device);
        return failure(std::string("cannot start the browser: ") + std::strerror(error));
    }
    if (pid == 0) {
        // Both sides call setpgid, so the group exists whichever side runs first, and kill(-pid)
        // in the parent reaches the browser and its helpers.
        setpgid(0, 0);
        // The browser also ends if this process dies without cleaning up.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the death signal would never come, so the
        // child gives up.
        if (getppid() != parent)
            _exit(127);
        // A blocked mask and ignored signals survive execve, so the browser starts with nothing
        // blocked and these dispositions back at their defaults.
        sigset_t empty;
        sigemptyset(&empty);
        sigprocmask(SIG_SETMASK, &empty, nullptr);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (int signal_number : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD })
            sigaction(signal_number, &default_action, nullptr);
        // Move the descriptors above the ones they replace first, so that a source that
        // already is 3 or 4 is not closed by its own dup2.
        int const protocol = descriptors.protocol >= 0 ? fcntl(descriptors.protocol, F_DUPFD, 10) : -1;
        int const output = descriptors.output >= 0 ? fcntl(descriptors.output, F_DUPFD, 10) : null_device;
        dup2(null_device, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(null_device, STDERR_FILENO);
        if (protocol >= 0) {
            dup2(protocol, 3);
            dup2(protocol, 4);
        }
        // Closes everything from 5 upward (from 3 without a protocol), including the copies at 10
        // and above and any descriptor inherited without close-on-exec.
        syscall(SYS_close_range, protocol >= 0 ? 5U : 3U, ~0U, 0U);
        execve(path.c_str(), argv.data(), environ);
        _exit(127);
    }
    setpgid(pid, pid);
    close(null_device);
    return pid;
}

// True when the child is gone, whether reaped now or elsewhere (ECHILD); false only when WNOHANG
// finds it still running. EINTR retries.
bool reap(pid_t pid, int options)
{
    while (true) {
        int status = 0;
        pid_t const result = waitpid(pid, &status, options);
        if (result == pid)
            return true;
        if (result == 0)
            return false;
        if (errno == EINTR)
            continue;
        // ECHILD: reaped elsewhere (or SIGCHLD ignored), so it is gone too.
        return true;
    }
}

// Polls every 5 ms until the deadline; a zero timeout checks once.
bool wait_for_child(pid_t pid, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (reap(pid, WNOHANG))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}

Result<BrowserProcess::Started> BrowserProcess::start(std::filesystem::path const& executable, std::vector<std::string> const& arguments)
{
    // SOCK_CLOEXEC keeps the parent's end out of the browser. The child's end is copied onto 3 and
    // 4 in spawn, and the parent then closes its own copy, so the browser's exit shows as end of
    // file.
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return failure(std::string("cannot create the browser's pipe: ") + std::strerror(errno));
    auto pid = spawn(executable, arguments, { .protocol = sockets[1] });
    close(sockets[1]);
    if (!pid) {
        close(sockets[0]);
        return std::unexpected(pid.error());
    }
    return Started { BrowserProcess(*pid), sockets[0] };
}

// The moved-from object gets pid -1, so its terminate and destructor do nothing.
BrowserProcess::BrowserProcess(BrowserProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_reaped(other.m_reaped)
{
}

BrowserProcess::~BrowserProcess()
{
    terminate();
}

bool BrowserProcess::wait_for_exit(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0 || m_reaped)
        return true;
    m_reaped = wait_for_child(m_pid, timeout);
    return m_reaped;
}

void BrowserProcess::terminate(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    // A child that has already exited is only reaped: no SIGTERM and no grace wait.
    if (!wait_for_exit(std::chrono::milliseconds(0))) {
        kill(-m_pid, SIGTERM);
        if (!wait_for_exit(grace)) {
            kill(-m_pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait returns.
            reap(m_pid, 0);
        }
    }
    // Helpers still in the group after the browser has gone have nobody to serve.
    kill(-m_pid, SIGKILL);
    // With -1, later terminate calls, the destructor's included, return at once.
    m_pid = -1;
}

std::optional<std::string> run_for_output(std::filesystem::path const& executable, std::vector<std::string> const& arguments, std::chrono::milliseconds timeout)
{
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        return std::nullopt;
    auto pid = spawn(executable, arguments, { .output = pipe_ends[1] });
    close(pipe_ends[1]);
    if (!pid) {
        close(pipe_ends[0]);
        return std::nullopt;
    }
    std::string output;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    bool complete = false;
    // Reads until end of file or the deadline; poll gets only the milliseconds left, so the total
    // wait stays within the timeout.
    while (true) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd descriptor { pipe_ends[0], POLLIN, 0 };
        int const ready = poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        ssize_t const count = read(pipe_ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Only end of file, with every writer closed, counts as complete; a read error does
            // not.
            complete = count == 0;
            break;
        }
        output.append(buffer, static_cast<size_t>(count));
    }
    close(pipe_ends[0]);
    int status = 0;
    // After end of file the child has two more seconds to exit; otherwise, or on timeout or error,
    // its group is killed, the child reaped and the output dropped.
    if (!complete || !wait_for_child(*pid, std::chrono::seconds(2))) {
        kill(-*pid, SIGKILL);
        waitpid(*pid, &status, 0);
        return std::nullopt;
    }
    return output;
}

}
