#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackHttpServer.h"
#include "ProgramProcess.h"
#include "TemporaryFolder.h"
#include "base/Json.h"

// The program itself (its development variant, whose window opens the development server's
// address) against pages served from loopback, as a user meets it from outside: how it
// ends, what it writes to standard error, and which browser processes it leaves behind.

using namespace kesto;
using test::ProgramProcess;

namespace {

using namespace std::chrono_literals;

// Generous: the machine may be busy, and the browser starts with a fresh profile.
constexpr auto START_TIMEOUT = 120s;
constexpr auto EXIT_TIMEOUT = 60s;
// How long a browser may survive its program.
constexpr auto BROWSER_SURVIVAL = 5s;

constexpr char const* PLAIN_PAGE = "<!doctype html><title>front</title><p>front end";

class ProgramLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_home.path().empty());
        m_server.serve("/", PLAIN_PAGE);
    }

    std::unique_ptr<ProgramProcess> start(bool automation = false)
    {
        auto program = ProgramProcess::start(KESTO_DEVELOPMENT_PROGRAM, { .home = m_home.path(), .frontend_port = m_server.port(), .automation = automation, .environment = {} });
        EXPECT_TRUE(program) << "the program did not start";
        return program;
    }

    size_t requests_for(std::string const& path) const
    {
        auto const paths = m_server.requested_paths();
        return static_cast<size_t>(std::ranges::count(paths, path));
    }

    // Until the path has been asked for `count` times; false when the program ends first
    // or the time is up.
    bool wait_for_request(ProgramProcess& program, std::string const& path, size_t count = 1, std::chrono::milliseconds timeout = START_TIMEOUT)
    {
        auto const deadline = std::chrono::steady_clock::now() + timeout;
        while (requests_for(path) < count) {
            if (program.has_exited() || std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Until a browser runs on the program's folder; false when the program ends first.
    bool wait_for_browser(ProgramProcess& program)
    {
        auto const deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
        while (!test::main_browser_process(program.data_folder())) {
            if (program.has_exited() || std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    test::TemporaryFolder m_home { "kesto-program-" };
    test::LoopbackHttpServer m_server;
};

// The pages of the automation port that are pages (not workers and the like).
size_t listed_pages(std::filesystem::path const& data_folder)
{
    std::ifstream port_file(data_folder / "DevToolsActivePort");
    unsigned port = 0;
    if (!(port_file >> port))
        return 0;
    auto const listing = test::http_get(static_cast<uint16_t>(port), "/json/list");
    if (!listing || listing->status != 200)
        return 0;
    auto const targets = Json::parse(listing->body, nullptr, false);
    if (!targets.is_array())
        return 0;
    return static_cast<size_t>(std::ranges::count_if(targets, [](Json const& target) { return target.value("type", "") == "page"; }));
}

}

TEST_F(ProgramLifecycle, ASignalDuringStartUpEndsItCleanly)
{
    enum class Moment {
        // Start-up has begun: the context, the runtime probe.
        SignalsWatched,
        // The browser is starting for the window.
        BrowserStarting,
    };
    struct Case {
        int signal;
        Moment moment;
    };
    for (auto const& [signal, moment] : { Case { SIGINT, Moment::SignalsWatched }, Case { SIGTERM, Moment::BrowserStarting } }) {
        SCOPED_TRACE(signal);
        auto program = start();
        ASSERT_TRUE(program);
        ASSERT_TRUE(program->wait_until_signals_are_watched(START_TIMEOUT));
        if (moment == Moment::BrowserStarting)
            ASSERT_TRUE(wait_for_browser(*program)) << program->standard_error();
        program->send_signal(signal);

        EXPECT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 0) << program->standard_error();
        EXPECT_EQ(program->standard_error(), "");
        EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL));
    }
}

TEST_F(ProgramLifecycle, TerminationSignalsCloseTheWindowAndEndTheProgram)
{
    // SIGHUP: the terminal that started the program was closed.
    for (int const signal : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal);
        auto program = start();
        ASSERT_TRUE(program);
        ASSERT_TRUE(wait_for_request(*program, "/", requests_for("/") + 1)) << program->standard_error();
        program->send_signal(signal);

        EXPECT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 0) << program->standard_error();
        EXPECT_EQ(program->standard_error(), "");
        EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL));
    }
}

