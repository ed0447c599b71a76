#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TemporaryFolder.h"
#include "config/AppSettings.h"
#include "web/Url.h"

extern char** environ;

namespace {

constexpr auto NAVIGATION_TIMEOUT = std::chrono::seconds(120);

// A loopback port that the browser takes for its proxy: every request it makes comes here
// first, as a request line naming the host ("CONNECT app.talvo.com:443 HTTP/1.1"). Nothing
// is answered.
class LoopbackProxy {
public:
    LoopbackProxy()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_socket, 16) != 0
            || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackProxy()
    {
        for (int const connection : m_connections)
            close(connection);
        if (m_socket >= 0)
            close(m_socket);
    }

    uint16_t port() const { return m_port; }

    // Waits until a request names the host; false when the time is up first. The browser
    // makes requests of its own as well (e.g. for the network time), which are passed over.
    bool wait_for_request_to(std::string const& host, std::chrono::steady_clock::time_point deadline)
    {
        std::vector<std::string> received;
        for (;;) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            std::vector<pollfd> entries { { .fd = m_socket, .events = POLLIN, .revents = 0 } };
            for (int const connection : m_connections)
                entries.push_back({ .fd = connection, .events = POLLIN, .revents = 0 });
            if (poll(entries.data(), entries.size(), static_cast<int>(left)) <= 0)
                continue;
            if (entries[0].revents & POLLIN) {
                if (int const connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0) {
                    m_connections.push_back(connection);
                    received.emplace_back();
                }
            }
            for (size_t index = 1; index < entries.size(); ++index) {
                if (!(entries[index].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[512];
                ssize_t const count = read(entries[index].fd, buffer, sizeof(buffer));
                if (count <= 0)
                    continue;
                auto& text = received[index - 1];
                text.append(buffer, static_cast<size_t>(count));
                auto const line_end = text.find("\r\n");
                if (line_end != std::string::npos && text.substr(0, line_end).find(host) != std::string::npos)
                    return true;
            }
        }
    }

private:
    int m_socket { -1 };
    uint16_t m_port { 0 };
    std::vector<int> m_connections;
};

// This process's environment with a fresh home, the virtual desktop and the extra browser
// argument; the user's data folders follow the home.
std::vector<std::string> program_environment(std::string const& home, std::string const& browser_arguments)
{
    static constexpr std::string_view REPLACED[] = { "HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=", "KESTO_WEBVIEW_AUTOMATION=", "KESTO_DESKTOP=" };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view const text = *entry;
        if (std::ranges::none_of(REPLACED, [&](std::string_view name) { return text.starts_with(name); }))
            entries.emplace_back(text);
    }
    entries.push_back("HOME=" + home);
    // Headless, even when the benchmarks run under an X server for the display's own.
    entries.push_back("KESTO_DESKTOP=virtual");
    entries.push_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=" + browser_arguments);
    return entries;
}

}

// From the program's start (the process being spawned) to its first navigation (the
// browser asking for the front end's host), on a fresh home, so that the browser also
// creates its profile. The browser's proxy is a loopback port of this benchmark, set
// through the browser arguments the environment may add; nothing answers there. Each run
// ends with SIGTERM, which the program treats as the user closing the window.
static void BM_ProgramStartToFirstNavigation(benchmark::State& state)
{
    auto const frontend = kesto::web::parse_url(std::string(kesto::config::PRODUCTION_FRONTEND_URL));
    if (!frontend) {
        state.SkipWithError("the front end's address does not parse");
        return;
    }
    for (auto _ : state) {
        kesto::test::TemporaryFolder home("kesto-bench-home-");
        LoopbackProxy proxy;
        if (home.path().empty() || proxy.port() == 0) {
            state.SkipWithError("no home folder or loopback port");
            return;
        }
        auto environment = program_environment(home.path().string(), "--proxy-server=http://127.0.0.1:" + std::to_string(proxy.port()));
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = KESTO_PROGRAM_PATH;
        char* argv[] = { program.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        auto const started = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int const spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError("the program could not be started");
            return;
        }
        bool const navigated = proxy.wait_for_request_to(frontend->hostname(), started + NAVIGATION_TIMEOUT);
        auto const elapsed = std::chrono::steady_clock::now() - started;

        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!navigated) {
            state.SkipWithError("the program did not navigate in time");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}
BENCHMARK(BM_ProgramStartToFirstNavigation)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
