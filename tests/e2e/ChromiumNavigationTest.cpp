/*
 * Exercises navigation reporting, pop-up handling, window.close, viewport bounds and
 * per-controller settings against a real browser. Each test serves documents from the fixture's
 * loopback server and drives a page through controller calls or evaluated scripts. It then spins
 * the loop until the RecordingEvents log or message list shows the expected change before
 * comparing. Two helpers read the browser's automation endpoint: one counts open page targets, and
 * one extracts a port from an endpoint string.
 */
#include "ChromiumFixture.h"

#include "base/Json.h"
#include "PopUpWatcher.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// Counts the listed targets whose type is "page". A failed request or a status other than 200
// gives 0.
size_t open_pages(uint16_t automation_port)
{
    auto reply = http_get(automation_port, "/json/list");
    if (!reply || reply->status != 200)
        return 0;
    auto const targets = Json::parse(reply->body, nullptr, false);
    return static_cast<size_t>(std::ranges::count_if(targets, [](Json const& target) { return target.value("type", "") == "page"; }));
}

uint16_t port_of(std::string const& endpoint)
{
    return static_cast<uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
}

}

TEST_F(ChromiumTest, NavigationReportsStartContentAndCompletion)
{
    server.serve("/first.html", "<!doctype html><title>first</title>");
    server.serve("/second.html", "<!doctype html><title>second</title>");
    std::string const first = server.origin("127.0.0.1") + "first.html";
    std::string const other_origin = server.origin("localhost") + "second.html";
    // The browser has often committed a quick answer before the shell's refusal reaches
    // it; a page that never answers shows the refusal ending the navigation.
    std::string const refused = server.origin("127.0.0.1") + "refused.html";
    server.hold("/refused.html");
    std::string const unreachable = [] {
        // A port that was free a moment ago: nothing listens there.
        uint16_t port = 0;
        {
            // The server is destroyed at the end of this block, leaving its port closed.
            LoopbackHttpServer closed;
            port = closed.port();
        }
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    }();

    auto page = open_page();
    // The script is added once, before all cases. The __marked check after each case shows that it
    // ran in every new document, the cross-origin one included.
    ASSERT_TRUE(page.controller->add_script_to_execute_on_document_created("window.__marked = true;").has_value());
    // Only the refused URL is turned down; every other URL is allowed.
    page.events->allow_navigation = [&](std::string const& url) { return url != refused; };

    struct Case {
        std::string name;
        std::function<void()> start;
        std::vector<std::string> expected_log;
        std::string expected_location;
    };
    // Cases run in order on one page, and each relies on the one before. The refused case expects
    // the location to remain other_origin from the previous case. The closed-port case has an
    // empty expected location, so its location checks are skipped.
    std::vector<Case> const cases {
        { "by the shell", [&] { ASSERT_TRUE(page.controller->navigate(first).has_value()); },
            { "starting " + first, "content", "completed " + first + " ok" }, first },
        // Every navigation proceeds, to other origins too; the new document, in another
        // process, still gets the document scripts.
        { "by the page, to another origin", [&] { ASSERT_TRUE(evaluate(page, "location.href = '" + other_origin + "'; 0").has_value()); },
            { "starting " + other_origin, "content", "completed " + other_origin + " ok" }, other_origin },
        { "refused by the shell", [&] { ASSERT_TRUE(page.controller->navigate(refused).has_value()); },
            { "starting " + refused, "completed " + refused + " failed" }, other_origin },
        { "to a closed port", [&] { ASSERT_TRUE(page.controller->navigate(unreachable).has_value()); },
            { "starting " + unreachable, "completed " + unreachable + " failed" }, "" },
    };
    for (auto const& test_case : cases) {
        // Clearing the log makes each case's expected log hold only its own lines.
        page.events->log.clear();
        test_case.start();
        ASSERT_TRUE(loop.run_until([&] { return page.events->count("completed ") > 0; })) << test_case.name;
        // After the first completion, the loop runs 200 ms more so that any stray later event
        // lands in the log and breaks the exact comparison.
        loop.run_for(std::chrono::milliseconds(200));
        EXPECT_EQ(page.events->log, test_case.expected_log) << test_case.name;
        if (!test_case.expected_location.empty()) {
            // evaluate returns JSON text, so the expected URL is compared inside quotes.
            EXPECT_EQ(evaluate(page, "location.href").value_or(""), "\"" + test_case.expected_location + "\"") << test_case.name;
            EXPECT_EQ(evaluate(page, "window.__marked === true").value_or(""), "true") << test_case.name;
        }
    }
}

