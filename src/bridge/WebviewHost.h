#pragma once

#include <optional>
#include <string>

namespace kesto::bridge {

// What the bridge needs from the web-view layer: who owns a web view, and a way to
// evaluate a script in its document.
class WebviewHost {
public:
    virtual ~WebviewHost() = default;

    // Main thread. The label of the window that holds the web view, or none when the web
    // view is gone.
    virtual std::optional<std::string> window_of_webview(std::string const& webview_label) const = 0;

    // Any thread. Evaluates the script in the web view's document on a later turn of the
    // main loop, in the order asked; dropped when the web view or the loop is gone.
    virtual void evaluate_later(std::string webview_label, std::string script) = 0;
};

}
