#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "base/Json.h"
#include "base/Result.h"

namespace kesto::webview::chromium {

// The browser's protocol over its pipe, in its binary form. An I/O thread reads
// the pipe, hands each reply to the waiter of its command id and each event to the event
// handler. Commands may be sent from any thread. A message above MAX_PROTOCOL_MESSAGE_SIZE
// is passed over as it arrives, never held whole: its waiter, if it is a reply, fails.
class DevToolsConnection {
public:
    // Runs on the I/O thread with the command's result, or the error the browser gave, or
    // an error when the connection ends before the reply.
    using ReplyHandler = std::move_only_function<void(Result<Json>)>;

    struct Handlers {
        // Every message that is not a reply, on the I/O thread, in arrival order, with the
        // connection to answer on at once.
        std::function<void(DevToolsConnection&, Json)> on_event;
        // Once, on the I/O thread, after the pipe has ended and every waiter has failed.
        std::function<void()> on_closed;
        // Whether events of the method are passed on at all; none: every one is. An event
        // that begins with its method, as the browser writes them, is not even read.
        std::function<bool(std::string_view method)> wants_event;
    };

    // Takes ownership of the socket and starts the I/O thread.
    DevToolsConnection(int socket, Handlers handlers);
    ~DevToolsConnection();

    DevToolsConnection(DevToolsConnection const&) = delete;
    DevToolsConnection& operator=(DevToolsConnection const&) = delete;

    // An empty session id addresses the browser itself.
    void send(std::string_view method, Json params, std::string_view session_id = {}, ReplyHandler on_reply = {});

    // Sends and waits for the reply; for the main thread while it sets things up.
    Result<Json> call(std::string_view method, Json params, std::string_view session_id = {}, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    bool is_open() const { return !m_closed.load(); }

    // Ends the connection and joins the I/O thread (the browser sees the pipe close).
    void stop();

private:
    void run();
    void dispatch(std::string_view message);
    // A message too large to read, of which only its first bytes are given.
    void refuse(std::string_view leading_bytes, size_t size);
    // The waiter of a command id, taken out; none when nothing waits for it.
    ReplyHandler take_waiter(uint64_t id);
    void close_waiters();
    bool write_all(std::string const& bytes);

    int m_socket { -1 };
    Handlers m_handlers;
    std::atomic<uint64_t> m_next_id { 1 };
    std::atomic<bool> m_closed { false };

    std::mutex m_waiters_mutex;
    std::unordered_map<uint64_t, ReplyHandler> m_waiters;

    std::mutex m_write_mutex;
    std::thread m_thread;
};

}
