#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "LatencySamples.h"
#include "bridge/BridgeCall.h"

using namespace kesto;
using namespace kesto::bench;

namespace {

enum class Expect {
    Success,
    Refusal,
};

// Calls of one command from the main page through the whole application, request to
// response: the page's request reaches the main thread, the transport parses it, checks
// the key, classifies the origin, asks the access authority, routes it to the handler,
// and the handler's answer comes back as the response. Each call is timed on its own.
void run_calls(benchmark::State& state, std::string_view cmd, size_t main_thread_tasks, Expect expect)
{
    BenchApplication application;
    auto* page = application.page("main");
    if (!page) {
        state.SkipWithError("the application did not start");
        return;
    }
    auto const prototype = application.invoke_request("main", std::string(cmd));
    LatencySamples samples;
    bool as_expected = true;
    for (auto _ : state) {
        auto request = prototype;
        auto const started = LatencySamples::Clock::now();
        auto response = application.call(*page, std::move(request), main_thread_tasks);
        samples.add(LatencySamples::Clock::now() - started);
        auto const verdict = response ? bridge::find_header(response->headers, "Kesto-Response") : std::nullopt;
        as_expected = as_expected && verdict == (expect == Expect::Success ? "ok" : "error");
    }
    if (!as_expected)
        state.SkipWithError("a call was not answered as expected");
    samples.report(state);
}

}

// A cheap command: app|version answers a constant on the main thread.
static void BM_InProcessCallCheapCommand(benchmark::State& state)
{
    run_calls(state, "plugin:app|version", 1, Expect::Success);
}
BENCHMARK(BM_InProcessCallCheapCommand)->UseRealTime();

// A window query: the handler's task on the worker pool, its hop to the main thread
// (the loop blocks until the hop arrives, as the real loop does), the answer from the
// worker.
static void BM_InProcessCallWindowQuery(benchmark::State& state)
{
    run_calls(state, "plugin:window|inner_size", 2, Expect::Success);
}
BENCHMARK(BM_InProcessCallWindowQuery)->UseRealTime();

// A call the access authority refuses: the front end is not granted window|set_title.
static void BM_InProcessCallRefusal(benchmark::State& state)
{
    run_calls(state, "plugin:window|set_title", 1, Expect::Refusal);
}
BENCHMARK(BM_InProcessCallRefusal)->UseRealTime();
