#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "LatencySamples.h"
#include "TransportWiring.h"
#include "bridge/BootstrapScripts.h"
#include "shell/desktop/VirtualDesktop.h"
#include "NullControllerEvents.h"
#include "shell/webview/chromium/ChromiumEngine.h"

using namespace kesto;
using namespace kesto::bench;

namespace {

constexpr std::string_view KEY = "bench-key-0123456789";
constexpr std::string_view ORIGIN = "http://ipc.localhost";

// The page times each call itself. It is served by the filter on the origin of the calls,
// so no call needs a preflight, and with the isolation headers below its clock is precise
// to microseconds. The floor makes the fetch that the transport script makes for
// app|version (same method, headers, body, reading) to a URL that a bare responder
// answers at once.
constexpr std::string_view BENCH_PAGE = R"(<!doctype html><script>
async function fetchFloorCall() {
    const headers = new Headers();
    headers.set('Content-Type', 'application/json');
    headers.set('Kesto-Callback', '3021376522');
    headers.set('Kesto-Error', '1201855923');
    headers.set('Kesto-Invoke-Key', 'x0123456789abcdefghi');
    const response = await fetch('http://ipc.localhost/floor%3Aapp%7Cversion', { method: 'POST', body: '{}', headers });
    response.headers.get('Kesto-Response');
    return response.json();
}
// The message channel's floor: the engine's binding, answered at once by one evaluation in
// the calling document; the message is the size and shape of the transport's.
const floorCallbacks = new Map();
let nextFloorCallback = 1;
window.floorAnswer = (id, value) => {
    const resolve = floorCallbacks.get(id);
    floorCallbacks.delete(id);
    resolve(value);
};
function bindingFloorCall() {
    return new Promise((resolve) => {
        const id = nextFloorCallback++;
        floorCallbacks.set(id, resolve);
        chrome.webview.postMessage('floor:' + JSON.stringify({ cmd: 'plugin:app|version', callback: id, error: id + 1, payload: {},
            options: { customProtocolIpcBlocked: true }, __KESTO_INVOKE_KEY__: 'x0123456789abcdefghi' }));
    });
}
function ourCall() {
    return window.__KESTO_INTERNALS__.invoke('plugin:app|version');
}
async function timed(call) {
    const started = performance.now();
    await call();
    return performance.now() - started;
}
// One floor call and one of ours, in the order given; the times in milliseconds.
window.benchRound = async (floorFirst, bindingFloor) => {
    const floorCall = bindingFloor ? bindingFloorCall : fetchFloorCall;
    let floor, ours;
    if (floorFirst) {
        floor = await timed(floorCall);
        ours = await timed(ourCall);
    } else {
        ours = await timed(ourCall);
        floor = await timed(floorCall);
    }
    chrome.webview.postMessage('bench:' + floor + ' ' + ours + ' ' + (self.crossOriginIsolated ? 1 : 0));
};
</script>)";

struct PageEvents;

// Evaluates the transport's answers in the page of their web view, through the loop.
class PagesHost final : public bridge::WebviewHost {
public:
    explicit PagesHost(desktop::VirtualDesktop& desktop)
        : m_desktop(desktop)
    {
    }

    std::map<std::string, webview::Controller*> controllers;

    std::optional<std::string> window_of_webview(std::string const& label) const override
    {
        return controllers.contains(label) ? std::optional<std::string>("main") : std::nullopt;
    }

    void evaluate_later(std::string label, webview::DocumentId document, std::string script) override
    {
        m_desktop.post_task([this, label = std::move(label), document = std::move(document), script = std::move(script)] {
            if (auto found = controllers.find(label); found != controllers.end())
                found->second->execute_script(script, [](Result<std::string>) { }, document);
        });
    }

private:
    desktop::VirtualDesktop& m_desktop;
};

// One page: its document comes from the filter, its calls go to the transport, the floor's
// calls to the bare responder, and its timings come back as messages.
struct PageEvents final : public test::NullControllerEvents {
    std::string label;
    bridge::Transport* transport { nullptr };
    webview::Controller* controller { nullptr };
    webview::ResourceResponse const* floor_response { nullptr };
    // POSTs to leave unanswered, so that the document turns to the message channel.
    int posts_to_drop { 0 };
    std::vector<std::string> timings;
    bool loaded { false };
    bool failed { false };

