#include <benchmark/benchmark.h>

#include <atomic>

#include "BenchApplication.h"

using namespace kesto;
using namespace kesto::bench;

// One window query from the handler to the answer: a task on the worker pool, its hop to
// the main thread (dispatched here), and the reply back to the worker.
static void BM_WindowQueryThroughWorkerAndMainThread(benchmark::State& state)
{
    BenchApplication application;
    auto const& inner_size = application.handler("window", "inner_size");
    std::atomic<bool> answered { false };
    bool succeeded = true;
    for (auto _ : state) {
        answered.store(false);
        inner_size(main_invocation("window", "inner_size", Json::object(), "{}", [&](bridge::Answer answer) {
            succeeded = succeeded && answer.is_success();
            answered.store(true);
            answered.notify_one();
        }));
        application.desktop().pump_one();
        answered.wait(false);
    }
    if (!succeeded)
        state.SkipWithError("a query failed");
}
BENCHMARK(BM_WindowQueryThroughWorkerAndMainThread)->UseRealTime();

// image|new with 1 MiB of pixels (as the transport hands over the parsed body), then
// image|rgba of it, answered as JSON text; the handle is closed between rounds.
static void BM_ImageNewAndRgbaOneMebibyte(benchmark::State& state)
{
    BenchApplication application;
    constexpr uint32_t SIDE = 512;
    std::vector<uint8_t> pixels(SIDE * SIDE * 4);
    for (size_t index = 0; index < pixels.size(); ++index)
        pixels[index] = static_cast<uint8_t>(index * 31);
    Json const payload { { "rgba", pixels }, { "width", SIDE }, { "height", SIDE } };
    std::string const payload_text = to_json_text(payload);

    auto const& new_image = application.handler("image", "new");
    auto const& rgba = application.handler("image", "rgba");
    auto const& close = application.handler("resources", "close");
    size_t answered_bytes = 0;
    for (auto _ : state) {
        std::string rid;
        new_image(main_invocation("image", "new", payload, payload_text, [&](bridge::Answer answer) {
            rid = std::get<bridge::Answer::JsonSuccess>(answer.value()).text;
        }));
        std::string const rid_text = "{\"rid\":" + rid + "}";
        rgba(main_invocation("image", "rgba", Json::parse(rid_text), rid_text, [&](bridge::Answer answer) {
            answered_bytes = std::get<bridge::Answer::JsonSuccess>(answer.value()).text.size();
        }));
        state.PauseTiming();
        close(main_invocation("resources", "close", Json::parse(rid_text), rid_text, [](bridge::Answer) { }));
        state.ResumeTiming();
    }
    state.counters["answer_bytes"] = static_cast<double>(answered_bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(BM_ImageNewAndRgbaOneMebibyte)->Unit(benchmark::kMillisecond);
