/*
 * Starts the program in a child process with a filtered environment and redirected streams,
 * notices its end by polling waitpid, and finds browsers under a folder by scanning /proc. start
 * prepares everything before fork. has_exited reaps the child and caches the exit code that
 * wait_for_exit, send_signal and the destructor rely on. The free functions read /proc afresh on
 * every call. browser_processes widens the command-line matches to their whole process groups, and
 * the destructor kills those.
 */
#include "ProgramProcess.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kesto::test {

namespace {

constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);
// Where the virtual desktop puts the per-user local application data of a home without
// XDG variables, and the application's identifier beneath it.
constexpr char const* DATA_FOLDER_BELOW_HOME = ".local/share/com.talvo.tourmanagement";

// The entries of this process's environment that would reach into the user's own folders
// or change the program's browser are left out; the options' entries come last.
std::vector<std::string> program_environment(ProgramProcess::Options const& options)
{
    // "HOME=" keeps other variables that merely begin with HOME. Dropping every XDG_ variable
    // makes the program fall back to paths under the home given here.
    static constexpr std::string_view LEFT_OUT[] = { "HOME=", "XDG_", "WEBVIEW2_", "KESTO_" };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view const text = *entry;
        if (std::ranges::none_of(LEFT_OUT, [&](std::string_view prefix) { return text.starts_with(prefix); }))
            entries.emplace_back(text);
    }
    // The home and the desktop are appended only after the filter has removed the caller's
    // entries, so each appears once.
    entries.push_back("HOME=" + options.home.string());
    entries.push_back("KESTO_DESKTOP=" + options.desktop);
    entries.push_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=\"--host-resolver-rules=MAP localhost:3000 127.0.0.1:" + std::to_string(options.frontend_port) + "\"");
    if (options.automation)
        entries.push_back("KESTO_WEBVIEW_AUTOMATION=true");
    entries.insert(entries.end(), options.environment.begin(), options.environment.end());
    return entries;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct ProcessInfo {
    pid_t pid { 0 };
    pid_t group { 0 };
    char state { '?' };
    std::string command_line;
};

std::vector<ProcessInfo> running_processes()
{
    std::vector<ProcessInfo> processes;
    std::error_code error;
    // Passing an error_code means that a /proc that cannot be opened gives an empty list instead
    // of an exception.
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string const name = entry.path().filename().string();
        // Only all-digit entries are processes.
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        ProcessInfo info;
        info.pid = std::stoi(name);
        // The name in parentheses may hold anything; the fields after its last ")" are
        // the state, the parent and the process group.
        std::string const stat = read_file(entry.path() / "stat");
        auto const name_end = stat.rfind(')');
        if (name_end == std::string::npos)
            continue;
        // For "123 (a) b) S 1 123 ...", what follows the last ")" reads as state S, parent 1 and
        // group 123.
        std::istringstream fields(stat.substr(name_end + 1));
        pid_t parent = 0;
        fields >> info.state >> parent >> info.group;
        // A process that vanished while being read gives an empty stat, which fails the rfind
        // above. Zombies and dead processes are left out.
        if (!fields || info.state == 'Z' || info.state == 'X')
            continue;
        info.command_line = read_file(entry.path() / "cmdline");
        // cmdline separates its arguments with NUL bytes. Turning them into spaces lets substring
        // searches such as " --type=" match across arguments.
        std::ranges::replace(info.command_line, '\0', ' ');
        processes.push_back(std::move(info));
    }
    return processes;
}

// The folder itself or anything below it: a browser names its profile, its crash reporter
// a folder in the home.
bool names_folder(ProcessInfo const& process, std::filesystem::path const& folder)
{
    return process.command_line.find(folder.string()) != std::string::npos;
}

}

