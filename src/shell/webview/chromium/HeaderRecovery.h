#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Json.h"
#include "shell/webview/Engine.h"

namespace kesto::webview::chromium {

class DevToolsConnection;

// A header value is a string of bytes, and a page may send any byte above 0x7F (a Latin-1
// character in fetch). The browser's pause event for an intercepted request keeps only the
// valid UTF-8 of such a value and drops the other bytes; its network report gives every
// byte as one character. So, on the I/O thread, a paused POST (the only method whose
// headers the shell reads) goes on with the values of its report put back.
//
// The report usually comes first, but it is the page's process that sends it: when that
// process is busy it comes later, and the pause is held until it does. A request the page's
// process never reported lets a question to that process through before the held pause
// is let go, so nothing waits for a report that will not come.
class HeaderRecovery : public std::enable_shared_from_this<HeaderRecovery> {
public:
    using PassOn = std::function<void(Json)>;

    // The network reports' parameters: no bodies kept or copied into the reports.
    static Json const& network_parameters();

    // The network reports it reads: the others are left unread, which keeps most of the
    // reports' cost off the I/O thread.
    static bool wants_event(std::string_view method);

    explicit HeaderRecovery(PassOn pass_on);

    // Every event of the browser, on the I/O thread, in arrival order. Network reports are
    // used up here; every other event is passed on, in order but for a held pause.
    void handle(DevToolsConnection& connection, Json event);

private:
    void did_report(std::string const& key, Json const& params);
    void did_pause(DevToolsConnection& connection, std::string const& key, Json event);
    void let_go(std::string const& key);

    PassOn m_pass_on;
    // Reported POSTs that have neither paused nor ended: their values that are not ASCII.
    std::unordered_map<std::string, HeaderList> m_reported;
    // Pauses of POSTs whose report has not come yet.
    std::unordered_map<std::string, Json> m_held;
};

// A header value as the network report gives it (each character one byte) turned back into
// its bytes; none when a character lies above U+00FF.
std::optional<std::string> latin1_bytes(std::string_view reported);

}
