#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shell/desktop/VirtualDesktop.h"
#include "NullControllerEvents.h"
#include "shell/webview/chromium/ChromiumEngine.h"

using namespace kesto;
using namespace kesto::webview;

namespace {

// The page is served by the filter itself, so its calls are same-origin: no preflight,
// only the request being measured.
constexpr std::string_view BENCH_PAGE = R"(<!doctype html><script>
window.roundTrip = async () => {
    const started = performance.now();
    const response = await fetch("/call", { method: "POST", body: "ping" });
    await response.text();
    chrome.webview.postMessage(String(performance.now() - started));
};
// The longest wait of a small call while a body of the size is on its way.
window.longestWaitBehind = async (size) => {
    let busy = true;
    let longest = 0;
    const probing = (async () => {
        while (busy) {
            const started = performance.now();
            await (await fetch("/call", { method: "POST", body: "ping" })).text();
            longest = Math.max(longest, performance.now() - started);
        }
    })();
    await (await fetch("/call", { method: "POST", body: new Uint8Array(size) })).text();
    busy = false;
    await probing;
    chrome.webview.postMessage(String(longest));
};
</script>)";

// Answers every filtered request at once, on the main thread.
class AnsweringEvents final : public test::NullControllerEvents {
public:
    std::vector<std::string> messages;
    bool loaded { false };
    bool failed { false };

    void on_navigation_completed(std::string const&, bool) override { loaded = true; }
    void on_web_message_received(std::string const& message, std::string const&, DocumentId const&) override { messages.push_back(message); }
    void on_resource_requested(ResourceRequest request, std::unique_ptr<ResourceResponder> responder) override
    {
        ResourceResponse response;
        std::string_view const body = request.url.ends_with("/page.html") ? BENCH_PAGE : "pong";
        response.headers = { { "Content-Type", request.url.ends_with("/page.html") ? "text/html" : "text/plain" } };
        response.body.assign(body.begin(), body.end());
        responder->respond(std::move(response));
    }
    void on_process_failed(std::string const&) override { failed = true; }
};

// Opens the page through a filter that answers everything at once, then runs the script
// once per iteration; the iteration's time is the milliseconds the page posts back.
void time_page_script(benchmark::State& state, std::string const& script)
{
    desktop::VirtualDesktop desktop;
    chromium::ChromiumEngine engine([&desktop](std::move_only_function<void()> task) { return desktop.post_task(std::move(task)); });
    auto environment = engine.create_environment(EnvironmentOptions { .language = "en-US" });
    if (!environment) {
        state.SkipWithError(environment.error().message.c_str());
        return;
    }
    AnsweringEvents events;
    auto controller = engine.create_controller(*environment, 1, events);
    if (!controller || !(*controller)->add_resource_requested_filter("http://ipc.localhost/*") || !(*controller)->navigate("http://ipc.localhost/page.html")) {
        state.SkipWithError("cannot open the page");
        return;
    }
    while (!events.loaded && !events.failed)
        desktop.pump_one();

    for (auto _ : state) {
        events.messages.clear();
        (*controller)->execute_script(script, [](Result<std::string>) { });
        while (events.messages.empty() && !events.failed)
            desktop.pump_one();
        if (events.failed) {
            state.SkipWithError("the browser ended");
            return;
        }
        state.SetIterationTime(std::stod(events.messages.front()) / 1000.0);
    }
}

}

// The engine's cost for one intercepted request: the page's fetch, the pause in the
// browser, the handler on the main thread answering at once, and the page reading the
// answer; timed in the page.
static void BM_InterceptedRequestRoundTrip(benchmark::State& state)
{
    time_page_script(state, "roundTrip()");
}
BENCHMARK(BM_InterceptedRequestRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The engine's floor for a call made while a large body is on its way: the longest wait
// of small intercepted requests, all answered at once, while the page sends a body just
// below the bridge's size limit (the program's figure is in the large-body benchmark).
static void BM_LongestWaitBehindALargeBody(benchmark::State& state)
{
    time_page_script(state, "longestWaitBehind(" + std::to_string(state.range(0)) + ")");
}
BENCHMARK(BM_LongestWaitBehindALargeBody)->Arg(32 * 1024 * 1024 - 1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// From nothing to a first page: the browser starts on a fresh profile, a page opens in it,
// and a document served through a filter finishes loading. The shell's start-up pays this.
static void BM_BrowserStartToFirstPage(benchmark::State& state)
{
    desktop::VirtualDesktop desktop;
    chromium::ChromiumEngine engine([&desktop](std::move_only_function<void()> task) { return desktop.post_task(std::move(task)); });
    for (auto _ : state) {
        auto environment = engine.create_environment(EnvironmentOptions { .language = "en-US" });
        if (!environment) {
            state.SkipWithError(environment.error().message.c_str());
            return;
        }
        AnsweringEvents events;
        auto controller = engine.create_controller(*environment, 1, events);
        if (!controller || !(*controller)->add_resource_requested_filter("http://ipc.localhost/*") || !(*controller)->navigate("http://ipc.localhost/page.html")) {
            state.SkipWithError("cannot open the page");
            return;
        }
        while (!events.loaded && !events.failed)
            desktop.pump_one();
        // Ending the browser is not part of starting it.
        state.PauseTiming();
        controller->reset();
        environment->reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowserStartToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
