#include "bridge/ShellWebviewHost.h"

namespace kesto::bridge {

std::optional<std::string> ShellWebviewHost::window_of_webview(std::string const& webview_label) const
{
    auto const* record = m_shell.webview(webview_label);
    if (!record || !record->controller)
        return std::nullopt;
    return record->window_label;
}

void ShellWebviewHost::evaluate_later(std::string webview_label, webview::DocumentId document, std::string script)
{
    // Always through the loop, also from the main thread, so that scripts sent from
    // different threads reach the document in the order they were sent.
    m_shell.main_thread().post([&shell = m_shell, webview_label = std::move(webview_label), document = std::move(document), script = std::move(script)] {
        shell.evaluate_script(webview_label, script, [](Result<std::string>) { }, document);
    });
}

}