    void on_navigation_completed(std::string const&, bool) override { loaded = true; }
    void on_process_failed(std::string const&) override { failed = true; }

    void on_web_message_received(std::string const& message, std::string const& source_url, webview::DocumentId const& sender) override
    {
        if (message.starts_with("bench:")) {
            timings.push_back(message.substr(6));
        } else if (message.starts_with("floor:")) {
            auto const at = message.find("\"callback\":");
            if (at != std::string::npos)
                controller->execute_script("floorAnswer(" + message.substr(at + 11, message.find(',', at) - at - 11) + ", \"0.1.0\")", [](Result<std::string>) { }, sender);
        } else {
            transport->handle_web_message(label, message, source_url, sender);
        }
    }

    void on_resource_requested(webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) override
    {
        auto const path = request.url.substr(std::min(request.url.size(), ORIGIN.size()));
        if (path == "/bench.html") {
            webview::ResourceResponse page { .status = 200, .reason = "OK", .headers = {
                { "Content-Type", "text/html" },
                { "Cross-Origin-Opener-Policy", "same-origin" },
                { "Cross-Origin-Embedder-Policy", "require-corp" },
            } };
            page.body.assign(BENCH_PAGE.begin(), BENCH_PAGE.end());
            responder->respond(std::move(page));
            return;
        }
        if (path.starts_with("/floor")) {
            responder->respond(*floor_response);
            return;
        }
        if (request.method == "POST" && posts_to_drop > 0) {
            --posts_to_drop;
            return;
        }
        transport->handle_scheme_request(label, std::move(request), std::move(responder));
    }
};

// A browser with two pages of the bench document: "main" calls over the custom scheme,
// "channel" over the message channel (its first call is made to fail).
class InvokeBench {
public:
    explicit InvokeBench(benchmark::State& state)
        : m_state(state)
    {
        m_wiring.commands.add(app_set());
    }

    ~InvokeBench()
    {
        m_host.controllers.clear();
        m_pages.clear();
        m_environment.reset();
    }

    bool open()
    {
        auto environment = m_engine.create_environment(webview::EnvironmentOptions { .language = "en-US" });
        if (!environment)
            return fail(environment.error().message);
        m_environment = std::move(*environment);
        for (auto const* label : { "main", "channel" }) {
            auto& page = m_pages[label];
            page.events.label = label;
            page.events.transport = &m_wiring.transport;
            page.events.floor_response = &m_floor_response;
            auto controller = m_engine.create_controller(m_environment, 1, page.events);
            if (!controller)
                return fail(controller.error().message);
            page.controller = std::move(*controller);
            page.events.controller = page.controller.get();
            m_host.controllers[label] = page.controller.get();
            std::vector<std::string> scripts { std::string(bridge::native_message_bridge_script()) };
            auto rest = bridge::initialization_scripts(bridge::render_transport_script(KEY), { .window_label = "main", .webview_label = label });
            scripts.insert(scripts.end(), rest.begin(), rest.end());
            for (auto const& script : scripts) {
                if (!page.controller->add_script_to_execute_on_document_created(script))
                    return fail("cannot add the bridge scripts");
            }
            if (!page.controller->add_resource_requested_filter(std::string(ORIGIN) + "/*") || !page.controller->navigate(std::string(ORIGIN) + "/bench.html"))
                return fail("cannot open the page");
            while (!page.events.loaded && !page.events.failed)
                m_desktop.pump_one();
            if (page.events.failed)
                return fail("the page failed");
        }
        m_pages["channel"].events.posts_to_drop = 1;
        return true;
    }

    struct Timing {
        double floor { 0 };
        double ours { 0 };
        bool isolated { false };
    };