TEST_F(ProgramLifecycle, TheBrowserProfileIsTheFolderTheUserDataVariableNames)
{
    auto const named = m_home.path() / "named" / "profile";
    auto program = ProgramProcess::start(KESTO_DEVELOPMENT_PROGRAM,
        { .home = m_home.path(), .frontend_port = m_server.port(), .automation = false, .environment = { "WEBVIEW2_USER_DATA_FOLDER=" + named.string() } });
    ASSERT_TRUE(program);
    ASSERT_TRUE(wait_for_request(*program, "/")) << program->standard_error();

    EXPECT_TRUE(test::main_browser_process(named));
    EXPECT_FALSE(test::main_browser_process(program->data_folder()));
    // The browser keeps its state there, not in the program's own data folder.
    EXPECT_TRUE(std::filesystem::is_directory(named / "Default"));
    EXPECT_FALSE(std::filesystem::exists(program->data_folder() / "Default"));

    program->send_signal(SIGTERM);
    EXPECT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 0) << program->standard_error();
    EXPECT_EQ(program->standard_error(), "");
    EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL));
}

TEST_F(ProgramLifecycle, ATerminationSignalEndsTheProgramWithLargeBodiesInFlight)
{
    // Raw bytes far above the size limit and JSON just below it, neither awaited.
    m_server.serve("/", R"(<!doctype html><script>
        const send = (type, body) => fetch('http://ipc.localhost/plugin%3Apath%7Cjoin', {
            method: 'POST',
            headers: { 'Content-Type': type, 'Kesto-Callback': '1', 'Kesto-Error': '2', 'Kesto-Invoke-Key': 'any' },
            body,
        }).catch(() => 0);
        send('application/octet-stream', new Uint8Array(100 * 1024 * 1024));
        send('application/json', '{"paths":["' + 'a'.repeat(32 * 1024 * 1024 - 100) + '"]}');
        fetch('/sending');
        </script>)");
    m_server.serve("/sending", "");
    auto program = start();
    ASSERT_TRUE(program);
    ASSERT_TRUE(wait_for_request(*program, "/sending")) << program->standard_error();
    program->send_signal(SIGTERM);

    EXPECT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 0) << program->standard_error();
    EXPECT_EQ(program->standard_error(), "");
    EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL));
}

TEST_F(ProgramLifecycle, WithoutStandardStreamsOrWithADeadLoggerAFloodOfWrongKeysEndsNothing)
{
    // A foreign frame posts calls with a wrong key, each worth a line on standard error;
    // the front end goes on calling meanwhile.
    m_server.serve("/flood.html", R"(<!doctype html><script>
        for (let n = 0; n < 300; n++)
            window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback: 1, error: 2, payload: {}, __KESTO_INVOKE_KEY__: 'wrong' }));
        fetch('/flooded');
        </script>)");
    m_server.serve("/flooded", "");
    m_server.serve("/answered", "");
    m_server.serve("/", R"(<!doctype html><script>
        setInterval(() => window.__KESTO_INTERNALS__.invoke('plugin:app|version').then(() => fetch('/answered')), 100);
        </script><iframe src=")" + m_server.origin() + R"(flood.html"></iframe>)");
    for (auto const streams : { ProgramProcess::Options::Streams::Closed, ProgramProcess::Options::Streams::PipeWithoutReader }) {
        size_t const flooded = requests_for("/flooded");
        auto program = ProgramProcess::start(KESTO_DEVELOPMENT_PROGRAM, { .home = m_home.path(), .frontend_port = m_server.port(), .streams = streams });
        ASSERT_TRUE(program);
        ASSERT_TRUE(wait_for_request(*program, "/flooded", flooded + 1)) << "exit " << program->wait_for_exit(0ms).value_or(-1);
        size_t const answered = requests_for("/answered");
        EXPECT_TRUE(wait_for_request(*program, "/answered", answered + 10)) << "exit " << program->wait_for_exit(0ms).value_or(-1);
        program->send_signal(SIGTERM);
        EXPECT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 0);
        EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL));
    }
}

TEST_F(ProgramLifecycle, ASecondSignalEndsAProgramWhosePagePreventsTheClose)
{
    m_server.serve("/", R"(<!doctype html><script>
        const internals = window.__KESTO_INTERNALS__;
        const handler = internals.transformCallback(() => fetch('/heard-close'));
        internals.invoke('plugin:event|listen', { event: 'kesto://close-requested', target: { kind: 'Window', label: 'main' }, handler })
            .then(() => fetch('/listening'));
        </script>)");
    m_server.serve("/listening", "");
    m_server.serve("/heard-close", "");
    auto program = start();
    ASSERT_TRUE(program);
    ASSERT_TRUE(wait_for_request(*program, "/listening")) << program->standard_error();

    // The first Ctrl+C is a close request, which the page's listener prevents.
    program->send_signal(SIGINT);
    ASSERT_TRUE(wait_for_request(*program, "/heard-close")) << program->standard_error();
    EXPECT_EQ(program->wait_for_exit(2s), std::nullopt);

    program->send_signal(SIGINT);
    EXPECT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 0) << program->standard_error();
    EXPECT_EQ(program->standard_error(), "");
    EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL));
}

