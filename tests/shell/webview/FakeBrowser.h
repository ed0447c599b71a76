/*
 * Plays the browser's end of a Unix socket pair for DevToolsConnection tests: the constructor
 * makes the pair, keeps one end and hands the other to the connection once. read_command buffers
 * bytes until the framing functions report a whole message, then parses it. write sends raw bytes,
 * message frames JSON text the way the browser does, and hang_up closes the browser's end. Inbox
 * lets the connection's I/O thread add strings while the test thread waits for a count and copies
 * the list.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "shell/webview/chromium/ProtocolMessage.h"

namespace kesto::test {

// The browser's end of the pipe, played by the test.
class FakeBrowser {
public:
    // Both ends close on exec. sockets[1] is handed to the connection, and this object keeps only
    // sockets[0].
    FakeBrowser()
    {
        int sockets[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets);
        m_socket = sockets[0];
        m_connection_socket = sockets[1];
    }
    // Closes only the browser's end; after take_connection_socket the other end belongs to the
    // connection.
    ~FakeBrowser()
    {
        if (m_socket >= 0)
            close(m_socket);
    }

    // std::exchange leaves -1 behind, so a second call hands over -1 rather than the same socket
    // twice.
    int take_connection_socket() { return std::exchange(m_connection_socket, -1); }

    // The next command the connection sent.
    Json read_command()
    {
        while (true) {
            // Once the framing header is buffered, the full size is known. A message is parsed
            // only when all of it is in the buffer, and extra bytes stay for the next call.
            auto const size = webview::chromium::protocol_message_size(m_buffer);
            if (size && *size <= m_buffer.size()) {
                auto command = webview::chromium::read_protocol_message(std::string_view(m_buffer).substr(0, *size));
                m_buffer.erase(0, *size);
                return command;
            }
            char bytes[4096];
            ssize_t const count = recv(m_socket, bytes, sizeof bytes, 0);
            // A closed or failing socket yields null Json, which tests check with is_null.
            if (count <= 0)
                return nullptr;
            m_buffer.append(bytes, static_cast<size_t>(count));
        }
    }

    // MSG_NOSIGNAL makes a write after the connection's end has closed return an error instead of
    // raising SIGPIPE in the test process.
    void write(std::string_view bytes) { ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // A message as the browser writes it, from its text form.
    static std::string message(std::string_view json_text) { return webview::chromium::write_protocol_message(Json::parse(json_text)); }
    void hang_up()
    {
        close(m_socket);
        // Setting -1 keeps the destructor from closing the descriptor a second time.
        m_socket = -1;
    }

private:
    int m_socket { -1 };
    int m_connection_socket { -1 };
    std::string m_buffer;
};

// Collects what arrives on the I/O thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> items;
    bool closed { false };

    void add(std::string item)
    {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
        changed.notify_all();
    }
    // Waits at most five seconds and returns false on timeout; it counts items already added, so
    // it works even if they arrived before the wait began.
    bool wait_for(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return items.size() >= count; });
    }
    // Returns a copy taken under the lock, so the I/O thread can keep adding items.
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return items;
    }
};

}
