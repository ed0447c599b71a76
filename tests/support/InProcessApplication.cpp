/*
 * Builds the application as the program would, on a virtual desktop whose loop the test thread
 * turns by hand. Construction only settles the home folder and host environment and makes the
 * desktop. start builds the context, applies the options' adjustment, and builds and starts the
 * Application; start_and_set_up then waits for its setup. Every harness wait progresses through
 * pump_until, which alternates dispatching tasks with checking a condition and a deadline.
 */
#include "InProcessApplication.h"

#include <stdexcept>
#include <thread>

#include "IsolatedHostEnvironment.h"
#include "Startup.h"

namespace kesto::test {

// A host environment that is already given is kept, and no home is made. Otherwise a given home is
// used as it is, or a temporary folder owned by this object is created, and the environment is
// isolated to that home.
InProcessApplication::Options InProcessApplication::with_home(Options options, std::unique_ptr<TemporaryFolder>& temporary_home, std::string& home)
{
    if (options.desktop.host_environment)
        return options;
    if (options.home) {
        home = options.home->string();
    } else {
        temporary_home = std::make_unique<TemporaryFolder>("kesto-home-");
        home = temporary_home->path().string();
    }
    options.desktop.host_environment = isolated_host_environment(home, "tester");
    return options;
}

// m_temporary_home and m_home are declared before m_options, so they already exist when with_home
// fills them here. The desktop is then built from the completed options.
InProcessApplication::InProcessApplication(Options options, EngineFactory make_engine)
    : m_options(with_home(std::move(options), m_temporary_home, m_home))
    , m_make_engine(std::move(make_engine))
    , m_desktop(m_options.desktop)
{
}

InProcessApplication::~InProcessApplication()
{
    // The application goes before its home folder does.
    stop();
}

void InProcessApplication::stop()
{
    // Workers may still wait on the loop: ending it wakes them with an error.
    m_desktop.post_quit(0);
    m_application.reset();
}

// Failures to build the context or the application are thrown as runtime_error with their message,
// so a test stops instead of running with no application.
void InProcessApplication::start()
{
    auto context = build_context_on_thread();
    if (!context)
        throw std::runtime_error(context.error().message);
    if (m_options.adjust_context)
        m_options.adjust_context(*context);
    Platform platform {
        .desktop = m_desktop,
        .make_engine = m_make_engine,
        .automation_requested = m_options.automation_requested,
    };
    auto application = Application::build(generate_invoke_key(), std::move(*context), std::move(platform));
    if (!application)
        throw std::runtime_error(application.error().message);
    m_application = std::move(*application);
    m_application->start();
}

void InProcessApplication::start_and_set_up()
{
    start();
    // A real browser starts while the loop turns, which takes seconds on a loaded machine.
    pump_until([&] { return m_application->setup_done(); }, std::chrono::seconds(60));
}

bool InProcessApplication::pump()
{
    return m_desktop.pump_pending();
}

// The condition is checked both before and after each turn, so a task that makes it true ends the
// wait without an idle pause. An ended loop returns the condition's last value rather than false.
// With Block, pump_one may wait for a task, so the deadline is only seen once one arrives.
bool InProcessApplication::pump_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout, Idle idle)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        bool const running = idle == Idle::Block ? m_desktop.pump_one() : m_desktop.pump_pending();
        if (!running)
            return condition();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (condition())
            break;
        if (idle == Idle::Nap)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else if (idle == Idle::Spin)
            std::this_thread::yield();
    }
    return true;
}

// A condition that is never true keeps this running until the duration passes or the loop ends.
void InProcessApplication::pump_for(std::chrono::milliseconds duration)
{
    pump_until([] { return false; }, duration);
}

desktop::WindowHandle InProcessApplication::window_handle(std::string const& label)
{
    auto* record = shell().window(label);
    return record ? record->handle : desktop::NO_WINDOW;
}

}