TEST_F(ProgramLifecycle, NoBrowserOutlivesAKilledProgram)
{
    auto program = start();
    ASSERT_TRUE(program);
    ASSERT_TRUE(wait_for_request(*program, "/")) << program->standard_error();
    auto const browser = test::main_browser_process(program->data_folder());
    ASSERT_TRUE(browser);

    program->send_signal(SIGKILL);
    auto const killed = std::chrono::steady_clock::now();
    ASSERT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 128 + SIGKILL);
    EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL)) << test::browser_processes(program->home()).size() << " left";
    // The browser's helpers too: they are in its process group, and go a moment after it.
    while (!test::processes_in_group(*browser).empty() && std::chrono::steady_clock::now() - killed < BROWSER_SURVIVAL)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(test::processes_in_group(*browser), std::vector<pid_t> {});
}

TEST_F(ProgramLifecycle, ASecondCopyOnTheSameDataFolderFailsAtOnceAndLeavesTheFirstAlone)
{
    auto first = start(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(wait_for_request(*first, "/")) << first->standard_error();

    auto second = start();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait_for_exit(EXIT_TIMEOUT), 101);
    std::string const error = second->standard_error();
    EXPECT_EQ(std::ranges::count(error, '\n'), 1) << error;
    EXPECT_TRUE(error.ends_with("\n")) << error;
    EXPECT_NE(error.find(first->data_folder().string() + " is in use by another running copy of the program"), std::string::npos) << error;

    // The first copy runs on with its one page, and nothing more was loaded.
    EXPECT_FALSE(first->has_exited());
    EXPECT_EQ(listed_pages(first->data_folder()), 1u);
    EXPECT_EQ(requests_for("/"), 1u);

    first->send_signal(SIGTERM);
    EXPECT_EQ(first->wait_for_exit(EXIT_TIMEOUT), 0) << first->standard_error();
    EXPECT_EQ(first->standard_error(), "");
}

TEST_F(ProgramLifecycle, ABrowserThatDiesIsReplacedAtTheAddressTheWebViewShowed)
{
    m_server.serve("/", "<!doctype html><script>location.replace('/second.html')</script>");
    // The page moves within its document, as a single-page front end does. The program can
    // only know the address once the browser has told it: the page signals after a round
    // trip through the program and a pause, so that the move's report is surely in.
    m_server.serve("/second.html", R"(<!doctype html><script>
        history.pushState({}, '', '/third.html');
        window.__KESTO_INTERNALS__.invoke('plugin:app|version').finally(() => setTimeout(() => fetch('/moved'), 500));
        </script>)");
    m_server.serve("/third.html", PLAIN_PAGE);
    m_server.serve("/moved", "");
    auto program = start();
    ASSERT_TRUE(program);
    ASSERT_TRUE(wait_for_request(*program, "/moved")) << program->standard_error();

    auto const browser = test::main_browser_process(program->data_folder());
    ASSERT_TRUE(browser);
    kill(*browser, SIGKILL);
    ASSERT_TRUE(wait_for_request(*program, "/third.html")) << program->standard_error();
    EXPECT_EQ(requests_for("/"), 1u);
    EXPECT_EQ(requests_for("/second.html"), 1u);
    EXPECT_FALSE(program->has_exited());
    std::string const recovered = program->standard_error();
    EXPECT_EQ(std::ranges::count(recovered, '\n'), 1) << recovered;

    // Dying again within the minute ends the program with one more line.
    auto const replacement = test::main_browser_process(program->data_folder());
    ASSERT_TRUE(replacement);
    EXPECT_NE(*replacement, *browser);
    kill(*replacement, SIGKILL);
    EXPECT_EQ(program->wait_for_exit(EXIT_TIMEOUT), 101);
    std::string const error = program->standard_error();
    ASSERT_TRUE(error.starts_with(recovered)) << error;
    std::string const last_line = error.substr(recovered.size());
    EXPECT_EQ(std::ranges::count(last_line, '\n'), 1) << error;
    EXPECT_NE(last_line.find("again within a minute"), std::string::npos) << error;
    EXPECT_TRUE(test::wait_until_no_browser(program->home(), BROWSER_SURVIVAL));
}
