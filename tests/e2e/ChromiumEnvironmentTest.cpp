/*
 * Tests the Chromium environment layer directly, below the application. They cover one browser per
 * profile folder, storage that survives the browser, the automation endpoint, how browser and
 * renderer deaths reach pages, when the browser process ends, and where the runtime and its extra
 * arguments come from. Process checks scan /proc and wait until the browser's process group has no
 * live member. ScopedVariable sets a WEBVIEW2_* variable for one case and restores it afterwards.
 */
#include "ChromiumFixture.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "base/Json.h"

using namespace kesto;
using namespace kesto::test;

namespace {

struct ProcessEntry {
    pid_t pid { 0 };
    char state { 0 };
    // The process group id, the fifth field of the stat line.
    pid_t group { 0 };
};

std::vector<ProcessEntry> processes()
{
    std::vector<ProcessEntry> entries;
    // Entries without a readable stat file, such as plain files or a process that has just exited,
    // fail the getline below and are skipped.
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces, so read after ')'.
        ProcessEntry process;
        process.pid = std::stoi(line);
        // The name may itself hold ')', so the last one is used; "+2" skips ") ". For example, "42
        // (a) b) S 1 42" leaves "S 1 42".
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        pid_t parent = 0;
        // The parent id is read only to get past it to the group.
        fields >> process.state >> parent >> process.group;
        entries.push_back(std::move(process));
    }
    return entries;
}

// No live process is left in the browser's group. Helpers that outlived the browser are
// reaped by the system's first process, so zombies waiting for it do not count.
bool no_live_member(pid_t group)
{
    // The tests pass the browser's process id here, so the group looked for is the one the browser
    // leads.
    return std::ranges::none_of(processes(), [&](auto const& process) { return process.group == group && process.state != 'Z'; });
}

// The process exists and has not exited: a zombie is not alive.
bool is_alive(pid_t pid)
{
    // 'X' (dead) is excluded along with zombies.
    return std::ranges::any_of(processes(), [&](auto const& process) { return process.pid == pid && process.state != 'Z' && process.state != 'X'; });
}

// Killed helpers take a moment to finish exiting.
bool process_group_gone(pid_t group)
{
    // Polled every 20 ms, for up to five seconds.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!no_live_member(group)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(char const* name, std::optional<std::string> const& value)
        : m_name(name)
    {
        // The old value is saved before anything changes, so the destructor can restore it.
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        // A variable that did not exist before is removed again rather than left set.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    char const* m_name;
    std::optional<std::string> m_old;
};

}

TEST_F(ChromiumTest, StorageIsSharedWithinAFolderAndSurvivesTheBrowser)
{
    server.serve("/page.html", "<!doctype html><title>page</title>");
    std::string const url = server.origin() + "page.html";
    pid_t first_browser = -1;
    {
        auto first = open_environment(options_for(folder.path()));
        // The same folder written with "/./" and a trailing separator must still resolve to the
        // first environment.
        auto again = engine.create_environment(options_for(folder.path() / "." / ""));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->get(), first.get()) << "one browser per folder";
        first_browser = first->browser_process_id();

        auto writer = open_page(first);
        auto reader = open_page(first);
        ASSERT_TRUE(load(writer, url));
        // A max-age keeps the cookie after the browser ends; a session cookie would not survive.
        ASSERT_TRUE(evaluate(writer, "localStorage.setItem('kept', 'across runs'); document.cookie = 'c=1; max-age=3600'; 0").has_value());
        ASSERT_TRUE(load(reader, url));
        // evaluate returns the value as JSON text, hence the quoted string.
        EXPECT_EQ(evaluate(reader, "localStorage.getItem('kept')").value_or(""), "\"across runs\"");
    }
    // Every owner has gone: the browser has ended, and a new one starts on the same folder.
    EXPECT_TRUE(process_group_gone(first_browser));
    auto second = open_environment(options_for(folder.path()));
    ASSERT_TRUE(second);
    // A new process id shows that a new browser started, not that the old one was reused.
    EXPECT_NE(second->browser_process_id(), first_browser);
    auto page = open_page(second);
    ASSERT_TRUE(load(page, url));
    EXPECT_EQ(evaluate(page, "localStorage.getItem('kept') + ';' + document.cookie").value_or(""), "\"across runs;c=1\"");
}

