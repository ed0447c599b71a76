#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Application.h"
#include "TemporaryFolder.h"
#include "base/Json.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

namespace kesto::bench {

// The application on the virtual desktop with the scripted engine, its user profile in a
// fresh temporary home. The benchmark thread is its main thread and turns the loop itself.
class BenchApplication {
public:
    enum class Start {
        Now,
        Later,
    };

    explicit BenchApplication(Start start = Start::Now);
    ~BenchApplication();

    // Start-up as the program does it: the invoke key, the context on its own thread, the
    // application, and the loop turned until the ready event has been handled. False when
    // any step fails.
    bool start();

    desktop::VirtualDesktop& desktop() { return m_desktop; }
    Application& application() { return *m_application; }
    bridge::CommandHandler const& handler(char const* plugin, char const* command) const;

    // The page of a web view, acting as its document.
    webview::ScriptedEngine::Page* page(std::string const& webview_label);

    // The request the page's transport script sends for `cmd` with a JSON payload.
    webview::ResourceRequest invoke_request(std::string const& webview_label, std::string_view cmd, std::string_view json_text);

    // Sends the request as the page and returns its response. The loop dispatches
    // `main_thread_tasks` tasks (blocking for each, as the real loop does; the request's
    // own delivery is one), then the answer is awaited from whatever thread gives it.
    std::optional<webview::ResourceResponse> call(webview::ScriptedEngine::Page& page, webview::ResourceRequest request, size_t main_thread_tasks = 1);

private:
    test::TemporaryFolder m_home { "kesto-bench-" };
    desktop::VirtualDesktop m_desktop;
    webview::ScriptedEngine* m_engine { nullptr };
    std::unique_ptr<Application> m_application;
    uint32_t m_next_callback_id { 1000 };
};

// Builds a bridge invocation as the transport hands it to a handler of the main web view.
bridge::Invocation main_invocation(char const* plugin, char const* command, Json payload, std::string text, std::move_only_function<void(bridge::Answer)> respond);

}
