#include <benchmark/benchmark.h>

#include "TransportFixture.h"

using namespace kesto;
using namespace kesto::bench;

namespace {

void run_calls(benchmark::State& state, std::string_view path)
{
    TransportFixture fixture;
    auto const prototype = TransportFixture::request(path);
    webview::ResourceResponse response;
    for (auto _ : state) {
        fixture.wiring.transport.handle_scheme_request("main", prototype, std::make_unique<KeptResponse>(response));
        benchmark::DoNotOptimize(response);
    }
    if (response.status != 200)
        state.SkipWithError("the call was not answered");
}

}

// One custom-scheme call of a granted command from the front end, request to response.
static void BM_TransportCheapCommand(benchmark::State& state)
{
    run_calls(state, "plugin%3Aapp%7Cversion");
}
BENCHMARK(BM_TransportCheapCommand);

// One call refused by the permission check, request to response.
static void BM_TransportRefusal(benchmark::State& state)
{
    run_calls(state, "plugin%3Awindow%7Cset_title");
}
BENCHMARK(BM_TransportRefusal);