TEST_F(ChromiumTest, AutomationMarkOpensALoopbackEndpoint)
{
    // The fixture's default environment was opened without the automation mark.
    EXPECT_FALSE(environment()->automation_endpoint().has_value());

    auto options = options_for(folder.path());
    options.open_to_automation = true;
    auto open = open_environment(options);
    ASSERT_TRUE(open && open->automation_endpoint());
    std::string const& endpoint = *open->automation_endpoint();
    // The endpoint must be on loopback, with nothing else in the address.
    ASSERT_TRUE(std::regex_match(endpoint, std::regex(R"(http://127\.0\.0\.1:\d+)"))) << endpoint;
    // Standard clients find the port in the profile folder too.
    std::ifstream port_file(folder.path() / "DevToolsActivePort");
    std::string port;
    ASSERT_TRUE(std::getline(port_file, port));
    EXPECT_EQ("http://127.0.0.1:" + port, endpoint);

    auto version = http_get(static_cast<uint16_t>(std::stoi(port)), "/json/version");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->status, 200);
    auto const description = Json::parse(version->body, nullptr, false);
    EXPECT_TRUE(description.value("webSocketDebuggerUrl", "").starts_with("ws://127.0.0.1:" + port + "/devtools/browser/")) << version->body;
}

TEST_F(ChromiumTest, ABrowserThatDiesFailsItsPagesWithoutHanging)
{
    auto first = open_page();
    auto second = open_page();
    server.serve("/page.html", "<!doctype html><title>page</title>");
    ASSERT_TRUE(load(first, server.origin() + "page.html"));

    std::optional<Result<std::string>> pending;
    // The endless loop keeps the first page's script pending, so the kill catches it in the middle
    // of a call.
    first.controller->execute_script("for (;;) {}", [&](Result<std::string> result) { pending = std::move(result); });
    loop.run_for(std::chrono::milliseconds(200));
    pid_t const browser = environment()->browser_process_id();
    // SIGKILL leaves the browser no chance to end its pages in order.
    ASSERT_EQ(kill(browser, SIGKILL), 0);

    ASSERT_TRUE(loop.run_until([&] { return pending.has_value() && first.events->count("failed") && second.events->count("failed"); }));
    // The pending script ends with an error rather than hanging.
    EXPECT_FALSE(pending->has_value());
    EXPECT_EQ(first.events->count("failed"), 1u);
    // The second page refuses further work at once.
    EXPECT_FALSE(second.controller->navigate(server.origin()).has_value());
    EXPECT_FALSE(evaluate(second, "1").has_value());

    // The next environment on the folder is a new browser.
    first.controller.reset();
    second.controller.reset();
    // Once the pages and the fixture's reference are gone, the dead browser's environment can go,
    // and the next open_page starts a fresh browser.
    release_environment();
    EXPECT_TRUE(process_group_gone(browser));
    auto page = open_page();
    ASSERT_TRUE(load(page, server.origin() + "page.html"));
    EXPECT_NE(environment()->browser_process_id(), browser);
}

