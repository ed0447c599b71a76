#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/webview/Engine.h"

namespace kesto::bridge {

// What the bridge needs from the web-view layer: who owns a web view, and a way to
// evaluate a script in its document.
class WebviewHost {
public:
    virtual ~WebviewHost() = default;

    // Main thread. The label of the window that holds the web view, or none when the web
    // view is gone.
    virtual std::optional<std::string> window_of_webview(std::string const& webview_label) const = 0;

    // Any thread. Evaluates the script in a document of the web view (its top-level one, or
    // the one that called) on a later turn of the main loop, in the order asked; dropped
    // when the web view, the document or the loop is gone.
    virtual void evaluate_later(std::string webview_label, webview::DocumentId document, std::string script) = 0;

    // As evaluate_later; `not_run` runs on the main thread when the script did not run to its
    // end (its document or web view gone, or it threw). A host that cannot tell never runs it.
    virtual void evaluate_later_or(std::string webview_label, webview::DocumentId document, std::string script, std::move_only_function<void()> not_run)
    {
        (void)not_run;
        evaluate_later(std::move(webview_label), std::move(document), std::move(script));
    }
};

}
