/*
 * Serves the files of the example front end from a loopback server and runs them in the
 * application with the example's permission tables, or in the separately started development
 * program. Each fixture-based test starts only after the page sets its ready flag with an empty
 * problem list. It then drives buttons, menus, keys, moves and drops, and compares what the page
 * shows with the desktop's own state. The program test reaches its page only through the browser's
 * automation port, polling until the page answers, and ends by signalling the program and
 * expecting a zero exit code.
 */
#include "ApplicationFixture.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "ProgramProcess.h"
#include "TemporaryFolder.h"

// The example front end (examples/front-end) against the example build's permissions:
// its page loads, every call it makes is answered, and what it shows follows the window,
// the menu and drops. The page lists each failed call at its foot, so an empty list there
// means that nothing it asked for was refused. The development variant grants what the
// released program grants, and the example's window controls are refused there.

using namespace kesto;
using namespace kesto::test;

namespace {

using namespace std::chrono_literals;

// Serves every file of the example at its name, and its index page at "/" as well.
void serve_example(LoopbackHttpServer& server)
{
    // Only these three extensions are known. Any other file in the folder fails the assertion
    // below, which callers detect with HasFatalFailure.
    static constexpr std::pair<std::string_view, char const*> TYPES[] = {
        { ".html", "text/html; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
    };
    // directory_iterator does not descend into subfolders, so only the folder's top-level files
    // are served.
    for (auto const& entry : std::filesystem::directory_iterator(std::filesystem::path(KESTO_SOURCE_DIR) / "examples" / "front-end")) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Searches the table by its first member, comparing the extension, such as ".js", exactly,
        // case included.
        auto const type = std::ranges::find(TYPES, entry.path().extension().string(), &std::pair<std::string_view, char const*>::first);
        ASSERT_NE(type, std::end(TYPES)) << entry.path();
        std::string const name = entry.path().filename().string();
        // The index page is served twice, so this copy must be made before the body is moved into
        // the serve call below.
        if (name == "index.html")
            server.serve("/", body, type->second);
        server.serve("/" + name, std::move(body), type->second);
    }
}

constexpr char const* READY = "document.body.dataset.ready === 'true'";
// Evaluates to the texts of the page's failed-call list, which is an empty array when every call
// was answered.
constexpr char const* PROBLEMS = "[...document.querySelectorAll('#problems li')].map((item) => item.textContent)";

std::string text_of(std::string const& id)
{
    // Builds an expression for the element's text, to evaluate in the page or to extend with a
    // comparison.
    return "document.getElementById('" + id + "').textContent";
}

// Evaluates the expression (a promise is awaited) in the program's page at the address,
// through the browser's automation port; none while there is no such page or answer.
std::optional<Json> evaluate_in_program(ProgramProcess const& program, std::string const& url, std::string const& expression)
{
    // The file's first token is the port. Until the browser writes it, or if it does not parse,
    // there is no answer yet.
    std::ifstream port_file(program.data_folder() / "DevToolsActivePort");
    unsigned port = 0;
    if (!(port_file >> port))
        return std::nullopt;
    auto const listing = http_get(static_cast<uint16_t>(port), "/json/list");
    // Parsed without exceptions, so a failed request or a bad body gives a non-array and no
    // answer.
    auto const targets = listing ? Json::parse(listing->body, nullptr, false) : Json();
    if (!targets.is_array())
        return std::nullopt;
    // Only a page target whose address equals url exactly is chosen; frames and workers carry
    // other types.
    auto const page = std::ranges::find_if(targets, [&](Json const& target) { return target.value("url", "") == url && target.value("type", "") == "page"; });
    std::string const prefix = "ws://127.0.0.1:" + std::to_string(port);
    std::string const address = page == targets.end() ? "" : page->value("webSocketDebuggerUrl", "");
    if (!address.starts_with(prefix))
        return std::nullopt;
    auto client = LoopbackWebSocket::open(static_cast<uint16_t>(port), address.substr(prefix.size()));
    // awaitPromise makes a promise expression yield its settled value, and returnByValue returns
    // that value itself instead of a remote object reference.
    Json const request { { "id", 1 }, { "method", "Runtime.evaluate" }, { "params", { { "expression", expression }, { "awaitPromise", true }, { "returnByValue", true } } } };
    if (!client || !client->send_text(request.dump()))
        return std::nullopt;
    // Messages without id 1, such as events, are skipped. A result that has no value, as for
    // undefined, comes back as null Json.
    while (auto const message = client->receive_text()) {
        auto answer = Json::parse(*message, nullptr, false);
        if (answer.is_object() && answer.value("id", 0) == 1) {
            auto const& result = answer["result"]["result"];
            return result.contains("value") ? result["value"] : Json();
        }
    }
    // Reached when the socket closes before the answer arrives.
    return std::nullopt;
}

class ExampleFrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        serve_example(m_server);
        // An ASSERT inside serve_example only returns from that function, so its failure is
        // checked here to stop SetUp.
        ASSERT_FALSE(HasFatalFailure());
        ChromiumApplication::Options options;
        options.frontend_url = m_server.origin();
        options.adjust_context = [](ApplicationContext& context) {
            // Replaces the context's permissions with tables built from the example capabilities;
            // value() assumes the build succeeded.
            context.permissions = acl::build_permission_tables(acl::example_capabilities()).value();
        };
        m_application = start_application(options);
        ASSERT_TRUE(m_application) << "the application did not start";
        // On timeout, the failure message shows the page's problem list, naming which call was
        // refused.
        ASSERT_TRUE(app().wait_until("main", READY)) << testing::PrintToString(app().evaluate("main", PROBLEMS));
        ASSERT_EQ(app().evaluate("main", PROBLEMS), Json::array());
    }

    ChromiumApplication& app() { return *m_application; }
    desktop::WindowHandle window() { return app().window_handle("main"); }

