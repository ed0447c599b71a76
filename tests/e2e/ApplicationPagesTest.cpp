/*
 * Runs end-to-end checks of what pages see through the bridge. They cover the injected internals
 * in the main page and in a cross-site frame, window, monitor and web view queries, events
 * delivered to listeners, and path and bundle-type commands. The SharedApplication tests load
 * their page into "main" with open_page and read geometry from the desktop, because earlier tests
 * may have resized the window. The last test starts its own application because it changes the
 * monitor's DPI and the system theme. Answers are compared as Json, and evaluation errors show
 * through PrintTo.
 */
#include "ApplicationFixture.h"

#include <functional>
#include <map>


using namespace kesto;
using namespace kesto::test;

namespace {

// What a document's first script can see of the bridge, before any of its own scripts ran.
constexpr char const* BRIDGE_PROBE = R"(({
    isKesto: window.isKesto === true,
    invoke: typeof (window.__KESTO_INTERNALS__ && window.__KESTO_INTERNALS__.invoke),
    window: window.__KESTO_INTERNALS__ && window.__KESTO_INTERNALS__.metadata.currentWindow.label,
    webview: window.__KESTO_INTERNALS__ && window.__KESTO_INTERNALS__.metadata.currentWebview.label,
    pathPlugin: typeof (window.__KESTO_INTERNALS__ && window.__KESTO_INTERNALS__.plugins.path),
    eventPlugin: typeof window.__KESTO_EVENT_PLUGIN_INTERNALS__,
    postMessage: typeof (window.chrome && window.chrome.webview && window.chrome.webview.postMessage),
}))";

// The frame is inside the "main" web view, so one expectation serves both the page and the frame.
// The typeof answers are strings, so a missing member shows up as a mismatch and does not throw.
Json const EXPECTED_PROBE {
    { "isKesto", true },
    { "invoke", "function" },
    { "window", "main" },
    { "webview", "main" },
    { "pathPlugin", "object" },
    { "eventPlugin", "object" },
    { "postMessage", "function" },
};

}

TEST_F(SharedApplication, EveryFrameHasTheBridgeBeforeItsOwnScripts)
{
    // The frame comes from the other host name: another site, so its own renderer.
    server().serve("/frame.html", std::string("<!doctype html><script>parent.postMessage({ frame: ") + BRIDGE_PROBE + ", origin: location.origin }, '*');</script>");
    // window.first is taken in the page's first script, before the listener is added, so it shows
    // the bridge as the document starts.
    std::string const page = std::string("<!doctype html><script>window.first = ") + BRIDGE_PROBE + R"(;
        window.addEventListener('message', (event) => { window.frameReport = event.data; });
        </script><iframe src=")" + server().origin("localhost") + R"(frame.html"></iframe>)";
    ASSERT_TRUE(open_page("/frames.html", page));

    EXPECT_EQ(app().evaluate("main", "window.first"), EXPECTED_PROBE);
    // The frame loads and posts its report after the page, so the test waits for it before
    // reading.
    ASSERT_TRUE(app().wait_until("main", "window.frameReport !== undefined"));
    auto const report = app().evaluate("main", "window.frameReport");
    ASSERT_TRUE(report.has_value()) << report.error().message;
    std::string const frame_origin = server().origin("localhost");
    EXPECT_EQ((*report)["origin"], frame_origin.substr(0, frame_origin.size() - 1));
    EXPECT_EQ((*report)["frame"], EXPECTED_PROBE);
}

TEST_F(SharedApplication, APageQueriesItsWindowMonitorAndWebViewThroughTheBridge)
{
    ASSERT_TRUE(open_page("/query.html", "<!doctype html><title>query</title>"));
    auto& desktop = app().desktop();
    auto const handle = app().window_handle("main");
    auto const client = desktop.client_size(handle);
    auto const origin = desktop.client_to_screen(handle, { 0, 0 });
    auto const outer = desktop.window_rect(handle);
    auto const monitor = desktop.monitor_info(desktop.monitor_from_window(handle, desktop::MonitorFallback::Nearest)).value();
    // The shared monitor has 144 DPI, so the scale is 144 / 96 = 1.5.
    double const scale = monitor.dpi / 96.0;

    // On failure this records the error and returns the string "(failed)", so the comparisons that
    // follow fail without reading an empty Result.
    auto const invoke = [&](std::string const& command) {
        auto value = app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('" + command + "')");
        EXPECT_TRUE(value.has_value()) << command << ": " << (value ? "" : value.error().message);
        return value.value_or(Json("(failed)"));
    };
    Json const size { { "width", client.width }, { "height", client.height } };
    EXPECT_EQ(invoke("plugin:window|inner_size"), size);
    EXPECT_EQ(invoke("plugin:window|inner_position"), (Json { { "x", origin.x }, { "y", origin.y } }));
    EXPECT_EQ(invoke("plugin:window|outer_size"), (Json { { "width", outer.width() }, { "height", outer.height() } }));
    EXPECT_EQ(invoke("plugin:window|scale_factor"), scale);
    auto const current = invoke("plugin:window|current_monitor");
    EXPECT_EQ(current["name"], monitor.name);
    EXPECT_EQ(current["scaleFactor"], scale);
    EXPECT_EQ(current["size"], (Json { { "width", monitor.rect.width() }, { "height", monitor.rect.height() } }));
    // The web view fills the client area, so its size is the inner size and its position is 0, 0.
    EXPECT_EQ(invoke("plugin:webview|webview_size"), size);
    EXPECT_EQ(invoke("plugin:webview|webview_position"), (Json { { "x", 0 }, { "y", 0 } }));

    // The viewport follows the window: CSS pixels times the scale are the client area.
    auto const viewport = app().evaluate("main", "[window.innerWidth, window.innerHeight, window.devicePixelRatio]");
    ASSERT_TRUE(viewport.has_value()) << viewport.error().message;
    // For example, a client area of 1200 × 900 at scale 1.5 gives a viewport of 800 × 600.
    EXPECT_EQ(*viewport, (Json { client.width / scale, client.height / scale, scale }));
}

