#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <stdlib.h>

#include "Application.h"
#include "Startup.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

using namespace kesto;

namespace {

// The application on the virtual desktop with the scripted engine; the benchmark thread
// is its main thread and turns the loop itself. The user's profile is a fresh folder.
class BenchApplication {
public:
    BenchApplication()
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
        while (!m_application->setup_done())
            m_desktop.pump_one();
    }

    ~BenchApplication()
    {
        m_desktop.post_quit(0);
        m_application.reset();
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }

    desktop::VirtualDesktop& desktop() { return m_desktop; }

    bridge::CommandHandler const& handler(char const* plugin, char const* command)
    {
        return *m_application->command_sets().find(plugin)->find(command);
    }

private:
    static std::string make_home()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kesto-bench-XXXXXX").string();
        return mkdtemp(pattern.data()) ? pattern : std::string {};
    }

    static desktop::VirtualDesktop::Options desktop_options(std::string const& home)
    {
        auto environment = paths::HostEnvironment::of_this_process();
        environment.home = home;
        environment.xdg_data_home.clear();
        environment.xdg_config_home.clear();
        environment.user_dirs.reset();
        desktop::VirtualDesktop::Options options;
        options.host_environment = environment;
        return options;
    }

    std::string m_home;
    desktop::VirtualDesktop m_desktop;
    std::unique_ptr<Application> m_application;
};

bridge::Invocation invocation(char const* plugin, char const* command, Json payload, std::string text, std::move_only_function<void(bridge::Answer)> respond)
{
    return bridge::Invocation {
        .plugin = plugin,
        .command = command,
        .body = bridge::JsonBody { std::move(payload), std::move(text) },
        .headers = {},
        .window_label = "main",
        .webview_label = "main",
        .respond = std::move(respond),
    };
}

}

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
        inner_size(invocation("window", "inner_size", Json::object(), "{}", [&](bridge::Answer answer) {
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
        new_image(invocation("image", "new", payload, payload_text, [&](bridge::Answer answer) {
            rid = std::get<bridge::Answer::JsonSuccess>(answer.value()).text;
        }));
        std::string const rid_text = "{\"rid\":" + rid + "}";
        rgba(invocation("image", "rgba", Json::parse(rid_text), rid_text, [&](bridge::Answer answer) {
            answered_bytes = std::get<bridge::Answer::JsonSuccess>(answer.value()).text.size();
        }));
        state.PauseTiming();
        close(invocation("resources", "close", Json::parse(rid_text), rid_text, [](bridge::Answer) { }));
        state.ResumeTiming();
    }
    state.counters["answer_bytes"] = static_cast<double>(answered_bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(BM_ImageNewAndRgbaOneMebibyte)->Unit(benchmark::kMillisecond);