TEST_F(ChromiumTest, ARendererThatDiesFailsItsPageAndNotTheBrowser)
{
    auto environment = open_environment(options_for(folder.path()));
    ASSERT_TRUE(environment);
    auto page = open_page(environment);
    server.serve("/page.html", "<!doctype html><title>page</title>");
    ASSERT_TRUE(load(page, server.origin() + "page.html"));

    // The browser's debugging address crashes the page's own renderer and no other.
    ASSERT_TRUE(page.controller->navigate("chrome://crash").has_value());
    ASSERT_TRUE(loop.run_until([&] { return page.events->count("failed") == 1; }));
    EXPECT_FALSE(evaluate(page, "1").has_value());

    // The browser goes on: a new page on it works.
    page.controller->close();
    auto next = open_page(environment);
    ASSERT_TRUE(load(next, server.origin() + "page.html"));
    EXPECT_EQ(evaluate(next, "document.title").value_or(""), "\"page\"");
}

TEST_F(ChromiumTest, TheBrowserEndsWithItsLastOwner)
{
    pid_t browser = -1;
    {
        auto page = open_page();
        browser = environment()->browser_process_id();
        // Only the page still owns the environment after this release.
        release_environment();
        // The page still holds the environment.
        EXPECT_TRUE(is_alive(browser));
        page.controller->close();
    }
    EXPECT_TRUE(process_group_gone(browser));
}

TEST_F(ChromiumTest, RuntimeVersionComesFromTheNamedFolderOrTheInstalledBrowser)
{
    auto const installed = engine.installed_runtime_version();
    ASSERT_TRUE(installed.has_value());
    EXPECT_TRUE(std::regex_match(*installed, std::regex(R"(\d+(\.\d+)+)"))) << *installed;

    auto const executable = webview::chromium::find_browser_executable();
    ASSERT_TRUE(executable.has_value());
    TemporaryFolder with_browser;
    // A folder holding a link named chrome to the installed executable stands in as a runtime
    // folder.
    std::filesystem::create_symlink(*executable, with_browser.path() / "chrome");
    TemporaryFolder empty;

    struct Case {
        std::filesystem::path folder;
        std::optional<std::string> expected;
    };
    Case const cases[] = {
        { with_browser.path(), installed },
        // A named folder is the only place looked at.
        { empty.path(), std::nullopt },
    };
    for (auto const& test_case : cases) {
        // While the variable is set, only that folder is consulted: the linked folder gives the
        // installed version, the empty one gives none.
        ScopedVariable variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", test_case.folder.string());
        EXPECT_EQ(engine.installed_runtime_version(), test_case.expected) << test_case.folder;
    }
    // Kept set through the create call, which then fails with the runtime message.
    ScopedVariable variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", empty.path().string());
    auto refused = engine.create_environment(options_for(folder.path()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Could not find the webview runtime, make sure it is installed");
}

TEST_F(ChromiumTest, ExtraArgumentsComeFromTheOptionsThenTheVariable)
{
    server.serve("/page.html", "<!doctype html><title>page</title>");
    struct Case {
        char const* options;
        std::optional<std::string> variable;
        char const* expected;
    };
    Case const cases[] = {
        { "--user-agent=FromOptions/1", std::nullopt, R"("FromOptions/1")" },
        // The variable's arguments come last, so they win.
        { "--user-agent=FromOptions/1", "  --user-agent=FromVariable/2 ", R"("FromVariable/2")" },
        // A quoted value with spaces stays one argument.
        { "--user-agent=FromOptions/1", R"(  --user-agent="From Variable/3" )", R"("From Variable/3")" },
    };
    for (auto const& test_case : cases) {
        // A missing variable is unset for the case, so only the options supply arguments.
        ScopedVariable variable("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", test_case.variable);
        // A fresh profile for each case, since an existing folder would reuse the previous case's
        // browser and its arguments.
        TemporaryFolder profile;
        auto options = options_for(profile.path());
        options.additional_browser_arguments = test_case.options;
        auto environment = open_environment(options);
        ASSERT_TRUE(environment);
        auto page = open_page(environment);
        ASSERT_TRUE(load(page, server.origin() + "page.html"));
        // The user agent comes back JSON-quoted, as the cases expect.
        EXPECT_EQ(evaluate(page, "navigator.userAgent").value_or(""), test_case.expected);
    }
}
