#pragma once

#include <chrono>
#include <string>

#include "base/Result.h"
#include "shell/webview/chromium/DevToolsConnection.h"

namespace kesto::webview::chromium {

// An application window of a browser on the display, told apart from the others by a
// token of its own: its first page is a data: address whose title is the token, so the
// window is found both among the browser's targets (by address) and among the display's
// windows (by title) before it navigates anywhere.
struct AppWindowName {
    std::string title;
    std::string url;
};

AppWindowName new_app_window_name();

// The page target showing the address, once the browser lists it.
Result<std::string> wait_for_page_target(DevToolsConnection& connection, std::string const& url, std::chrono::milliseconds timeout);

}
