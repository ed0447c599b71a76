#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChromiumApplication.h"
#include "LatencySamples.h"
#include "LoopbackHttpServer.h"
#include "NullControllerEvents.h"
#include "bridge/Transport.h"

using namespace kesto;

namespace {

// Bursts are long on a loaded machine; a burst that takes longer than this has hung.
constexpr std::chrono::milliseconds BURST_TIMEOUT { std::chrono::minutes(3) };
// Where the floor's page sends its fetches: another host, as the custom scheme is to the
// front end.
constexpr std::string_view FLOOR_CALLS = "http://floor-ipc.localhost";

// What every burst page has: `burst(count)` starts `count` calls at once and, while they
// are under way, one probe call every 25 ms; the page reports the burst's time, the probes'
// waits (ms) and how many answers were wrong. `call(n)` is the page's own, and answers
// what path|join answers for ['a', String(n)].
constexpr std::string_view BURST_SCRIPT = R"(
window.burst = async (count) => {
    const started = performance.now();
    let done = false;
    const probes = [];
    const probeWaits = [];
    const probe = () => {
        if (done)
            return;
        const sent = performance.now();
        probes.push(call(-1).then(() => probeWaits.push(performance.now() - sent)));
        setTimeout(probe, 25);
    };
    const calls = [];
    window.burstAnswered = 0;
    let firstWrong = null;
    const answered = (n, value) => {
        window.burstAnswered++;
        if (value === 'a\\' + n)
            return 0;
        firstWrong = firstWrong || String(value);
        return 1;
    };
    for (let n = 0; n < count; n++)
        calls.push(call(n).then((value) => answered(n, value), (error) => answered(n, error)));
    setTimeout(probe, 0);
    const wrong = (await Promise.all(calls)).reduce((sum, bad) => sum + bad, 0);
    const ms = performance.now() - started;
    done = true;
    await Promise.all(probes);
    return { ms, wrong, firstWrong, probes: probeWaits };
};
window.startBurst = (count) => {
    window.burstReport = null;
    window.burst(count).then((report) => { window.burstReport = JSON.stringify(report); },
        (error) => { window.burstReport = JSON.stringify({ error: String(error) }); });
};
)";

// The application's page: calls through the bridge. With a policy that forbids its fetch
// to the custom scheme, the first call fails over and every later one takes the message
// channel.
constexpr std::string_view OURS_SCRIPT = R"(
const internals = window.__KESTO_INTERNALS__;
window.call = (n) => internals.invoke('plugin:path|join', { paths: ['a', String(n)] });
// Listeners with handlers the page made, or with handlers it never made (as a careless
// page would), whose deliveries find no callback.
window.listenMany = async (count, made) => {
    const handler = (n) => made ? internals.transformCallback(() => {}) : 4000000000 + n;
    window.listenerIds = await Promise.all(Array.from({ length: count }, (_, n) =>
        internals.invoke('plugin:event|listen', { event: 'burst', target: { kind: 'Any' }, handler: handler(n) })));
};
window.unlistenAll = async () => {
    await Promise.all((window.listenerIds || []).map((eventId) => internals.invoke('plugin:event|unlisten', { event: 'burst', eventId })));
    window.listenerIds = [];
};
window.startEmits = (count) => {
    const payload = 'x'.repeat(64 * 1024 - 2);
    const pathCall = window.call;
    window.call = (n) => n < 0 ? pathCall(n) : internals.invoke('plugin:event|emit', { event: 'burst', payload }).then(() => 'a\\' + n);
    window.startBurst(count);
    window.call = pathCall;
};
)";

// The floor's page: the same calls to a bare responder on the same browser, with the
// engine's own binding and evaluation (message channel) or with a fetch that the filter
// answers at once (custom scheme), each as our transport script sends it.
constexpr std::string_view FLOOR_SCRIPT = R"(
const pending = new Map();
let nextId = 1;
window.floorAnswer = (id, value) => {
    const resolve = pending.get(id);
    pending.delete(id);
    resolve(value);
};
const viaBinding = (n) => new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    chrome.webview.postMessage(JSON.stringify({ cmd: 'plugin:path|join', callback: id, error: id + 1,
        payload: { paths: ['a', String(n)] }, options: { customProtocolIpcBlocked: true }, __KESTO_INVOKE_KEY__: 'x0123456789abcdefghi' }));
});
// A probe's request carries the time it was sent, so that the responder can tell how long
// the engine held it before handing it over.
const viaFetch = async (n) => {
    const headers = { 'content-type': 'application/json', 'kesto-callback': String(nextId++), 'kesto-error': String(nextId++), 'kesto-invoke-key': 'x0123456789abcdefghi' };
    const sent = n < 0 ? performance.timeOrigin + performance.now() : undefined;
    const response = await fetch('http://floor-ipc.localhost/plugin%3Apath%7Cjoin', { method: 'POST', body: JSON.stringify({ paths: ['a', String(n)], sent }), headers });
    response.headers.get('Kesto-Response');
    return response.json();
};
window.useChannel = (channel) => { window.call = channel ? viaBinding : viaFetch; };
)";

