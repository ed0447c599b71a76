#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "InProcessApplication.h"
#include "base/Json.h"
#include "base/Result.h"

namespace kesto::test {

// The whole application in-process with the real engine (headless Chromium) on the
// virtual desktop: what the program runs, with the front end at a location the test
// chooses (usually a LoopbackHttpServer's origin) and a home of its own, so that the web
// data folder belongs to this run. The test thread is the main thread; every wait below
// turns the loop while it waits.
//
//     ChromiumApplication::Options options;
//     options.frontend_url = server.origin();
//     ChromiumApplication app(options);
//     ASSERT_TRUE(app.start_and_load());
//     auto size = app.evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:window|inner_size')");
//     app.desktop().user_resize_client(app.window_handle("main"), { 1000, 700 });
//     ASSERT_TRUE(app.wait_until("main", "window.resized === true"));
//
// The browser takes a few seconds to start on a loaded machine: share one instance between
// tests where their state allows it (tests/e2e/ApplicationFixture.h has GoogleTest fixtures
// for a shared instance and for one per test). Waits are on conditions, with generous time
// limits.
class ChromiumApplication : public InProcessApplication {
public:
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT { std::chrono::seconds(60) };

    struct Options : InProcessApplication::Options {
        // The front end's location: app-relative window addresses ("index.html" is the
        // location itself) resolve against it, and its origin is the application's own.
        std::string frontend_url;
        // Whether the browser draws its pages on the display, hosted in the desktop's
        // windows (a presenter shows them); otherwise headless.
        bool on_display { false };
    };

    explicit ChromiumApplication(Options options);
    ~ChromiumApplication() override;

    // Starts the application and waits until every web view that setup created shows a
    // loaded document other than the blank (or, on a display, data:) one it begins with.
    bool start_and_load(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // Evaluates a JavaScript expression in the web view's top-level document and waits for
    // its value; a promise is awaited. The value comes back as JSON (undefined → null). A
    // throw or a rejection is an error whose message is the thrown text (a string as it
    // is, an Error as "Name: message", anything else as JSON). For statements, pass an
    // immediately-called function: "(async () => { ...; return x; })()". It uses the page's
    // own Promise and JSON and a global `__kesto_e2e_results`: for a page that replaces
    // those, use `execute`.
    Result<Json> evaluate(std::string const& webview_label, std::string const& expression, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // Evaluates the expression (not awaited) over and over until it is truthy. False on
    // timeout. Evaluations that fail (no document yet, one being replaced) are retried.
    bool wait_until(std::string const& webview_label, std::string const& expression, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // Navigates the web view natively and waits until the document that was there has been
    // replaced by a loaded one (which may be an error page: check location.href).
    bool navigate(std::string const& webview_label, std::string const& url, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // A page of the application's own browser that the caller drives through its own
    // events, beside the application's web views: a benchmark's bare responder on the same
    // browser. An error until the application has started its browser.
    Result<std::unique_ptr<webview::Controller>> create_side_page(webview::ControllerEvents& events);

    // The user drags files onto the web view and drops them at a point of its client area.
    void drop_files(std::string const& webview_label, std::vector<std::string> const& paths, desktop::Point client_point = { 10, 10 });

    // Runs one script without waiting for promises: its value as the engine reports it
    // (JSON text), or the engine's error. Waits for the engine's completion.
    Result<std::string> execute(std::string const& webview_label, std::string const& script, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // What the application's engine tells the harness of itself.
    struct EngineTap;

private:
    ChromiumApplication(Options options, std::shared_ptr<EngineTap> tap);

    // The next turn of a poll: the loop runs a little so the page and the native side
    // can progress.
    void between_polls();

    uint64_t m_next_evaluation { 1 };
    // Filled when the application makes its engine and its first environment.
    std::shared_ptr<EngineTap> m_engine_tap;
};

}