private:
    LoopbackHttpServer m_server;
    std::unique_ptr<ChromiumApplication> m_application;
};

}

TEST_F(ExampleFrontEnd, ShowsTheProgramsFactsTheWindowAndTheFolders)
{
    EXPECT_EQ(app().evaluate("main", text_of("app-name")), Json("Talvo Tour Management Platform"));
    EXPECT_EQ(app().evaluate("main", text_of("app-version")), Json("0.1.0"));
    EXPECT_EQ(app().evaluate("main", text_of("app-identifier")), Json("com.talvo.tourmanagement"));
    auto const client = app().desktop().client_size(window());
    EXPECT_EQ(app().evaluate("main", text_of("window-size")), Json(std::to_string(client.width) + " × " + std::to_string(client.height) + " physical pixels"));
    EXPECT_EQ(app().evaluate("main", text_of("window-state") + ".startsWith('normal')"), Json(true));
    // Asks the bridge for the directory itself, so the page's first shown path is compared with
    // that answer rather than with a fixed folder.
    auto const app_data = app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:path|resolve_directory', { directory: 14 })");
    ASSERT_TRUE(app_data.has_value() && app_data->is_string()) << testing::PrintToString(app_data);
    EXPECT_EQ(app().evaluate("main", "document.querySelector('#paths dd').textContent"), *app_data);
}

TEST_F(ExampleFrontEnd, ItsButtonsChangeTheWindowAndItsLabelsFollowTheEvents)
{
    auto& desktop = app().desktop();
    // The button's second click restores the window, and its label follows the state in between.
    ASSERT_TRUE(app().execute("main", "document.getElementById('maximize').click()").has_value());
    ASSERT_TRUE(app().wait_until("main", text_of("window-state") + ".startsWith('maximized')"));
    EXPECT_TRUE(desktop.is_maximized(window()));
    auto const maximized = desktop.client_size(window());
    EXPECT_TRUE(app().wait_until("main", text_of("window-size") + " === '" + std::to_string(maximized.width) + " × " + std::to_string(maximized.height) + " physical pixels'"));
    EXPECT_EQ(app().evaluate("main", text_of("maximize")), Json("Restore"));

    ASSERT_TRUE(app().execute("main", "document.getElementById('maximize').click()").has_value());
    ASSERT_TRUE(app().wait_until("main", text_of("window-state") + ".startsWith('normal')"));
    EXPECT_FALSE(desktop.is_maximized(window()));

    ASSERT_TRUE(app().execute("main", "document.getElementById('title-input').value = 'Tour of 2027'; document.querySelector('#title-form button').click()").has_value());
    // Its result is not asserted; the check below reports the title the window actually has.
    app().pump_until([&] { return desktop.window_text(window()) == u"Tour of 2027"; }, 10s);
    EXPECT_EQ(desktop.window_text(window()), u"Tour of 2027");

    // After the user's move, the page's position text must match the outer rectangle's left and
    // top.
    desktop.user_move(window(), { 140, 90 });
    auto const outer = desktop.window_rect(window());
    EXPECT_TRUE(app().wait_until("main", text_of("window-position") + " === '" + std::to_string(outer.left) + ", " + std::to_string(outer.top) + "'"));

    ASSERT_TRUE(app().execute("main", "document.getElementById('minimize').click()").has_value());
    app().pump_until([&] { return desktop.is_minimized(window()); }, 10s);
    EXPECT_TRUE(desktop.is_minimized(window()));
    EXPECT_EQ(app().evaluate("main", PROBLEMS), Json::array());
}

