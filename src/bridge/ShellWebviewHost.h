/*
 * Declares the shell-backed WebviewHost. It keeps a reference to the shell, and the batch
 * callbacks it owns capture that same shell, so the shell must outlive this object.
 */
#pragma once

#include "bridge/EvaluationBatches.h"
#include "bridge/WebviewHost.h"
#include "shell/Shell.h"

namespace kesto::bridge {

// The bridge's view of the shell's web views.
class ShellWebviewHost final : public WebviewHost {
public:
    explicit ShellWebviewHost(shell::Shell& shell);

    // ^ WebviewHost
    std::optional<std::string> window_of_webview(std::string const& webview_label) const override;
    void evaluate_later(std::string webview_label, webview::DocumentId document, std::string script) override;
    void evaluate_later_or(std::string webview_label, webview::DocumentId document, std::string script, std::move_only_function<void()> not_run) override;

private:
    shell::Shell& m_shell;
    EvaluationBatches m_batches;
};

}
