#pragma once

#include <memory>
#include <string>

#include "shell/WindowEvent.h"
#include "shell/webview/Engine.h"

namespace kesto::shell {

// The layer above the shell (bridge, events, commands) hears the shell through this.
// Every method is called on the main thread.
class ShellObserver {
public:
    virtual ~ShellObserver() = default;

    // A window event, after the shell's own bookkeeping. Files dragged over a web view are
    // events of its window. For CloseRequested the result
    // says whether a listener prevents the close; it is ignored for other events.
    enum class CloseDecision {
        Close,
        Prevent,
    };
    virtual CloseDecision on_window_event(std::string const& window_label, WindowEvent const& event) = 0;
    virtual void on_window_created(std::string const& window_label) = 0;
    virtual void on_webview_created(std::string const& webview_label) = 0;
    // The web view is gone (its page closed itself, or its window was destroyed).
    virtual void on_webview_destroyed(std::string const& webview_label) = 0;
    // The window has left the shell's maps; its web views were reported before.
    virtual void on_window_destroyed(std::string const& window_label) = 0;

    // A message posted by one document of the web view (a child frame's too); sender names
    // that document for Shell::evaluate_script.
    virtual void on_web_message(std::string const& webview_label, std::string const& message, std::string const& source_url, webview::DocumentId const& sender) = 0;
    // A request to one of the web view's custom schemes, those the content provider gave.
    virtual void on_scheme_request(std::string const& webview_label, std::string const& scheme, webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) = 0;
    // The web view's engine failed and the web view could not be brought back: the
    // program cannot go on. The message is one line.
    virtual void on_webview_lost(std::string const& webview_label, std::string const& message) = 0;
    virtual void on_page_load(std::string const& webview_label, std::string const& url, bool finished) = 0;
};

}