std::string page(std::string_view head, std::string_view script)
{
    return "<!doctype html>" + std::string(head) + "<script>" + std::string(BURST_SCRIPT) + std::string(script) + "</script>";
}

// The floor's responder: a binding call is answered with one evaluation in its document,
// a request on the floor's call address with the response the custom scheme gives.
struct FloorEvents final : public test::NullControllerEvents {
    webview::Controller* controller { nullptr };
    bool loaded { false };
    bool failed { false };
    // For each probe request, seconds from the page's fetch to its arrival here.
    std::vector<double> probe_arrivals;

    void on_navigation_completed(std::string const&, bool) override { loaded = true; }
    void on_process_failed(std::string const&) override { failed = true; }

    void on_web_message_received(std::string const& message, std::string const&, webview::DocumentId const& sender) override
    {
        // The ids and the joined path are read from the text as cheaply as they can be.
        auto const id_at = message.find("\"callback\":");
        auto const path_at = message.find("\"paths\":[\"a\",\"");
        if (id_at == std::string::npos || path_at == std::string::npos)
            return;
        auto const id = message.substr(id_at + 11, message.find(',', id_at) - id_at - 11);
        auto const start = path_at + 14;
        auto const n = message.substr(start, message.find('"', start) - start);
        controller->execute_script("floorAnswer(" + id + ", 'a\\\\" + n + "')", [](Result<std::string>) { }, sender);
    }

    void on_resource_requested(webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) override
    {
        if (request.method == "OPTIONS") {
            responder->respond(bridge::preflight_response());
            return;
        }
        std::string const body(request.body.begin(), request.body.end());
        auto const start = body.find("[\"a\",\"");
        auto const n = start == std::string::npos ? std::string("?") : body.substr(start + 6, body.find('"', start + 6) - start - 6);
        if (auto const sent_at = body.find("\"sent\":"); sent_at != std::string::npos) {
            auto const now = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
            probe_arrivals.push_back((now - std::strtod(body.c_str() + sent_at + 7, nullptr)) / 1000);
        }
        responder->respond(bridge::answer_response(bridge::Answer::json("a\\" + n)));
    }
};

// Posts an empty task to the loop every few milliseconds, so that a loop that blocks for
// its next task, as the program's does, still looks at the page's report now and then.
class LoopTicker {
public:
    explicit LoopTicker(desktop::Desktop& desktop)
        : m_thread([this, &desktop] {
            std::unique_lock lock(m_mutex);
            while (!m_stop.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_stopping; }))
                desktop.post_task([] { });
        })
    {
    }

    ~LoopTicker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping { false };
    std::thread m_thread;
};

enum class Path {
    Scheme,
    Channel,
};

// What a page reports of one burst.
struct Burst {
    double seconds { 0 };
    // How long each probe call waited, in seconds.
    std::vector<double> probe_waits;
};

// One application on a loopback front end, its "main" web view on a page that calls through
// the bridge on the path chosen, and beside it a floor page on the same browser.
class BurstBench {
public:
    explicit BurstBench(benchmark::State& state)
        : m_state(state)
    {
    }

    ~BurstBench()
    {
        m_ticker.reset();
        m_floor.reset();
        m_app.reset();
    }

