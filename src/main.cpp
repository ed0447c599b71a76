#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "SignalWatcher.h"
#include "Startup.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/chromium/ChromiumEngine.h"

int main()
{
    kesto::desktop::VirtualDesktop desktop;
    kesto::SignalWatcher signal_watcher(desktop);
    char const* automation = std::getenv("KESTO_WEBVIEW_AUTOMATION");
    kesto::Platform platform {
        .desktop = desktop,
        .make_engine = [](kesto::webview::MainThreadPoster poster) -> std::unique_ptr<kesto::webview::Engine> {
            return std::make_unique<kesto::webview::chromium::ChromiumEngine>(std::move(poster));
        },
        .automation_requested = automation && std::strcmp(automation, "true") == 0,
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
