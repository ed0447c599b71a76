/*
 * Adapts the shell to WebviewHost. Window lookup reads the shell's web view record. Both evaluate
 * methods queue scripts into EvaluationBatches, which was built with a poster onto the shell's
 * main thread and an evaluator that runs the script in the given document.
 */
#include "bridge/ShellWebviewHost.h"

namespace kesto::bridge {

ShellWebviewHost::ShellWebviewHost(shell::Shell& shell)
    : m_shell(shell)
    // Always through the loop, also from the main thread, so that scripts sent from
    // different threads reach the document in the order they were sent.
    , m_batches([&shell](std::move_only_function<void()> task) { return shell.main_thread().post(std::move(task)); },
          [&shell](std::string const& webview_label, webview::DocumentId const& document, std::string const& script, webview::ScriptCompletion completion) {
              shell.evaluate_script(webview_label, script, std::move(completion), document);
          })
{
}

// A web view without a record or without a controller reports no window, and callers treat that as
// gone.
std::optional<std::string> ShellWebviewHost::window_of_webview(std::string const& webview_label) const
{
    auto const* record = m_shell.webview(webview_label);
    if (!record || !record->controller)
        return std::nullopt;
    return record->window_label;
}

void ShellWebviewHost::evaluate_later(std::string webview_label, webview::DocumentId document, std::string script)
{
    m_batches.add(std::move(webview_label), std::move(document), std::move(script));
}

// The not_run callback travels with the script into the batches, which decide whether it is
// called.
void ShellWebviewHost::evaluate_later_or(std::string webview_label, webview::DocumentId document, std::string script, std::move_only_function<void()> not_run)
{
    m_batches.add(std::move(webview_label), std::move(document), std::move(script), std::move(not_run));
}

}