    bool open(Path path)
    {
        m_server.serve("/", "<!doctype html><title>front</title>");
        m_server.serve("/scheme.html", page("", OURS_SCRIPT));
        m_server.serve("/channel.html", page(R"(<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">)", OURS_SCRIPT));
        m_server.serve("/floor.html", page("", FLOOR_SCRIPT));
        test::ChromiumApplication::Options options;
        options.frontend_url = m_server.origin();
        m_app = std::make_unique<test::ChromiumApplication>(options);
        if (!m_app->start_and_load())
            return fail("the application did not start");
        if (!m_app->navigate("main", m_server.origin() + (path == Path::Channel ? "channel.html" : "scheme.html")))
            return fail("the application's page did not load");
        auto side_page = m_app->create_side_page(m_floor_events);
        if (!side_page)
            return fail(side_page.error().message);
        m_floor = std::move(*side_page);
        m_floor_events.controller = m_floor.get();
        // Served as the application's page is, so that its calls cross the same boundary.
        if (!m_floor->add_resource_requested_filter(std::string(FLOOR_CALLS) + "/*") || !m_floor->navigate(m_server.origin() + "floor.html"))
            return fail("cannot open the floor's page");
        if (!m_app->pump_until([&] { return m_floor_events.loaded || m_floor_events.failed; }, std::chrono::seconds(60)) || m_floor_events.failed)
            return fail("the floor's page did not load");
        m_ticker = std::make_unique<LoopTicker>(m_app->desktop());
        // The page's first call fails over to the message channel; a few rounds warm both
        // pages' code up.
        if (!run_floor(std::string("useChannel(") + (path == Path::Channel ? "true" : "false") + ")"))
            return fail("the floor's page does not run scripts");
        for (int round = 0; round < 3; ++round) {
            if (!ours("startBurst(50)") || !floor("startBurst(50)"))
                return false;
        }
        return true;
    }

    // Runs a burst (or any script that starts one) in the application's page.
    std::optional<Burst> ours(std::string const& start)
    {
        return burst([&](std::string const& script, webview::ScriptCompletion done) { m_app->shell().evaluate_script("main", script, std::move(done)); }, start, "ours");
    }

    std::optional<Burst> floor(std::string const& start)
    {
        return burst([&](std::string const& script, webview::ScriptCompletion done) { m_floor->execute_script(script, std::move(done)); }, start, "floor");
    }

    // Runs a script to its end in the application's page (its promise awaited).
    bool settle_ours(std::string const& expression)
    {
        auto const settled = m_app->evaluate("main", expression, BURST_TIMEOUT);
        if (!settled)
            return fail(expression + ": " + settled.error().message);
        return true;
    }

    std::vector<double>& floor_probe_arrivals() { return m_floor_events.probe_arrivals; }

    bool fail(std::string const& message)
    {
        m_state.SkipWithError(message.c_str());
        return false;
    }

private:
    using Run = std::function<void(std::string const&, webview::ScriptCompletion)>;

    // Evaluates and waits for the completion, the loop blocking for its next task between
    // tasks as the program's does.
    std::optional<std::string> run(Run const& evaluate, std::string const& script, std::chrono::milliseconds timeout = BURST_TIMEOUT)
    {
        auto outcome = std::make_shared<std::optional<Result<std::string>>>();
        evaluate(script, [outcome](Result<std::string> result) { *outcome = std::move(result); });
        if (!m_app->pump_until([&] { return outcome->has_value(); }, timeout, test::InProcessApplication::Idle::Block) || !**outcome)
            return std::nullopt;
        return ***outcome;
    }

    bool run_floor(std::string const& script)
    {
        return run([&](std::string const& text, webview::ScriptCompletion done) { m_floor->execute_script(text, std::move(done)); }, script).has_value();
    }

    std::optional<Burst> burst(Run const& evaluate, std::string const& start, std::string const& whose)
    {
        if (!run(evaluate, start + "; 0")) {
            fail("cannot start a burst");
            return std::nullopt;
        }
        auto const deadline = std::chrono::steady_clock::now() + BURST_TIMEOUT;
        while (std::chrono::steady_clock::now() < deadline) {
            auto const text = run(evaluate, "window.burstReport");
            if (!text)
                break;
            auto const outer = Json::parse(*text, nullptr, false);
            if (outer.is_string()) {
                auto const report = Json::parse(outer.get<std::string>(), nullptr, false);
                if (!report.is_object() || report.contains("error") || report.value("wrong", 1) != 0) {
                    fail("a burst went wrong (" + whose + "): " + outer.get<std::string>().substr(0, 300));
                    return std::nullopt;
                }
                Burst result { .seconds = report.value("ms", 0.0) / 1000, .probe_waits = {} };
                for (auto const& wait : report.value("probes", Json::array()))
                    result.probe_waits.push_back(wait.get<double>() / 1000);
                return result;
            }
            m_app->pump_until([] { return false; }, std::chrono::milliseconds(200), test::InProcessApplication::Idle::Block);
        }
        auto const answered = run(evaluate, "window.burstAnswered", std::chrono::seconds(30));
        fail("a burst did not end (" + whose + ", " + start + ", " + answered.value_or("?") + " answered)");
        return std::nullopt;
    }

    benchmark::State& m_state;
    test::LoopbackHttpServer m_server;
    std::unique_ptr<test::ChromiumApplication> m_app;
    FloorEvents m_floor_events;
    std::unique_ptr<webview::Controller> m_floor;
    std::unique_ptr<LoopTicker> m_ticker;
};

double p99_of(std::vector<std::vector<double>> const& rounds)
{
    bench::LatencySamples samples;
    for (auto const& waits : rounds) {
        for (double const wait : waits)
            samples.add_seconds(wait);
    }
    return samples.percentile(0.99);
}

// Bursts of `count` calls on one path, the floor's and ours by turns (the first alternates).
void burst_against_floor(benchmark::State& state, Path path)
{
    BurstBench bench(state);
    if (!bench.open(path))
        return;
    bench.floor_probe_arrivals().clear();
    auto const count = state.range(0);
    std::string const start = "startBurst(" + std::to_string(count) + ")";
    bench::LatencySamples ours_times, floor_times;
    std::vector<std::vector<double>> ours_probes, floor_probes;
    int round = 0;
    for (auto _ : state) {
        bool const floor_first = round++ % 2 == 0;
        std::optional<Burst> floor, ours;
        if (floor_first)
            floor = bench.floor(start);
        if (!floor_first || floor)
            ours = bench.ours(start);
        if (!floor_first && ours)
            floor = bench.floor(start);
        if (!ours || !floor)
            return;
        ours_times.add_seconds(ours->seconds);
        floor_times.add_seconds(floor->seconds);
        ours_probes.push_back(std::move(ours->probe_waits));
        floor_probes.push_back(std::move(floor->probe_waits));
        state.SetIterationTime(ours->seconds);
    }
    double const ours_median = ours_times.percentile(0.5);
    double const floor_median = floor_times.percentile(0.5);
    state.counters["ours_s"] = ours_median;
    state.counters["floor_s"] = floor_median;
    state.counters["ours_per_floor"] = ours_median / floor_median;
    state.counters["ours_calls/s"] = static_cast<double>(count) / ours_median;
    state.counters["floor_calls/s"] = static_cast<double>(count) / floor_median;
    state.counters["probe_wait_p99_s"] = p99_of(ours_probes);
    state.counters["floor_probe_wait_p99_s"] = p99_of(floor_probes);
    // Of the floor's probe wait, the part before the engine handed the request over: what
    // no responder can shorten.
    if (path == Path::Scheme)
        state.counters["floor_probe_held_by_engine_p99_s"] = p99_of({ bench.floor_probe_arrivals() });
}

}

