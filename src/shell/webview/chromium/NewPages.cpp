#include "shell/webview/chromium/NewPages.h"

#include <algorithm>
#include <string_view>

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

// The browser's own pages: its settings, history, downloads, page sources and developer
// tools. A page's own navigation never reaches them; only the browser's windows do, which
// a person may still open with a key or a menu item the page does not keep from it.
static bool is_browser_page(std::string_view url)
{
    static constexpr std::string_view SCHEMES[] = { "chrome:", "chrome-untrusted:", "chrome-search:", "devtools:", "view-source:" };
    return std::ranges::any_of(SCHEMES, [&](std::string_view scheme) { return url.starts_with(scheme); });
}

// A browser page that shows up in a window is closed: the program has no browser windows.
static bool close_browser_page(DevToolsConnection& connection, std::string_view method, Json const& params)
{
    if (method != "Target.targetCreated" && method != "Target.targetInfoChanged")
        return false;
    auto const info = params.find("targetInfo");
    if (info == params.end() || !info->is_object() || info->value("type", "") != "page" || !is_browser_page(info->value("url", "")))
        return false;
    connection.send("Target.closeTarget", Json { { "targetId", info->value("targetId", "") } });
    return true;
}

bool settle_new_page(DevToolsConnection& connection, Json const& event)
{
    // The browser's own attachments come without a session; a page's (its frames and
    // workers) come in the page's session and are the controller's. Only a new page waits:
    // the pages there were when holding began, and those a controller attaches to, do not.
    if (event.contains("sessionId"))
        return false;
    std::string const method = event.value("method", "");
    auto const params = event.find("params");
    if (params == event.end() || !params->is_object())
        return false;
    if (close_browser_page(connection, method, *params))
        return true;
    if (method != "Target.attachedToTarget" || !params->value("waitingForDebugger", false))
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
    // network, so its page never loads), then closed. A browser page of its own (history,
    // settings, a new tab) is closed likewise.
    if (info->contains("openerId") || is_browser_page(info->value("url", ""))) {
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
