/*
 * Wraps the test harness for benchmarks: the constructor may run set_up, which starts the
 * application, turns the loop until setup is done and drains what that queued. call sends a page
 * request, dispatches a given number of main-thread tasks, then spins until the reply arrives or
 * is dropped.
 */
#include "BenchApplication.h"

#include <exception>

namespace kesto::bench {

BenchApplication::BenchApplication(Start start)
{
    // With Start::Later the caller runs set_up and sees its result.
    if (start == Start::Now)
        (void)set_up();
}

bool BenchApplication::set_up()
{
    try {
        start();
    } catch (std::exception const&) {
        // A throwing start is reported as false rather than propagated.
        return false;
    }
    pump_until([this] { return application().setup_done(); }, std::chrono::seconds(60), Idle::Block);
    // What the window's creation queued, so that measured calls find an idle loop.
    pump();
    // The 60-second pump may time out, so completion is checked again here.
    return application().setup_done() && !application().setup_failure();
}

bridge::CommandHandler const& BenchApplication::handler(char const* plugin, char const* command)
{
    // Both the plugin and the command must be registered, as both lookups are dereferenced
    // directly.
    return *application().command_sets().find(plugin)->find(command);
}

std::optional<webview::ResourceResponse> BenchApplication::call(webview::ScriptedEngine::Page& page, webview::ResourceRequest request, size_t main_thread_tasks)
{
    auto pending = page.send_request(std::move(request));
    for (size_t i = 0; i < main_thread_tasks; ++i) {
        // A false from pump_one ends the call with no response, before any answer is awaited.
        if (!desktop().pump_one())
            return std::nullopt;
    }
    // What remains is the worker's reply after its hop, a few microseconds away (and any
    // task that came late).
    pump_until([&] { return test::answered_or_dropped(*pending); }, std::chrono::seconds(10), Idle::Spin);
    // The answer may be written from another thread, so it is moved out under its lock.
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
