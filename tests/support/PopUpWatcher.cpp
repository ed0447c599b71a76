/*
 * Attaches to a browser's automation endpoint over a loopback WebSocket and counts the pages other
 * pages open. open reads /json/version over HTTP, turns the advertised WebSocket address into a
 * path on the same port, and asks for page-target discovery; it hands back a watcher only once the
 * reply tagged id 1 has come. wait_until_gone then reads the reports that follow from that same
 * socket, adding each target that has an opener to m_appeared and m_open, and removing destroyed
 * targets from m_open.
 */
#include "PopUpWatcher.h"

#include "base/Json.h"

namespace kesto::test {

std::unique_ptr<PopUpWatcher> PopUpWatcher::open(uint16_t automation_port)
{
    auto const version = http_get(automation_port, "/json/version");
    if (!version || version->status != 200)
        return nullptr;
    std::string const address = Json::parse(version->body, nullptr, false).value("webSocketDebuggerUrl", "");
    std::string const prefix = "ws://127.0.0.1:" + std::to_string(automation_port);
    if (!address.starts_with(prefix))
        return nullptr;
    auto socket = LoopbackWebSocket::open(automation_port, address.substr(prefix.size()));
    // Asks the browser to report page targets as they are created and destroyed; id 1 tags its
    // reply.
    if (!socket || !socket->send_text(R"({"id":1,"method":"Target.setDiscoverTargets","params":{"discover":true,"filter":[{"type":"page"}]}})"))
        return nullptr;
    // Reports come only after the answer.
    while (auto const message = socket->receive_text()) {
        if (Json::parse(*message, nullptr, false).value("id", 0) == 1)
            return std::unique_ptr<PopUpWatcher>(new PopUpWatcher(std::move(socket)));
    }
    return nullptr;
}

bool PopUpWatcher::wait_until_gone(size_t count, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // With count 2 this holds until two distinct pop-up ids have been seen and none of them is
    // still open.
    while (m_appeared.size() < count || !m_open.empty()) {
        // The time left is worked out again on each turn, so a stream of unrelated messages cannot
        // carry the wait past the deadline.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return false;
        auto const message = m_socket->receive_text(left);
        if (!message)
            return false;
        auto const event = Json::parse(*message, nullptr, false);
        if (!event.is_object())
            continue;
        auto const params = event.value("params", Json::object());
        std::string const method = event.value("method", "");
        if (method == "Target.targetCreated") {
            auto const info = params.value("targetInfo", Json::object());
            // Only targets with an opener count as pop-ups; the sets ignore a repeated id.
            if (info.contains("openerId")) {
                m_appeared.insert(info.value("targetId", ""));
                m_open.insert(info.value("targetId", ""));
            }
        } else if (method == "Target.targetDestroyed") {
            m_open.erase(params.value("targetId", ""));
        }
    }
    return true;
}

}
