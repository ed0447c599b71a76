#include "ApplicationHarness.h"

#include <filesystem>
#include <stdlib.h>
#include <thread>

#include "Startup.h"

namespace kesto::test {

ApplicationHarness::ApplicationHarness()
    : ApplicationHarness(Options {})
{
}

ApplicationHarness::Options ApplicationHarness::with_temporary_home(Options options, std::string& home)
{
    if (!options.desktop.host_environment) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kesto-home-XXXXXX").string();
        home = mkdtemp(pattern.data()) ? pattern : std::string {};
        auto environment = paths::HostEnvironment::of_this_process();
        environment.user_name = "tester";
        environment.home = home;
        environment.xdg_data_home.clear();
        environment.xdg_config_home.clear();
        environment.user_dirs.reset();
        options.desktop.host_environment = environment;
    }
    return options;
}

ApplicationHarness::ApplicationHarness(Options options)
    : m_options(with_temporary_home(std::move(options), m_home))
    , m_desktop(m_options.desktop)
{
}

ApplicationHarness::~ApplicationHarness()
{
    // Workers may still wait on the loop: ending it wakes them with an error.
    m_desktop.post_quit(0);
    m_application.reset();
    if (!m_home.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }
}

void ApplicationHarness::start()
{
    auto context = build_application_context();
    if (!context)
        throw std::runtime_error(context.error().message);
    if (m_options.adjust_context)
        m_options.adjust_context(*context);
    Platform platform {
        .desktop = m_desktop,
        .make_engine = [this](webview::MainThreadPoster poster) -> std::unique_ptr<webview::Engine> {
            auto engine = std::make_unique<webview::ScriptedEngine>(std::move(poster), m_options.runtime_version);
            m_engine = engine.get();
            return engine;
        },
        .automation_requested = m_options.automation_requested,
    };
    auto application = Application::build(generate_invoke_key(), std::move(*context), std::move(platform));
    if (!application)
        throw std::runtime_error(application.error().message);
    m_application = std::move(*application);
    m_application->start();
}

void ApplicationHarness::start_and_set_up()
{
    start();
    pump_until([&] { return m_application->setup_done(); });
}

bool ApplicationHarness::pump()
{
    return m_desktop.pump_pending();
}

bool ApplicationHarness::pump_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (!m_desktop.pump_pending())
            return condition();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

webview::ScriptedEngine& ApplicationHarness::engine()
{
    return *m_engine;
}

desktop::WindowHandle ApplicationHarness::window_handle(std::string const& label)
{
    auto* record = shell().window(label);
    return record ? record->handle : desktop::NO_WINDOW;
}

webview::ScriptedEngine::Page* ApplicationHarness::page(std::string const& webview_label)
{
    auto* record = shell().webview(webview_label);
    return record ? m_engine->page_for_host(record->host_window) : nullptr;
}

}
