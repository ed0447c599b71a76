#include <chrono>
#include <cstdio>

#include "base/RuntimeError.h"
#include "shell/Shell.h"

// The recovery of a web view whose browser died: the one part of the shell that outlives
// an engine.

namespace kesto::shell {

namespace {

// A web view whose engine fails again this soon after the last failure is not recreated.
constexpr auto RECOVERY_WINDOW = std::chrono::minutes(1);

}

void Shell::recover_webview(std::string const& label, std::string const& reason)
{
    auto* record = webview(label);
    if (!record)
        return;
    auto const now = std::chrono::steady_clock::now();
    bool const again = record->last_failure && now - *record->last_failure < RECOVERY_WINDOW;
    record->last_failure = now;
    std::string const failed = "webview `" + label + "` failed: " + reason;
    if (again) {
        m_observer.on_webview_lost(label, failed + ", again within a minute");
        return;
    }
    auto const lost = [this, label, failed](std::string const& why) {
        m_observer.on_webview_lost(label, failed + "; it could not be recreated: " + why);
    };
    if (!window(record->window_label) || !record->data_context) {
        lost("the web view has no window");
        return;
    }
    if (auto old = std::move(record->controller))
        old->close();
    // The engine gives the environment that serves the folder now: the same one when only
    // the page's own process ended, a new browser when the browser did, which starts while
    // the loop goes on. The page comes back once it has; a web view closed meanwhile
    // takes its new browser with it.
    auto environment = m_engine.start_environment(record->data_context->options, [this, label, failed, lost](Result<void> started) {
        // An engine ready at once answers before its environment is in the record.
        m_main_thread.post([this, label, failed, lost, started = std::move(started)] {
            auto* recovering = webview(label);
            if (!recovering)
                return;
            if (!started) {
                lost(runtime_error_text(started.error().message));
                return;
            }
            if (auto resumed = resume_webview(*recovering); !resumed) {
                lost(resumed.error().message);
                return;
            }
            std::fprintf(stderr, "%s; recreated in a new browser\n", failed.c_str());
        });
    });
    if (!environment) {
        lost(runtime_error_text(environment.error().message));
        return;
    }
    record->data_context->environment = std::move(*environment);
}

Result<void> Shell::resume_webview(WebviewRecord& webview)
{
    auto* owner = window(webview.window_label);
    if (!owner)
        return failure("the web view has no window");
    if (auto started = start_controller(webview, *owner); !started)
        return started;
    return webview.controller->navigate(webview.current_url.empty() ? webview.start_url : webview.current_url);
}

}
