#include "BenchApplication.h"

#include <thread>

#include "IsolatedHostEnvironment.h"
#include "Startup.h"
#include "bridge/BridgeCall.h"
#include "web/PercentEncoding.h"
#include "web/Url.h"

namespace kesto::bench {

namespace {

desktop::VirtualDesktop::Options desktop_options(std::string const& home)
{
    desktop::VirtualDesktop::Options options;
    options.host_environment = test::isolated_host_environment(home, "bench");
    return options;
}

bool settled(webview::ScriptedEngine::PendingResponse& pending)
{
    std::lock_guard lock(pending.mutex);
    return pending.response.has_value() || pending.dropped;
}

}

BenchApplication::BenchApplication(Start start)
    : m_desktop(desktop_options(m_home.path().string()))
{
    if (start == Start::Now)
        (void)this->start();
}

BenchApplication::~BenchApplication()
{
    // Workers may still wait on the loop: ending it wakes them with an error.
    m_desktop.post_quit(0);
    m_application.reset();
}

bool BenchApplication::start()
{
    auto invoke_key = generate_invoke_key();
    auto context = build_context_on_thread();
    if (!context)
        return false;
    Platform platform {
        .desktop = m_desktop,
        .make_engine = [this](webview::MainThreadPoster poster) -> std::unique_ptr<webview::Engine> {
            auto engine = std::make_unique<webview::ScriptedEngine>(std::move(poster));
            m_engine = engine.get();
            return engine;
        },
    };
    auto application = Application::build(std::move(invoke_key), std::move(*context), std::move(platform));
    if (!application)
        return false;
    m_application = std::move(*application);
    m_application->start();
    while (!m_application->setup_done()) {
        if (!m_desktop.pump_one())
            return false;
    }
    // What the window's creation queued, so that measured calls find an idle loop.
    m_desktop.pump_pending();
    return !m_application->setup_failure();
}

bridge::CommandHandler const& BenchApplication::handler(char const* plugin, char const* command) const
{
    return *m_application->command_sets().find(plugin)->find(command);
}

webview::ScriptedEngine::Page* BenchApplication::page(std::string const& webview_label)
{
    auto const* record = m_application->shell().webview(webview_label);
    return record && m_engine ? m_engine->page_for_host(record->host_window) : nullptr;
}

webview::ResourceRequest BenchApplication::invoke_request(std::string const& webview_label, std::string_view cmd, std::string_view json_text)
{
    auto const* record = m_application->shell().webview(webview_label);
    auto* page = this->page(webview_label);
    std::string origin = "null";
    if (page) {
        if (auto url = web::parse_url(page->current_url()))
            origin = url->origin();
    }
    bool const https = record && record->use_https_scheme;
    uint32_t const callback = m_next_callback_id++;
    uint32_t const error = m_next_callback_id++;
    return {
        .method = "POST",
        .url = std::string(https ? "https" : "http") + "://ipc.localhost/" + web::utf8_percent_encode(cmd, web::PercentEncodeSet::Component),
        .headers = {
            { "Content-Type", "application/json" },
            { "Kesto-Callback", std::to_string(callback) },
            { "Kesto-Error", std::to_string(error) },
            { "Kesto-Invoke-Key", m_application->invoke_key() },
            { "Origin", origin },
        },
        .body = { json_text.begin(), json_text.end() },
    };
}

std::optional<webview::ResourceResponse> BenchApplication::call(webview::ScriptedEngine::Page& page, webview::ResourceRequest request, size_t main_thread_tasks)
{
    auto pending = page.send_request(std::move(request));
    for (size_t i = 0; i < main_thread_tasks; ++i) {
        if (!m_desktop.pump_one())
            return std::nullopt;
    }
    // What remains is the worker's reply after its hop, a few microseconds away (and any
    // task that came late).
    while (!settled(*pending)) {
        if (!m_desktop.pump_pending())
            return std::nullopt;
        std::this_thread::yield();
    }
    std::lock_guard lock(pending->mutex);
    return std::move(pending->response);
}

bridge::Invocation main_invocation(char const* plugin, char const* command, Json payload, std::string text, std::move_only_function<void(bridge::Answer)> respond)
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
