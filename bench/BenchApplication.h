#pragma once

#include <optional>
#include <string>

#include "ApplicationHarness.h"
#include "base/Json.h"

namespace kesto::bench {

// The application on the virtual desktop with the scripted engine, as the integration tests
// drive it, its user profile in a fresh temporary home. The benchmark thread is its main
// thread and turns the loop itself, waiting for tasks as the program's loop does.
class BenchApplication : public test::ApplicationHarness {
public:
    enum class Start {
        Now,
        Later,
    };

    explicit BenchApplication(Start start = Start::Now);

    // Start-up as the program does it: the invoke key, the context on its own thread, the
    // application, and the loop turned until the ready event has been handled. False when
    // any step fails.
    bool set_up();

    bridge::CommandHandler const& handler(char const* plugin, char const* command);

    // Sends the request as the page and returns its response. The loop dispatches
    // `main_thread_tasks` tasks (blocking for each, as the real loop does; the request's
    // own delivery is one), then the answer is awaited from whatever thread gives it.
    std::optional<webview::ResourceResponse> call(webview::ScriptedEngine::Page& page, webview::ResourceRequest request, size_t main_thread_tasks = 1);
};

// Builds a bridge invocation as the transport hands it to a handler of the main web view.
bridge::Invocation main_invocation(char const* plugin, char const* command, Json payload, std::string text, std::move_only_function<void(bridge::Answer)> respond);

}
