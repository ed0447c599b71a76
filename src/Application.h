#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ApplicationContext.h"
#include "SignalWatcher.h"
#include "base/WorkerPool.h"
#include "bridge/Bridge.h"
#include "bridge/CommandSet.h"
#include "bridge/ListenerRegistry.h"
#include "bridge/events/EventEmitter.h"
#include "commands/CommandContext.h"
#include "shell/Shell.h"
#include "shell/ShellObserver.h"
#include "shell/desktop/Desktop.h"
#include "shell/webview/Engine.h"

namespace kesto {

// What the program runs on: a window system, and a way to make the web-view engine once
// the loop that receives its events exists.
struct Platform {
    desktop::Desktop& desktop;
    std::function<std::unique_ptr<webview::Engine>(webview::MainThreadPoster)> make_engine;
    // The first data context accepts automation clients (KESTO_WEBVIEW_AUTOMATION=true).
    bool automation_requested { false };
    // Where the user's requests to end the program come from (the program's signals).
    SignalWatcher* signals { nullptr };
};

// The application: the configuration, the command sets, the shell and the worker pool,
// from the ready event to the exit. Lives on the main thread.
class Application final : public shell::ShellObserver {
public:
    static Result<std::unique_ptr<Application>> build(std::string invoke_key, ApplicationContext context, Platform platform);
    ~Application() override;

    // Queues the ready event, on which setup creates the configured windows.
    void start();
    // Runs the loop to its end, ends the web views (their browsers with them) and returns
    // the exit code; 101 when setup failed. Worker tasks still running are not waited for.
    int run();
    // The message of a failed setup ("Failed to setup app: " is the caller's prefix).
    std::optional<std::string> const& setup_failure() const { return m_setup_failure; }
    // The line that tells why a running program ended with 101 (a web view was lost).
    std::optional<std::string> const& run_failure() const { return m_run_failure; }
    bool setup_done() const { return m_setup_done; }

    shell::Shell& shell() { return *m_shell; }
    desktop::Desktop& desktop() { return m_platform.desktop; }
    webview::Engine& engine() { return *m_engine; }
    ApplicationContext const& context() const { return m_context; }
    std::string const& invoke_key() const { return m_invoke_key; }
    bridge::CommandRegistry const& command_sets() const { return m_command_sets; }
    bridge::ListenerRegistry& listeners() { return m_listeners; }
    bridge::EventEmitter& events() { return *m_events; }
    commands::resources::ResourceTables& resources() { return m_resources; }
    bridge::Bridge& bridge() { return *m_bridge; }
    WorkerPool& workers() { return *m_workers; }

    // ^ ShellObserver
    CloseDecision on_window_event(std::string const& window_label, shell::WindowEvent const& event) override;
    void on_window_created(std::string const& window_label) override;
    void on_webview_created(std::string const& webview_label) override;
    void on_webview_destroyed(std::string const& webview_label) override;
    void on_window_destroyed(std::string const& window_label) override;
    void on_web_message(std::string const& webview_label, std::string const& message, std::string const& source_url, webview::DocumentId const& sender) override;
    void on_scheme_request(std::string const& webview_label, std::string const& scheme, webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) override;
    void on_page_load(std::string const& webview_label, std::string const& url, bool finished) override;
    void on_webview_lost(std::string const& webview_label, std::string const& message) override;

private:
    Application(std::string invoke_key, ApplicationContext context, Platform platform);
    Result<void> register_command_sets();
    void on_ready();
    void create_windows();
    // The user asks the program to end (a signal): the first request closes every window
    // as its close box does, so that pages may prevent it; the next destroys them. Before
    // setup it stops start-up instead.
    void end_requested();

    std::string m_invoke_key;
    ApplicationContext m_context;
    Platform m_platform;
    std::unique_ptr<webview::Engine> m_engine;
    std::unique_ptr<shell::Shell> m_shell;
    bridge::CommandRegistry m_command_sets;
    bridge::ListenerRegistry m_listeners;
    std::unique_ptr<bridge::EventEmitter> m_events;
    commands::resources::ResourceTables m_resources;
    // After the shell and the command sets, so that it goes first: channels kept in their
    // records fall silent instead of reaching a freed hub.
    std::unique_ptr<bridge::Bridge> m_bridge;
    std::unique_ptr<commands::CommandContext> m_command_context;
    bool m_setup_started { false };
    bool m_setup_done { false };
    unsigned m_end_requests { 0 };
    std::optional<std::string> m_setup_failure;
    std::optional<std::string> m_run_failure;
    // Last, so that it is destroyed first: no task outlives what it uses.
    std::unique_ptr<WorkerPool> m_workers;
};

}
