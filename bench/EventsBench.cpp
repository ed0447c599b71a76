#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdlib.h>

#include "Application.h"
#include "Startup.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

using namespace kesto;

namespace {

// The application on the virtual desktop with the scripted engine, its web data in a
// temporary home, with a number of windows whose web views all listen for one event.
class EmitFixture {
public:
    EmitFixture(size_t webviews, size_t listeners_per_webview)
        : m_home(make_home())
        , m_desktop(desktop_options(m_home))
    {
        Platform platform {
            .desktop = m_desktop,
            .make_engine = [](webview::MainThreadPoster poster) -> std::unique_ptr<webview::Engine> {
                return std::make_unique<webview::ScriptedEngine>(std::move(poster));
            },
        };
        m_application = std::move(Application::build(generate_invoke_key(), build_application_context().value(), std::move(platform)).value());
        m_application->start();
        m_desktop.pump_pending();
        for (size_t i = 1; i < webviews; ++i) {
            config::WindowSettings settings;
            settings.label = "window-" + std::to_string(i);
            (void)m_application->shell().create_window(settings);
        }
        auto& registry = m_application->listeners();
        for (auto const& label : m_application->shell().webview_labels()) {
            for (size_t i = 0; i < listeners_per_webview; ++i)
                registry.add(label, "kesto://resize", { registry.next_event_id(), bridge::ListenerTarget::window("main") });
        }
        m_desktop.pump_pending();
    }

    ~EmitFixture()
    {
        m_desktop.post_quit(0);
        m_application.reset();
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }

    // One emit, run until every web view has been evaluated.
    bool emit(Json const& payload)
    {
        bool done = false;
        m_application->events().emit("kesto://resize", payload, [&](Result<void> result) { done = result.has_value(); });
        m_desktop.pump_pending();
        return done;
    }

private:
    static std::string make_home()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kesto-bench-XXXXXX").string();
        return mkdtemp(pattern.data()) ? pattern : std::string {};
    }

    static desktop::VirtualDesktop::Options desktop_options(std::string const& home)
    {
        desktop::VirtualDesktop::Options options;
        auto environment = paths::HostEnvironment::of_this_process();
        environment.user_name = "bench";
        environment.home = home;
        environment.xdg_data_home.clear();
        environment.xdg_config_home.clear();
        environment.user_dirs.reset();
        options.host_environment = environment;
        return options;
    }

    std::string m_home;
    desktop::VirtualDesktop m_desktop;
    std::unique_ptr<Application> m_application;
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
