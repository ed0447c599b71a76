#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Application.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

namespace kesto::test {

// The whole application in-process, on the virtual desktop with the scripted engine. The
// test thread is the main thread: the test is both the user (the desktop's driver) and
// the page (the scripted engine's pages), and it turns the loop itself.
class ApplicationHarness {
public:
    struct Options {
        desktop::VirtualDesktop::Options desktop;
        std::optional<std::string> runtime_version { "1.0.0" };
        bool automation_requested { false };
        // Changes the compiled-in context before the application is built.
        std::function<void(ApplicationContext&)> adjust_context;
    };

    // The user's profile lies in a fresh temporary home, removed with the harness.
    ApplicationHarness();
    explicit ApplicationHarness(Options options);
    ~ApplicationHarness();

    // Builds the application and queues the ready event.
    void start();
    // Builds, starts and turns the loop until setup has run.
    void start_and_set_up();

    // Dispatches everything queued (including what that queues) without waiting.
    bool pump();
    // Turns the loop until the condition holds, the loop ends, or the time runs out.
    bool pump_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool loop_ended() const { return m_desktop.quit_posted(); }

    desktop::VirtualDesktop& desktop() { return m_desktop; }
    webview::ScriptedEngine& engine();
    Application& application() { return *m_application; }
    shell::Shell& shell() { return m_application->shell(); }

    std::string const& home() const { return m_home; }
    desktop::WindowHandle window_handle(std::string const& label);
    webview::ScriptedEngine::Page* page(std::string const& webview_label);

private:
    static Options with_temporary_home(Options options, std::string& home);

    std::string m_home;
    Options m_options;
    desktop::VirtualDesktop m_desktop;
    webview::ScriptedEngine* m_engine { nullptr };
    std::unique_ptr<Application> m_application;
};

}
