#include "shell/webview/chromium/AppWindows.h"

#include <array>
#include <thread>

#include "base/RandomBytes.h"

namespace kesto::webview::chromium {

static constexpr auto TARGET_POLL_INTERVAL = std::chrono::milliseconds(25);

AppWindowName new_app_window_name()
{
    std::array<uint8_t, 12> bytes {};
    fill_random_bytes(bytes);
    static constexpr char s_digits[] = "0123456789abcdef";
    std::string title = "kesto-window-";
    for (uint8_t byte : bytes) {
        title.push_back(s_digits[byte >> 4]);
        title.push_back(s_digits[byte & 15]);
    }
    // An about:blank address would be refused as an application window; a data: address
    // is taken as it is, and the browser reports it back unchanged.
    return { title, "data:text/html,%3Ctitle%3E" + title + "%3C%2Ftitle%3E" };
}

Result<std::string> wait_for_page_target(DevToolsConnection& connection, std::string const& url, std::chrono::milliseconds timeout)
{
    // Asked, not awaited as an event: target events reach the main thread through the
    // loop, which is the thread waiting here while a window is created.
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto targets = connection.call("Target.getTargets", Json::object());
        if (!targets)
            return std::unexpected(targets.error());
        if (auto list = targets->find("targetInfos"); list != targets->end() && list->is_array()) {
            for (auto const& info : *list) {
                if (info.is_object() && info.value("type", "") == "page" && info.value("url", "") == url)
                    return info.value("targetId", "");
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return failure("the browser did not open its window");
        std::this_thread::sleep_for(TARGET_POLL_INTERVAL);
    }
}

}
