#include <cstdlib>
#include <cstring>
#include <iostream>

#include "SignalWatcher.h"
#include "Startup.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

int main()
{
    kesto::desktop::VirtualDesktop desktop;
    kesto::SignalWatcher signal_watcher(desktop);
    char const* automation = std::getenv("KESTO_WEBVIEW_AUTOMATION");
    kesto::Platform platform {
        .desktop = desktop,
        // FIXME: Drive the installed browser; until then no web-view runtime is found.
        .make_engine = [](kesto::webview::MainThreadPoster poster) -> std::unique_ptr<kesto::webview::Engine> {
            return std::make_unique<kesto::webview::ScriptedEngine>(std::move(poster), std::nullopt);
        },
        .automation_requested = automation && std::strcmp(automation, "true") == 0,
    };
    return kesto::run_program(std::move(platform), std::cerr);
}
