#include "shell/webview/chromium/NewPages.h"

#include "shell/webview/chromium/DevToolsConnection.h"

namespace kesto::webview::chromium {

Json const& hold_new_pages_parameters()
{
    static Json const parameters {
        { "autoAttach", true },
        { "waitForDebuggerOnStart", true },
        { "flatten", true },
        { "filter", Json::array({ Json { { "type", "page" } } }) },
    };
    return parameters;
}

bool settle_new_page(DevToolsConnection& connection, Json const& event)
{
    // The browser's own attachments come without a session; a page's (its frames and
    // workers) come in the page's session and are the controller's. Only a new page waits:
    // the pages there were when holding began, and those a controller attaches to, do not.
    if (event.value("method", "") != "Target.attachedToTarget" || event.contains("sessionId"))
        return false;
    auto const params = event.find("params");
    if (params == event.end() || !params->is_object() || !params->value("waitingForDebugger", false))
        return false;
    auto const info = params->find("targetInfo");
    auto const session = params->find("sessionId");
    if (info == params->end() || !info->is_object() || session == params->end() || !session->is_string())
        return false;
    std::string const session_id = session->get<std::string>();
    // A page with an opener is a pop-up, whoever asked for it; the shell's pages and those
    // of automation clients have none. One that shares its opener's process (a named
    // target, rel=opener) holds that whole process while it is held, and closing it does
    // not let go: it is let go first, with every request it makes held (none reaches the
    // network, so its page never loads), then closed.
    if (info->contains("openerId")) {
        connection.send("Fetch.enable", Json { { "patterns", Json::array({ Json { { "urlPattern", "*" } } }) } }, session_id);
        connection.send("Runtime.runIfWaitingForDebugger", Json::object(), session_id);
        connection.send("Target.closeTarget", Json { { "targetId", info->value("targetId", "") } });
        return true;
    }
    connection.send("Runtime.runIfWaitingForDebugger", Json::object(), session_id);
    connection.send("Target.detachFromTarget", Json { { "sessionId", session_id } });
    return true;
}

}