TEST_F(ExampleFrontEnd, ItsMenuAcceleratorAndDropsAreShown)
{
    auto& desktop = app().desktop();
    auto const bar = desktop.window_menu(window());
    ASSERT_TRUE(desktop.find_menu_command(bar, "Say hello").has_value());
    // Control+Shift+H must be reported by the page as the "Say hello" menu command it triggers.
    desktop.press_keys(window(), desktop::modifier::CONTROL | desktop::modifier::SHIFT, 'H');
    EXPECT_TRUE(app().wait_until("main", text_of("menu-chosen") + ".startsWith('Say hello (say-hello) at ')"));

    desktop.click_menu_item(window(), *desktop.find_menu_command(bar, "Compact layout"));
    EXPECT_TRUE(app().wait_until("main", "document.body.classList.contains('compact')"));

    TemporaryFolder folder("kesto-example-drop-");
    // Paths in a fresh temporary folder, one with a space. The page must list them in drop order
    // and show the drop point.
    std::vector<std::string> const paths { (folder.path() / "itinerary.pdf").string(), (folder.path() / "crew list.csv").string() };
    app().drop_files("main", paths, { 30, 40 });
    EXPECT_TRUE(app().wait_until("main", "document.querySelectorAll('#dropped li').length === 2"));
    EXPECT_EQ(app().evaluate("main", "[...document.querySelectorAll('#dropped li')].map((item) => item.textContent)"), Json(paths));
    EXPECT_EQ(app().evaluate("main", text_of("drop-zone")), Json("Dropped at 30, 40:"));
    EXPECT_EQ(app().evaluate("main", PROBLEMS), Json::array());
}

// The development variant itself, run against the example: the page is answered, and the
// window controls that only the example's build grants are refused as the released program
// refuses them, the page's own calls and a hidden page's alike.
TEST(ExampleFrontEndProgram, TheDevelopmentVariantGrantsWhatTheReleasedProgramGrants)
{
    TemporaryFolder home("kesto-example-program-");
    LoopbackHttpServer server;
    serve_example(server);
    ASSERT_FALSE(HasFatalFailure());
    // Runs the development program with its own home folder and the example server's port.
    auto program = ProgramProcess::start(KESTO_DEVELOPMENT_PROGRAM, { .home = home.path(), .frontend_port = server.port(), .automation = true, .environment = {} });
    ASSERT_TRUE(program);
    // Targets are matched on this address exactly, so every evaluation below goes to the program's
    // main page.
    std::string const url = "http://localhost:3000/";
    // Polls every 100 ms until the expression is true, giving up after 120 seconds or as soon as
    // the program exits.
    auto const wait_for = [&](std::string const& expression) {
        auto const deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline && !program->has_exited()) {
            if (evaluate_in_program(*program, url, expression) == Json(true))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    ASSERT_TRUE(wait_for(READY)) << program->standard_error();
    EXPECT_EQ(evaluate_in_program(*program, url, PROBLEMS), Json::array());
    EXPECT_EQ(evaluate_in_program(*program, url, text_of("app-name")), Json("Talvo Tour Management Platform"));

    ASSERT_TRUE(evaluate_in_program(*program, url, "document.getElementById('maximize').click()").has_value());
    // The refused maximize shows up as exactly one problem, and the window state stays normal.
    EXPECT_TRUE(wait_for("document.body.dataset.problems === '1'"));
    EXPECT_EQ(evaluate_in_program(*program, url, PROBLEMS), Json::array({ "maximize: Command plugin:window|maximize not allowed by ACL" }));
    EXPECT_EQ(evaluate_in_program(*program, url, text_of("window-state") + ".startsWith('normal')"), Json(true));

    // Each command only the example's build grants, called straight from the page.
    auto const outcome_of = [&](std::string const& command) {
        // Each call names the main window and a value, and settles to "granted" or to the refusal
        // text.
        return evaluate_in_program(*program, url,
            "window.__KESTO_INTERNALS__.invoke('plugin:window|" + command + "', { label: 'main', value: 'x' })"
            ".then(() => 'granted', (error) => String(error))");
    };
    for (std::string const command : { "maximize", "minimize", "set_title", "start_dragging", "unmaximize" })
        EXPECT_EQ(outcome_of(command), Json("Command plugin:window|" + command + " not allowed by ACL")) << command;
    // The query is the one window command here that the program grants.
    EXPECT_EQ(outcome_of("is_maximized"), Json("granted"));

    program->send_signal(SIGTERM);
    // The program must exit with code 0 within 60 seconds of SIGTERM; its standard error is shown
    // otherwise.
    EXPECT_EQ(program->wait_for_exit(60s), 0) << program->standard_error();
}
