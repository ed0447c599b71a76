#include <benchmark/benchmark.h>

#include "BenchApplication.h"

using namespace kesto;
using namespace kesto::bench;

namespace {

// The application on the virtual desktop with the scripted engine, its web data in a
// temporary home, with a number of windows whose web views all listen for one event.
class EmitFixture {
public:
    EmitFixture(size_t webviews, size_t listeners_per_webview)
    {
        auto& application = m_application.application();
        for (size_t i = 1; i < webviews; ++i) {
            config::WindowSettings settings;
            settings.label = "window-" + std::to_string(i);
            (void)application.shell().create_window(settings);
        }
        auto& registry = application.listeners();
        for (auto const& label : application.shell().webview_labels()) {
            for (size_t i = 0; i < listeners_per_webview; ++i)
                registry.add(label, "kesto://resize", { registry.next_event_id(), bridge::ListenerTarget::window("main") });
        }
        m_application.desktop().pump_pending();
    }

    // One emit, run until every web view has been evaluated.
    bool emit(Json const& payload)
    {
        bool done = false;
        m_application.application().events().emit("kesto://resize", payload, [&](Result<void> result) { done = result.has_value(); });
        m_application.desktop().pump_pending();
        return done;
    }

private:
    BenchApplication m_application;
};

}

// One emit of a resize payload: the listener lookup, one deliver script per web view and
// its evaluation in the scripted engine. Arguments: listeners per web view, web views.
static void BM_EmitFanOut(benchmark::State& state)
{
    EmitFixture fixture(static_cast<size_t>(state.range(1)), static_cast<size_t>(state.range(0)));
    Json const payload = { { "width", 1280 }, { "height", 720 } };
    for (auto _ : state) {
        if (!fixture.emit(payload)) {
            state.SkipWithError("the emit did not complete");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_EmitFanOut)->ArgNames({ "listeners", "webviews" })->ArgsProduct({ { 1, 10, 100 }, { 1, 8 } });