TEST_F(SharedApplication, AListeningPageSeesTheNewPhysicalSizeWhenTheUserResizesTheWindow)
{
    // The listener is registered while the page loads, and every event is pushed into
    // window.resizes. window.listening is the promise of listen, and evaluate yields its numeric
    // id.
    ASSERT_TRUE(open_page("/listen.html", R"(<!doctype html><script>
        window.resizes = [];
        const internals = window.__KESTO_INTERNALS__;
        const handler = internals.transformCallback((event) => window.resizes.push(event));
        window.listening = internals.invoke('plugin:event|listen', { event: 'kesto://resize', target: { kind: 'Window', label: 'main' }, handler });
        </script>)"));
    auto const event_id = app().evaluate("main", "window.listening");
    ASSERT_TRUE(event_id.has_value() && event_id->is_number()) << (event_id ? event_id->dump() : event_id.error().message);

    auto& desktop = app().desktop();
    auto const handle = app().window_handle("main");
    auto const before = desktop.client_size(handle);
    // Larger, or smaller again when an earlier run has grown it (scale 1.5 keeps the CSS
    // size whole).
    int32_t const step = before.width < 1500 ? 150 : -150;
    // The height step is 3/5 of the width step: 150 gives 90, and -150 gives -90. Both divide by
    // 1.5 (100 and 60), so the CSS sizes stay whole.
    desktop::Size const wanted { before.width + step, before.height + step * 3 / 5 };
    desktop.user_resize_client(handle, wanted);
    ASSERT_TRUE(app().wait_until("main", "window.resizes.length > 0"));
    auto const resizes = app().evaluate("main", "window.resizes");
    ASSERT_TRUE(resizes.has_value()) << resizes.error().message;
    // One user resize must give exactly one event.
    ASSERT_EQ(resizes->size(), 1u) << resizes->dump();
    auto const& event = (*resizes)[0];
    EXPECT_EQ(event["event"], "kesto://resize");
    // The event carries the id that listen returned for this listener.
    EXPECT_EQ(event["id"], *event_id);
    Json const size { { "width", wanted.width }, { "height", wanted.height } };
    EXPECT_EQ(event["payload"], size);

    // The web view fills the window again, and the page's viewport follows in CSS pixels.
    EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:webview|webview_size')"), size);
    // The scale is read from the window's DPI again and is not assumed.
    double const scale = desktop.dpi_for_window(handle) / 96.0;
    // A tolerance of one CSS pixel allows for rounding the division.
    EXPECT_TRUE(app().wait_until("main", "Math.abs(window.innerWidth - " + std::to_string(wanted.width / scale) + ") < 1 && Math.abs(window.innerHeight - " + std::to_string(wanted.height / scale) + ") < 1"));
}

TEST_F(SharedApplication, APageResolvesAFolderAndReadsTheBundleType)
{
    ASSERT_TRUE(open_page("/paths.html", "<!doctype html><title>paths</title>"));
    struct Case {
        char const* arguments;
        Json answer;
    };
    // The pages see the Windows view of the test's home, for the user "tester".
    Case const cases[] = {
        { "{ directory: 8 }", R"(C:\Users\tester\Pictures)" },
        { "{ directory: 14, path: 'db/main.sqlite' }", R"(C:\Users\tester\AppData\Roaming\com.talvo.tourmanagement\db\main.sqlite)" },
    };
    // Each case resolves a directory number, with an optional relative path, to a Windows-style
    // path under the test's home. The "/" of the relative path comes back as "\".
    for (auto const& [arguments, answer] : cases)
        EXPECT_EQ(app().evaluate("main", std::string("window.__KESTO_INTERNALS__.invoke('plugin:path|resolve_directory', ") + arguments + ")"), answer) << arguments;
    // An unknown directory number makes the invoke reject, and evaluate gives that rejection as a
    // failure with its message.
    EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:path|resolve_directory', { directory: 19 })"), Result<Json>(failure("unknown path")));
    EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:app|bundle_type')"), Json("nsis"));
}

TEST_F(OwnApplication, WhatTheUserAndTheSystemDoReachesAListeningPage)
{
    // Its own application: the test changes the monitor's DPI and the system theme.
    auto own = start_own_application();
    // The test changes the DPI and theme of this application only, so the shared one is untouched.
    ASSERT_TRUE(own);
    // These names are also turned into a JSON array for the listen script.
    char const* const events[] = { "kesto://resize", "kesto://move", "kesto://blur", "kesto://focus", "kesto://scale-change", "kesto://theme-changed", "kesto://drag-drop" };
    // Each listen is awaited in turn, so the script resolves to true only after every listener is
    // registered. All of them target the web view window "main".
    std::string listen = R"((async () => {
        window.heard = [];
        const internals = window.__KESTO_INTERNALS__;
        const handler = internals.transformCallback((event) => window.heard.push({ event: event.event, payload: event.payload }));
        for (const event of )" + to_json_text(Json(std::vector<std::string>(std::begin(events), std::end(events)))) + R"()
            await internals.invoke('plugin:event|listen', { event, target: { kind: 'WebviewWindow', label: 'main' }, handler });
        return true;
    })())";
    ASSERT_EQ(own->evaluate("main", listen), Json(true));

    auto& desktop = own->desktop();
    auto const handle = own->window_handle("main");
    std::vector<std::string> const paths { R"(C:\tours\plan.pdf)" };
    struct Case {
        char const* event;
        std::function<void()> act;
        std::function<Json()> payload;
        // Another event the action raises once: a new scale resizes the window too.
        char const* also { nullptr };
    };
    // The cases run in order, and blur comes before focus so that user_focus brings the window
    // back from elsewhere.
    Case const cases[] = {
        { "kesto://resize", [&] { desktop.user_resize_client(handle, { 1000, 700 }); }, [] { return Json { { "width", 1000 }, { "height", 700 } }; } },
        { "kesto://move", [&] { desktop.user_move(handle, { 140, -20 }); }, [] { return Json { { "x", 140 }, { "y", -20 } }; } },
        { "kesto://blur", [&] { desktop.user_focus_elsewhere(); }, [] { return Json(); } },
        { "kesto://focus", [&] { desktop.user_focus(handle); }, [] { return Json(); } },
        { "kesto://scale-change", [&] { desktop.change_monitor_dpi(desktop.monitors().at(0), 144); },
            [&] {
                // This is computed after the action, because the new scale also resizes the
                // window.
                auto const client = desktop.client_size(handle);
                // The new DPI of 144 over 96 gives the scale factor 1.5.
                return Json { { "scaleFactor", 1.5 }, { "size", { { "width", client.width }, { "height", client.height } } } };
            },
            "kesto://resize" },
        { "kesto://theme-changed", [&] { desktop.change_system_theme(desktop::Theme::Dark); }, [] { return Json("dark"); } },
        { "kesto://drag-drop", [&] { own->drop_files("main", paths, { 12, 22 }); }, [&] { return Json { { "paths", paths }, { "position", { { "x", 12.0 }, { "y", 22.0 } } } }; } },
    };
    // Each action delivers its event once: the count of each event is checked after every
    // action, and all of them again at the end, when a late second delivery would show.
    std::map<std::string, size_t> expected;
    // Builds a script expression for the entries of window.heard with this event name.
    auto const heard = [](std::string const& event) { return "window.heard.filter((entry) => entry.event === '" + event + "')"; };
    for (auto const& test_case : cases) {
        // Counts add up across cases. The scale change raises the expected resize count from 1 to
        // 2, which only the final loop checks.
        size_t const count = ++expected[test_case.event];
        if (test_case.also)
            ++expected[test_case.also];
        test_case.act();
        // The test waits for at least the count, then asserts exactly that count, so a second
        // delivery already present fails here.
        ASSERT_TRUE(own->wait_until("main", heard(test_case.event) + ".length >= " + std::to_string(count))) << test_case.event;
        auto const payloads = own->evaluate("main", heard(test_case.event) + ".map((entry) => entry.payload)");
        ASSERT_TRUE(payloads.has_value()) << payloads.error().message;
        ASSERT_EQ(payloads->size(), count) << test_case.event << ": " << payloads->dump();
        // The newest payload is the last one, because handler calls push in order of delivery.
        EXPECT_EQ(payloads->back(), test_case.payload()) << test_case.event;
    }
    // Checked once more at the end, when any late duplicate delivery would have arrived.
    for (auto const& [event, count] : expected)
        EXPECT_EQ(own->evaluate("main", heard(event) + ".length"), Json(count)) << event;
}
