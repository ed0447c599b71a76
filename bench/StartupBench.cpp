#include <benchmark/benchmark.h>

#include <memory>

#include "BenchApplication.h"

using namespace kesto::bench;

// In-process start-up to the ready event: the invoke key, the compiled-in context on its
// large-stack thread, the application with its command sets, and the loop until the ready
// event has been handled (the window `main` and its web view created, on the scripted
// engine). The virtual desktop and the profile folder are made and removed untimed.
static void BM_StartupToReady(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto application = std::make_unique<BenchApplication>(BenchApplication::Start::Later);
        state.ResumeTiming();
        bool const started = application->set_up();
        state.PauseTiming();
        application.reset();
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
}
BENCHMARK(BM_StartupToReady)->Unit(benchmark::kMillisecond)->UseRealTime();
