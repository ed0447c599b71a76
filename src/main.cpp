#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>

#include "DesktopChoice.h"
#include "SignalWatcher.h"
#include "Startup.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/presenter/Presenter.h"
#include "shell/webview/chromium/ChromiumEngine.h"

namespace {

std::optional<std::string_view> variable(char const* name)
{
    char const* value = std::getenv(name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

}

int main()
{
    kesto::guard_standard_streams();
    kesto::end_with_101_on_uncaught_exceptions();
    kesto::return_freed_memory_to_the_system();
    kesto::desktop::VirtualDesktop desktop;
    kesto::SignalWatcher signal_watcher(desktop);
    // The display is opened only when it may be used, so that a virtual run never
    // touches it.
    auto const requested = variable("KESTO_DESKTOP");
    std::unique_ptr<kesto::presenter::Presenter> presenter;
    if (requested != "virtual" && !variable("DISPLAY").value_or("").empty()) {
        // The presenter draws nothing with OpenGL, but GDK sets up GL on the display it
        // opens: the driver (on a software renderer, LLVM with it) costs the start about a
        // second and the process some 50 MB. A value the user set is kept; the browser,
        // which draws with its own GL, inherits it.
        setenv("GDK_GL", "disable", 0);
        presenter = kesto::presenter::Presenter::open();
    }
    auto const choice = kesto::choose_desktop(requested, presenter != nullptr);
    if (!choice) {
        std::cerr << choice.error().message << '\n';
        return kesto::STARTUP_FAILED_EXIT_CODE;
    }
    if (*choice == kesto::DesktopChoice::Virtual)
        presenter.reset();
    if (presenter)
        presenter->present(desktop);
    char const* automation = std::getenv("KESTO_WEBVIEW_AUTOMATION");
    kesto::Platform platform {
        .desktop = desktop,
        // On the display the browser draws its pages there; otherwise it runs headless.
        .make_engine = [&desktop, on_display = presenter != nullptr](kesto::webview::MainThreadPoster poster) -> std::unique_ptr<kesto::webview::Engine> {
            return std::make_unique<kesto::webview::chromium::ChromiumEngine>(std::move(poster), on_display ? &desktop : nullptr);
        },
        .automation_requested = kesto::automation_requested(automation),
        .signals = &signal_watcher,
    };
    int const exit_code = kesto::run_program(std::move(platform), std::cerr);
    // Worker threads do not hold the process: one may still be running a command handler
    // that uses the desktop, so the process ends here, destroying nothing under it. The
    // browsers have ended with the web views, and nothing else is kept.
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}