// N concurrent invokes of path|join from a page on the message channel, next to the same
// burst from a page of the same browser to a bare responder on the engine's binding,
// answered at once by one evaluation each. Medians of the rounds; probe calls made every
// 25 ms during each burst give the waits of a call behind it.
static void BM_ChannelBurstAgainstBindingFloor(benchmark::State& state)
{
    burst_against_floor(state, Path::Channel);
}
BENCHMARK(BM_ChannelBurstAgainstBindingFloor)->ArgName("calls")->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1);

// The same on the custom scheme, next to a bare responder that answers the same request
// (preflight included) on the filter at once.
static void BM_SchemeBurstAgainstFetchFloor(benchmark::State& state)
{
    burst_against_floor(state, Path::Scheme);
}
BENCHMARK(BM_SchemeBurstAgainstFetchFloor)->ArgName("calls")->Arg(1000)->Arg(2000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1);

// Bursts of `count` concurrent emits of a 64 KiB payload, by turns to one listener, to
// 1,000 whose handlers the page made, and to 1,000 whose handlers it never made (each
// delivery finds no callback); probe calls during the last give the waits of a call behind
// the emits.
static void BM_EmitBurstToOneAndThousandListeners(benchmark::State& state)
{
    BurstBench bench(state);
    if (!bench.open(Path::Scheme))
        return;
    auto const count = state.range(0);
    std::string const start = "startEmits(" + std::to_string(count) + ")";
    struct Case {
        char const* listen;
        char const* counter;
        bench::LatencySamples times {};
    };
    Case cases[] = {
        { "listenMany(1, true)", "one_listener_s" },
        { "listenMany(1000, true)", "thousand_listeners_s" },
        { "listenMany(1000, false)", "thousand_unmade_handlers_s" },
    };
    std::vector<std::vector<double>> probes;
    for (auto _ : state) {
        for (auto& test_case : cases) {
            if (!bench.settle_ours(test_case.listen))
                return;
            auto burst = bench.ours(start);
            if (!burst || !bench.settle_ours("unlistenAll()"))
                return;
            test_case.times.add_seconds(burst->seconds);
            if (&test_case == &cases[2]) {
                probes.push_back(std::move(burst->probe_waits));
                state.SetIterationTime(burst->seconds);
            }
        }
    }
    for (auto& test_case : cases)
        state.counters[test_case.counter] = test_case.times.percentile(0.5);
    state.counters["thousand_per_one"] = state.counters["thousand_listeners_s"] / state.counters["one_listener_s"];
    state.counters["thousand_unmade_per_one"] = state.counters["thousand_unmade_handlers_s"] / state.counters["one_listener_s"];
    state.counters["probe_wait_p99_s"] = p99_of(probes);
}
BENCHMARK(BM_EmitBurstToOneAndThousandListeners)->ArgName("emits")->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1);
