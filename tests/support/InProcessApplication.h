#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Application.h"
#include "TemporaryFolder.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/Engine.h"

namespace kesto::test {

// The whole application in-process on the virtual desktop, with an engine the caller
// makes. The test thread is the main thread: the test is the user (the desktop's driver)
// and turns the loop itself. The scripted harness and the real-browser fixture build on it.
class InProcessApplication {
public:
    using EngineFactory = std::function<std::unique_ptr<webview::Engine>(webview::MainThreadPoster)>;

    // What a turn of the loop does when nothing is queued.
    enum class Idle {
        // Sleeps a millisecond: a condition that a worker makes true is seen without
        // keeping a core busy.
        Nap,
        // Yields and looks again: for waits that are measured.
        Spin,
        // Waits for the next task, as the program's loop does. Only for conditions that a
        // main-thread task makes true, as the time is checked between tasks.
        Block,
    };

    struct Options {
        desktop::VirtualDesktop::Options desktop;
        bool automation_requested { false };
        // Changes the compiled-in context before the application is built.
        std::function<void(ApplicationContext&)> adjust_context;
        // The user's home folder, kept afterwards (for state that outlives one run). None:
        // a fresh temporary home, removed with this object. A host environment given in
        // `desktop` wins over both.
        std::optional<std::filesystem::path> home;
        // How the harness's own waits (for answers, for workers) turn the loop.
        Idle waiting { Idle::Nap };
    };

    InProcessApplication(Options options, EngineFactory make_engine);
    virtual ~InProcessApplication();

    InProcessApplication(InProcessApplication const&) = delete;
    InProcessApplication& operator=(InProcessApplication const&) = delete;

    // Builds the application as the program does (the context on its own thread) and
    // queues the ready event.
    void start();
    // Builds, starts and turns the loop until setup has run.
    void start_and_set_up();

    // Dispatches everything queued (including what that queues) without waiting.
    bool pump();
    // Turns the loop until the condition holds, the loop ends, or the time runs out.
    bool pump_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10), Idle idle = Idle::Nap);
    // Turns the loop for the whole duration (while it runs).
    void pump_for(std::chrono::milliseconds duration);
    bool loop_ended() const { return m_desktop.quit_posted(); }
    Idle waiting() const { return m_options.waiting; }

    desktop::VirtualDesktop& desktop() { return m_desktop; }
    Application& application() { return *m_application; }
    shell::Shell& shell() { return m_application->shell(); }
    bool started() const { return m_application != nullptr; }

    std::string const& home() const { return m_home; }
    desktop::WindowHandle window_handle(std::string const& label);

protected:
    // Ends the loop and destroys the application while the derived object still lives.
    void stop();

private:
    static Options with_home(Options options, std::unique_ptr<TemporaryFolder>& temporary_home, std::string& home);

    std::unique_ptr<TemporaryFolder> m_temporary_home;
    std::string m_home;
    Options m_options;
    EngineFactory m_make_engine;
    desktop::VirtualDesktop m_desktop;
    std::unique_ptr<Application> m_application;
};

}