TEST_F(ChromiumTest, PopUpsOpenNothingAndAreReported)
{
    // A separate environment, open to automation, with the test's own folder leaves the shared
    // browser untouched.
    auto options = options_for(folder.path());
    options.open_to_automation = true;
    auto environment = open_environment(options);
    ASSERT_TRUE(environment && environment->automation_endpoint());
    uint16_t const automation_port = port_of(*environment->automation_endpoint());
    auto watcher = PopUpWatcher::open(automation_port);
    ASSERT_TRUE(watcher);

    std::string const posted = server.origin("localhost") + "posted.html";
    server.serve("/page.html", "<!doctype html><a id=link target=_blank href=\"/popup.html?link\">link</a>"
        "<form id=form target=_blank method=post action=\"" + posted + "\"><input name=secret value=1></form>");
    server.serve("/popup.html", "<!doctype html>popup");
    server.serve("/posted.html", "<!doctype html>posted");
    auto page = open_page(environment);
    ASSERT_TRUE(load(page, server.origin() + "page.html"));
    // A baseline of one page target before any pop-up is attempted.
    ASSERT_EQ(open_pages(automation_port), 1u);

    // A script gets no window back; a link's and a form's windows are closed before they
    // ask for anything.
    EXPECT_EQ(evaluate(page, "String(window.open('/popup.html?script'))").value_or(""), "\"null\"");
    // The trailing 0 makes the evaluation's value a plain number. The click and the submit add two
    // new-window reports to the script's one, for three in all.
    ASSERT_TRUE(evaluate(page, "document.getElementById('link').click(); document.getElementById('form').submit(); 0").has_value());
    ASSERT_TRUE(loop.run_until([&] { return page.events->count("new-window ") == 3; }));
    // The last three log lines, in the order the windows were requested: script, link, form.
    std::vector<std::string> const reported(page.events->log.end() - 3, page.events->log.end());
    EXPECT_EQ(reported, (std::vector<std::string> { "new-window " + server.origin() + "popup.html?script", "new-window " + server.origin() + "popup.html?link", "new-window " + posted }));
    // Only the link's and the form's windows are expected to appear as targets, hence 2; the
    // script's window.open returns null.
    ASSERT_TRUE(watcher->wait_until_gone(2));
    EXPECT_EQ(watcher->appeared(), 2u);
    EXPECT_EQ(open_pages(automation_port), 1u);
    // Neither pop-up address reached the server, so those windows never loaded anything.
    EXPECT_THAT(server.requested_paths(), ::testing::Not(::testing::Contains(::testing::AnyOf("/popup.html", "/posted.html"))));
    EXPECT_EQ(evaluate(page, "location.pathname").value_or(""), "\"/page.html\"");
}

TEST_F(ChromiumTest, WindowCloseAsksTheShellAndLeavesThePageToIt)
{
    auto page = open_loaded_page();
    ASSERT_TRUE(page.controller);
    ASSERT_TRUE(load(page, server.origin() + "page.html?again"));

    ASSERT_TRUE(evaluate(page, "window.close(); 0").has_value());
    ASSERT_TRUE(loop.run_until([&] { return page.events->count("close") == 1; }));
    // The page stays until the shell closes it.
    EXPECT_EQ(evaluate(page, "document.title").value_or(""), "\"page\"");
    // After close, navigate fails and evaluate reports that the web view is closed.
    page.controller->close();
    EXPECT_FALSE(page.controller->navigate(server.origin() + "page.html").has_value());
    EXPECT_EQ(evaluate(page, "1").error().message, "the web view is closed");
}

TEST_F(ChromiumTest, BoundsSetTheViewportInCssPixels)
{
    auto page = open_loaded_page();
    ASSERT_TRUE(page.controller);

    struct Case {
        webview::Bounds bounds;
        char const* expected;
    };
    // The viewport is the bounds divided by the scale, and the offsets do not change it. For
    // example, 1000x700 at 1.25 gives 800x560, and 1500x900 at 1.5 gives 1000x600.
    Case const cases[] = {
        { { 0, 0, 1000, 700, 1.0 }, R"("1000x700@1")" },
        { { 0, 0, 1000, 700, 1.25 }, R"("800x560@1.25")" },
        { { 0, 0, 1500, 900, 1.5 }, R"("1000x600@1.5")" },
        { { 8, 8, 2000, 1000, 2.0 }, R"("1000x500@2")" },
    };
    for (auto const& test_case : cases) {
        page.controller->set_bounds(test_case.bounds);
        EXPECT_EQ(evaluate(page, "innerWidth + 'x' + innerHeight + '@' + devicePixelRatio").value_or(""), test_case.expected);
    }
}

TEST_F(ChromiumTest, SettingsWithABrowserCounterpartTakeEffect)
{
    server.serve("/page.html", "<!doctype html><script>document.title = 'scripted'</script>");
    auto page = open_page();
    webview::ControllerSettings settings;
    settings.user_agent = "TalvoTest/1.0";
    settings.script_enabled = false;
    // Settings are applied before the load, so with scripts disabled the inline script never sets
    // the title, which stays empty.
    page.controller->apply_settings(settings);
    ASSERT_TRUE(load(page, server.origin() + "page.html"));
    EXPECT_EQ(evaluate(page, "navigator.userAgent").value_or(""), "\"TalvoTest/1.0\"");
    EXPECT_EQ(evaluate(page, "document.title").value_or(""), "\"\"");

    // Re-enabling scripts takes effect through another load, after which the inline script runs.
    settings.script_enabled = true;
    page.controller->apply_settings(settings);
    ASSERT_TRUE(load(page, server.origin() + "page.html"));
    EXPECT_EQ(evaluate(page, "document.title").value_or(""), "\"scripted\"") << ::testing::PrintToString(page.events->log);
}