    // One round in the page, times in seconds.
    std::optional<Timing> round(std::string const& label, bool floor_first)
    {
        auto& page = m_pages[label];
        page.events.timings.clear();
        // The message channel's floor is the bare binding, the custom scheme's the bare filter.
        std::string const binding_floor = label == "channel" ? "true" : "false";
        page.controller->execute_script(std::string("benchRound(") + (floor_first ? "true" : "false") + ", " + binding_floor + ")", [](Result<std::string>) { });
        while (page.events.timings.empty() && !page.events.failed)
            m_desktop.pump_one();
        if (page.events.failed)
            return std::nullopt;
        Timing timing;
        int isolated = 0;
        if (std::sscanf(page.events.timings.front().c_str(), "%lf %lf %d", &timing.floor, &timing.ours, &isolated) != 3)
            return std::nullopt;
        timing.floor /= 1000;
        timing.ours /= 1000;
        timing.isolated = isolated == 1;
        return timing;
    }

private:
    struct Page {
        PageEvents events;
        std::unique_ptr<webview::Controller> controller;
    };

    static bridge::CommandSet app_set()
    {
        bridge::CommandSet app("app");
        app.add("version", [](bridge::Invocation invocation) { invocation.respond(bridge::Answer::json("0.1.0")); });
        return app;
    }

    bool fail(std::string const& message)
    {
        m_state.SkipWithError(message.c_str());
        return false;
    }

    benchmark::State& m_state;
    desktop::VirtualDesktop m_desktop;
    webview::chromium::ChromiumEngine m_engine { [this](std::move_only_function<void()> task) { return m_desktop.post_task(std::move(task)); } };
    std::shared_ptr<webview::Environment> m_environment;
    PagesHost m_host { m_desktop };
    TransportWiring m_wiring { m_host, ORIGIN, KEY };
    webview::ResourceResponse m_floor_response { bridge::answer_response(bridge::Answer::json("0.1.0")) };
    std::map<std::string, Page> m_pages;
};

}

// Round trips of `invoke` measured by the page in real Chromium, side by side with the
// engine's floor. Each iteration makes four calls: in the page "main" one floor fetch and
// one invoke over the custom scheme, in the page "channel" one call of the bare binding
// (answered at once by one evaluation) and one invoke over the message channel; the order
// of floor and ours alternates. The iteration's time
// is the custom-scheme invoke; the counters hold medians and 99th percentiles per call
// and the ratios ours/floor of the medians, all from this one run.
static void BM_InvokeRoundTripInChromium(benchmark::State& state)
{
    InvokeBench bench(state);
    if (!bench.open())
        return;
    // The channel page's first call fails over to the message channel; the first rounds
    // of both also warm up the pages' code.
    constexpr int WARM_UP_ROUNDS = 30;
    for (int i = 0; i < WARM_UP_ROUNDS; ++i) {
        if (!bench.round("main", i % 2 == 0) || !bench.round("channel", i % 2 == 0)) {
            state.SkipWithError("a warm-up round failed");
            return;
        }
    }
    LatencySamples floor_samples, scheme_samples, channel_floor_samples, channel_samples;
    bool isolated = true;
    int round = 0;
    for (auto _ : state) {
        bool const floor_first = round++ % 2 == 0;
        auto scheme = bench.round("main", floor_first);
        auto channel = bench.round("channel", floor_first);
        if (!scheme || !channel) {
            state.SkipWithError("a round failed");
            return;
        }
        floor_samples.add_seconds(scheme->floor);
        scheme_samples.add_seconds(scheme->ours);
        channel_floor_samples.add_seconds(channel->floor);
        channel_samples.add_seconds(channel->ours);
        isolated = isolated && scheme->isolated && channel->isolated;
        state.SetIterationTime(scheme->ours);
    }
    floor_samples.report(state, "floor_");
    scheme_samples.report(state, "scheme_");
    channel_floor_samples.report(state, "channel_floor_");
    channel_samples.report(state, "channel_");
    state.counters["scheme_per_floor"] = scheme_samples.percentile(0.5) / floor_samples.percentile(0.5);
    state.counters["channel_per_floor"] = channel_samples.percentile(0.5) / channel_floor_samples.percentile(0.5);
    // 1 when the page's clock had microsecond precision (a cross-origin isolated page).
    state.counters["precise_clock"] = isolated ? 1 : 0;
}
BENCHMARK(BM_InvokeRoundTripInChromium)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(1);
