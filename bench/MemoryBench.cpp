#include <benchmark/benchmark.h>

#include <array>
#include <malloc.h>
#include <string>

#include "BenchApplication.h"
#include "ProcessStatus.h"
#include "bridge/BridgeCall.h"

using namespace kesto;
using namespace kesto::bench;

namespace {

struct CallKind {
    std::string_view cmd;
    size_t main_thread_tasks;
};

// A cheap command, a window query with its main-thread hop, and a refusal, in turn.
constexpr std::array CALL_KINDS {
    CallKind { "plugin:app|version", 1 },
    CallKind { "plugin:window|inner_size", 2 },
    CallKind { "plugin:window|set_title", 1 },
};

}

// Memory of the program's process (the scripted engine stands in for the browser, which
// runs in processes of its own): at idle after start-up, then after 10,000 and 100,000
// calls through the whole application. Run it in a process of its own, since the peak
// (VmHWM) counts everything the process did before.
static void BM_MemoryAtIdleAndAfterCalls(benchmark::State& state)
{
    constexpr size_t CALLS = 100'000;
    constexpr size_t EARLY_CALLS = 10'000;
    for (auto _ : state) {
        BenchApplication application;
        auto* page = application.page("main");
        if (!page) {
            state.SkipWithError("the application did not start");
            return;
        }
        malloc_trim(0);
        state.counters["idle_rss"] = status_bytes("VmRSS");
        state.counters["idle_peak_rss"] = status_bytes("VmHWM");
        state.counters["idle_heap"] = heap_in_use();

        size_t answered = 0;
        for (size_t call = 1; call <= CALLS; ++call) {
            auto const& kind = CALL_KINDS[call % CALL_KINDS.size()];
            auto response = application.call(*page, application.invoke_request("main", std::string(kind.cmd)), kind.main_thread_tasks);
            answered += response && bridge::find_header(response->headers, "Kesto-Response").has_value();
            if (call == EARLY_CALLS)
                state.counters["heap_after_10k"] = heap_in_use();
        }
        state.counters["heap_after_100k"] = heap_in_use();
        state.counters["rss_after_100k"] = status_bytes("VmRSS");
        state.counters["peak_rss_after_100k"] = status_bytes("VmHWM");
        if (answered != CALLS)
            state.SkipWithError("a call was not answered");
    }
}
BENCHMARK(BM_MemoryAtIdleAndAfterCalls)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
