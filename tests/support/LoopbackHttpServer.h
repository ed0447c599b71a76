#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kesto::test {

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, serving fixed pages from a
// thread of its own. Every answer closes its connection and forbids caching.
class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    LoopbackHttpServer(LoopbackHttpServer const&) = delete;
    LoopbackHttpServer& operator=(LoopbackHttpServer const&) = delete;

    uint16_t port() const { return m_port; }

    // "http://<host>:<port>/". Both hosts reach this server, but to the browser
    // 127.0.0.1 and localhost are two sites, so pages from them are cross-origin and
    // run in separate processes.
    std::string origin(std::string_view host = "127.0.0.1") const;

    // Serves the body at the path (query strings are ignored); other paths get 404.
    void serve(std::string path, std::string body, std::string content_type = "text/html; charset=utf-8");

    // Requests for the path are read but never answered while the server lives, so that
    // a navigation to it stays in flight.
    void hold(std::string path);

    // The paths asked for so far, in order.
    std::vector<std::string> requested_paths() const;

private:
    struct Page {
        std::string content_type;
        std::string body;
    };

    void run();
    // The response, or none for a held path.
    std::optional<std::string> answer(std::string const& request);

    int m_listener { -1 };
    int m_wakeup[2] { -1, -1 };
    uint16_t m_port { 0 };
    mutable std::mutex m_mutex;
    std::map<std::string, Page, std::less<>> m_pages;
    std::vector<std::string> m_held_paths;
    std::vector<std::string> m_requested;
    std::thread m_thread;
};

struct HttpReply {
    int status { 0 };
    std::string body;
};

// One GET to 127.0.0.1:port, for tests that talk to loopback services; none when the
// connection fails or the answer is not HTTP.
std::optional<HttpReply> http_get(uint16_t port, std::string_view path);

// A WebSocket client on 127.0.0.1 for text messages, as automation tools speak to the
// browser: the opening handshake, masked text frames out, whole messages in.
class LoopbackWebSocket {
public:
    // Opens the path on the port; none when the connection or the handshake fails.
    static std::unique_ptr<LoopbackWebSocket> open(uint16_t port, std::string_view path, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~LoopbackWebSocket();

    LoopbackWebSocket(LoopbackWebSocket const&) = delete;
    LoopbackWebSocket& operator=(LoopbackWebSocket const&) = delete;

    bool send_text(std::string_view text);
    // The next text message; none on timeout, a closed connection or a frame it cannot read.
    std::optional<std::string> receive_text(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    explicit LoopbackWebSocket(int socket)
        : m_socket(socket)
    {
    }
    // Exactly `count` bytes, read past what is buffered; none on timeout or end.
    std::optional<std::string> read_exactly(size_t count, std::chrono::steady_clock::time_point deadline);

    int m_socket { -1 };
    std::string m_buffered;
};

}