std::unique_ptr<ProgramProcess> ProgramProcess::start(std::filesystem::path const& program, Options const& options)
{
    static std::atomic<unsigned> s_started { 0 };
    // The counter gives each start in this test process a file of its own, beginning with
    // "standard-error-0.txt".
    auto const error_file = options.home / ("standard-error-" + std::to_string(s_started.fetch_add(1)) + ".txt");
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> environment = program_environment(options);
    // envp and argv point into environment and path, which stay unchanged until execve.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = { path.data(), nullptr };
    // O_CLOEXEC keeps these descriptors out of the program; only the copies that dup2 makes on 0,
    // 1 and 2 survive exec.
    int const null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
    int const error_output = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (null_device < 0 || error_output < 0) {
        if (null_device >= 0)
            close(null_device);
        if (error_output >= 0)
            close(error_output);
        return nullptr;
    }
    int dead_pipe[2] = { -1, -1 };
    // The read end is closed at once, so the child writes into a pipe that has no reader. If pipe2
    // fails, dead_pipe[1] stays -1, the later dup2 fails, and standard error stays on the file.
    if (options.streams == Options::Streams::PipeWithoutReader && pipe2(dead_pipe, O_CLOEXEC) == 0)
        close(dead_pipe[0]);
    // Taken before fork so the child can tell that the test died before prctl took effect.
    pid_t const parent = getpid();
    pid_t const pid = fork();
    if (pid == 0) {
        // The program goes with the test, should the test die first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Had the parent already gone, no death signal would ever come, so the child ends here
        // instead.
        if (getppid() != parent)
            _exit(127);
        dup2(null_device, STDIN_FILENO);
        dup2(null_device, STDOUT_FILENO);
        dup2(error_output, STDERR_FILENO);
        // Closed starts from the redirections above and then closes both output descriptors.
        if (options.streams == Options::Streams::Closed) {
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        } else if (options.streams == Options::Streams::PipeWithoutReader) {
            dup2(dead_pipe[1], STDERR_FILENO);
        }
        execve(path.c_str(), argv, envp.data());
        // Reached only when execve fails; _exit skips the exit handlers the child inherited from
        // the test.
        _exit(127);
    }
    // The parent drops its copy of the write end, so only the child holds the pipe.
    if (dead_pipe[1] >= 0)
        close(dead_pipe[1]);
    close(null_device);
    close(error_output);
    if (pid < 0)
        return nullptr;
    return std::unique_ptr<ProgramProcess>(new ProgramProcess(pid, options.home, error_file));
}

ProgramProcess::~ProgramProcess()
{
    // Reaps the child after the kill, waiting up to ten seconds.
    if (!has_exited()) {
        kill(m_pid, SIGKILL);
        wait_for_exit(std::chrono::seconds(10));
    }
    // A test that failed half-way leaves no browser behind on the shared machine.
    for (pid_t const process : browser_processes(m_home))
        kill(process, SIGKILL);
}

void ProgramProcess::send_signal(int signal) const
{
    // Once the child has been reaped its pid may belong to another process, so no signal is sent
    // then.
    if (!m_exit_code)
        kill(m_pid, signal);
}

bool ProgramProcess::wait_until_signals_are_watched(std::chrono::milliseconds timeout)
{
    // In SigBlk, bit n-1 stands for signal n: with SIGHUP 1, SIGINT 2 and SIGTERM 15 the mask is
    // 0x4003.
    uint64_t const wanted = (1ULL << (SIGHUP - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && !has_exited()) {
        std::istringstream status(read_file("/proc/" + std::to_string(m_pid) + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (!line.starts_with("SigBlk:"))
                continue;
            // Skips the "SigBlk:" prefix; stoull passes over the tab and reads the rest as hex.
            uint64_t const blocked = std::stoull(line.substr(7), nullptr, 16);
            if ((blocked & wanted) == wanted)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::optional<int> ProgramProcess::wait_for_exit(std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // An exit already known returns even with a zero timeout.
    while (!has_exited()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return m_exit_code;
}

bool ProgramProcess::has_exited()
{
    if (m_exit_code)
        return true;
    int status = 0;
    // WNOHANG returns 0 while the child runs and -1 on error, and both count as running. The code
    // is cached because a reaped pid cannot be waited for again.
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    // A child killed by SIGKILL (9) gets 137.
    m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string ProgramProcess::standard_error() const
{
    return read_file(m_error_file);
}

std::filesystem::path ProgramProcess::data_folder() const
{
    return program_data_folder(m_home);
}

std::filesystem::path program_data_folder(std::filesystem::path const& home)
{
    return home / DATA_FOLDER_BELOW_HOME;
}

std::vector<pid_t> browser_processes(std::filesystem::path const& folder)
{
    // The snapshot is read once and used by both passes. Helpers that name nothing are caught
    // through the group of a process that names the folder: a browser in group 500 that names the
    // profile brings in every other member of group 500.
    auto const processes = running_processes();
    std::set<pid_t> groups;
    for (auto const& process : processes) {
        if (names_folder(process, folder))
            groups.insert(process.group);
    }
    std::vector<pid_t> found;
    for (auto const& process : processes) {
        if (names_folder(process, folder) || groups.contains(process.group))
            found.push_back(process.pid);
    }
    return found;
}

std::optional<pid_t> main_browser_process(std::filesystem::path const& folder)
{
    for (auto const& process : running_processes()) {
        bool const on_profile = process.command_line.find("--user-data-dir=" + folder.string()) != std::string::npos;
        // The profile flag without a " --type=" argument marks the main process. The first match
        // in /proc order is returned.
        if (on_profile && process.command_line.find(" --type=") == std::string::npos)
            return process.pid;
    }
    return std::nullopt;
}

bool wait_until_no_browser(std::filesystem::path const& folder, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!browser_processes(folder).empty()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
}

std::vector<pid_t> processes_in_group(pid_t group)
{
    std::vector<pid_t> found;
    for (auto const& process : running_processes()) {
        if (process.group == group)
            found.push_back(process.pid);
    }
    return found;
}

}
