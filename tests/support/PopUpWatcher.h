#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "LoopbackHttpServer.h"

namespace kesto::test {

// A client of a browser's automation endpoint that follows the pages another page opened
// (pop-ups): which appeared, and whether each has gone again.
class PopUpWatcher {
public:
    // Attaches to the browser that publishes its endpoint on the port; none when it cannot.
    static std::unique_ptr<PopUpWatcher> open(uint16_t automation_port);

    // Reads the browser's reports until `count` pop-ups have appeared and every one that
    // appeared has gone; false when that does not happen within the timeout.
    bool wait_until_gone(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    size_t appeared() const { return m_appeared.size(); }

private:
    explicit PopUpWatcher(std::unique_ptr<LoopbackWebSocket> socket)
        : m_socket(std::move(socket))
    {
    }

    std::unique_ptr<LoopbackWebSocket> m_socket;
    std::set<std::string> m_appeared;
    std::set<std::string> m_open;
};

}
