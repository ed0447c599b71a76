/*
 * Serves fixed pages over HTTP on a loopback port from a background thread, and offers small
 * blocking clients for plain GETs and for WebSocket text frames. The constructor binds a free port
 * and starts run, which polls the listener, a wakeup pipe and every open client together. answer
 * handles each complete request head from the pages map under the mutex, while serve, hold and
 * requested_paths use the same state from the test thread. The destructor ends the loop by writing
 * to the pipe, then joins. LoopbackWebSocket buffers unread bytes so frames can span recv calls.
 */
#include "LoopbackHttpServer.h"

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "base/RandomBytes.h"
#include "shell/webview/chromium/Base64.h"

namespace kesto::test {

namespace {

// Loops because send may write only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and an interrupted call is retried.
bool write_all(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const count = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

// answer produces only 200, 404 and 400, so any other status falls to the last text.
std::string_view reason_of(int status)
{
    return status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
}

}

// Port 0 lets the system pick a free port, which getsockname then reads back. Any failing step
// throws.
LoopbackHttpServer::LoopbackHttpServer()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || pipe2(m_wakeup, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot open a loopback HTTP server");
    m_port = ntohs(address.sin_port);
    // The thread starts last, once the listener and the pipe both exist, since run polls both.
    m_thread = std::thread([this] { run(); });
}

// The byte's value does not matter: any readiness on the pipe's read end ends run's loop, so the
// join returns and the descriptors can then be closed.
LoopbackHttpServer::~LoopbackHttpServer()
{
    char const stop = 0;
    [[maybe_unused]] auto written = write(m_wakeup[1], &stop, 1);
    m_thread.join();
    close(m_listener);
    close(m_wakeup[0]);
    close(m_wakeup[1]);
}

std::string LoopbackHttpServer::origin(std::string_view host) const
{
    return "http://" + std::string(host) + ":" + std::to_string(m_port) + "/";
}

void LoopbackHttpServer::serve(std::string path, std::string body, std::string content_type)
{
    std::lock_guard lock(m_mutex);
    m_pages[std::move(path)] = Page { std::move(content_type), std::move(body) };
}

void LoopbackHttpServer::hold(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_held_paths.push_back(std::move(path));
}

std::vector<std::string> LoopbackHttpServer::requested_paths() const
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

// Parses only the request line: the target lies between the first two spaces, and the query is cut
// off, so "/a?x=1" counts as "/a". The path is recorded even when it is held or unknown. A held
// path yields no response, and a line without two spaces gets 400.
std::optional<std::string> LoopbackHttpServer::answer(std::string const& request)
{
    // "GET /path?query HTTP/1.1"
    size_t const method_end = request.find(' ');
    size_t const target_end = method_end == std::string::npos ? std::string::npos : request.find(' ', method_end + 1);
    int status = 400;
    Page page { "text/plain", "bad request" };
    if (target_end != std::string::npos) {
        std::string target = request.substr(method_end + 1, target_end - method_end - 1);
        std::string const path = target.substr(0, target.find('?'));
        std::lock_guard lock(m_mutex);
        m_requested.push_back(path);
        if (std::ranges::find(m_held_paths, path) != m_held_paths.end())
            return std::nullopt;
        if (auto found = m_pages.find(path); found != m_pages.end()) {
            status = 200;
            page = found->second;
        } else {
            status = 404;
            page = { "text/plain", "not found" };
        }
    }
    // Connection: close matches run closing each socket after one answer. no-store keeps a browser
    // from reusing a page that serve has since changed.
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_of(status)) + "\r\n"
        + "Content-Type: " + page.content_type + "\r\n"
        + "Content-Length: " + std::to_string(page.body.size()) + "\r\n"
        + "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + page.body;
}

void LoopbackHttpServer::run()
{
    // Browsers open connections ahead of need and may leave them idle, so every client is
    // read as its bytes come rather than one after the other.
    std::map<int, std::string> clients;
    std::vector<int> held;
    while (true) {
        // Rebuilt every turn as clients come and go. The pipe and the listener stay at indices 0
        // and 1, and clients start at 2.
        std::vector<pollfd> descriptors { { m_wakeup[0], POLLIN, 0 }, { m_listener, POLLIN, 0 } };
        for (auto const& [client, received] : clients)
            descriptors.push_back({ client, POLLIN, 0 });
        if (poll(descriptors.data(), descriptors.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event on the pipe, data or hangup, stops serving.
        if (descriptors[0].revents)
            break;
        if (descriptors[1].revents & POLLIN) {
            int const client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                clients.emplace(client, std::string {});
        }
        for (size_t i = 2; i < descriptors.size(); ++i) {
            if (!descriptors[i].revents)
                continue;
            int const client = descriptors[i].fd;
            char buffer[8192];
            ssize_t const count = recv(client, buffer, sizeof buffer, 0);
            // The entry always exists here, since each polled client was added to the map before
            // this poll.
            auto& received = clients[client];
            if (count > 0)
                received.append(buffer, static_cast<size_t>(count));
            // A request counts as complete at the blank line after its head; any body is not read.
            bool const complete = received.find("\r\n\r\n") != std::string::npos;
            if (complete) {
                if (auto response = answer(received)) {
                    write_all(client, *response);
                } else {
                    // A held client leaves the map, so it is no longer polled, but it stays open
                    // unanswered until run ends.
                    held.push_back(client);
                    clients.erase(client);
                    continue;
                }
            }
            // A connection that closed or failed before sending a full head is dropped, as is each
            // one that was answered.
            if (complete || count <= 0) {
                close(client);
                clients.erase(client);
            }
        }
    }
    for (auto const& [client, received] : clients)
        close(client);
    for (int client : held)
        close(client);
}

namespace {

// A connected socket to 127.0.0.1:port, or -1.
int connect_to_loopback(uint16_t port)
{
    int const connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

}

// Sends one GET with Connection: close and reads until the peer closes, 10 seconds pass without
// data, or the body reaches Content-Length. Returns nullopt on a failed connect, or when the reply
// lacks a status line or a complete head.
std::optional<HttpReply> http_get(uint16_t port, std::string_view path)
{
    int const connection = connect_to_loopback(port);
    if (connection < 0)
        return std::nullopt;
    timeval const timeout { 10, 0 };
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string const request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    std::string response;
    if (write_all(connection, request)) {
        // Read until the body is complete: the server may keep the connection open.
        char buffer[8192];
        ssize_t count = 0;
        while ((count = recv(connection, buffer, sizeof buffer, 0)) > 0) {
            response.append(buffer, static_cast<size_t>(count));
            size_t const head_end = response.find("\r\n\r\n");
            if (head_end == std::string::npos)
                continue;
            std::string head = response.substr(0, head_end);
            for (auto& character : head)
                character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
            size_t const length_at = head.find("content-length:");
            // The head is lowercased so the header name matches in any case. Example: a head
            // ending at 30 with "Content-Length: 5" breaks once 39 bytes have arrived, 34 of head
            // and blank line plus 5 of body.
            if (length_at != std::string::npos && response.size() - head_end - 4 >= std::stoul(head.substr(length_at + 15)))
                break;
        }
    }
    close(connection);
    // "HTTP/1.1 200 OK"
    if (!response.starts_with("HTTP/1.") || response.size() < 12)
        return std::nullopt;
    size_t const head_end = response.find("\r\n\r\n");
    if (head_end == std::string::npos)
        return std::nullopt;
    HttpReply reply;
    // substr(9, 3) takes the status digits of "HTTP/1.1 200", which is why at least 12 bytes are
    // required.
    reply.status = std::atoi(response.substr(9, 3).c_str());
    reply.body = response.substr(head_end + 4);
    return reply;
}

// Performs the client side of the WebSocket upgrade with a random 16-byte key and requires a 101
// status line. Returning null destroys the object, which closes the connection. Because the head
// is read through read_exactly, bytes after the blank line stay buffered for receive_text.
std::unique_ptr<LoopbackWebSocket> LoopbackWebSocket::open(uint16_t port, std::string_view path, std::chrono::milliseconds timeout)
{
    int const connection = connect_to_loopback(port);
    if (connection < 0)
        return nullptr;
    auto socket = std::unique_ptr<LoopbackWebSocket>(new LoopbackWebSocket(connection));
    std::array<uint8_t, 16> key {};
    fill_random_bytes(key);
    std::string const request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + webview::chromium::base64_encode(key)
        + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!write_all(connection, request))
        return nullptr;
    // The answer's head, up to its empty line; what follows is the first frames.
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto byte = socket->read_exactly(1, deadline);
        if (!byte)
            return nullptr;
        head += *byte;
    }
    if (!head.starts_with("HTTP/1.1 101"))
        return nullptr;
    return socket;
}

LoopbackWebSocket::~LoopbackWebSocket()
{
    if (m_socket >= 0)
        close(m_socket);
}

// Builds one final text frame, first byte 0x81, with the length in 7-bit, 16-bit or 64-bit form.
// Example: 300 bytes gives a second byte of 0xFE followed by 0x01 0x2C. The payload is then XORed
// with a fresh 4-byte mask.
bool LoopbackWebSocket::send_text(std::string_view text)
{
    // A client masks every frame it sends.
    std::string frame { static_cast<char>(0x81) };
    size_t const length = text.size();
    if (length < 126) {
        frame += static_cast<char>(0x80 | length);
    } else if (length <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((static_cast<uint64_t>(length) >> shift) & 0xFF);
    }
    std::array<uint8_t, 4> mask {};
    fill_random_bytes(mask);
    frame.append(mask.begin(), mask.end());
    for (size_t index = 0; index < length; ++index)
        frame += static_cast<char>(text[index] ^ mask[index % 4]);
    return write_all(m_socket, frame);
}

// Returns exactly count bytes, receiving more until the buffer holds them. It gives nullopt once
// the deadline passes, the peer closes or recv fails, and keeps any buffered bytes for a later
// call. A poll that times out or is interrupted loops back to recheck the deadline.
std::optional<std::string> LoopbackWebSocket::read_exactly(size_t count, std::chrono::steady_clock::time_point deadline)
{
    while (m_buffered.size() < count) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd entry { .fd = m_socket, .events = POLLIN, .revents = 0 };
        if (poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[8192];
        ssize_t const received = recv(m_socket, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return std::nullopt;
        m_buffered.append(buffer, static_cast<size_t>(received));
    }
    std::string bytes = m_buffered.substr(0, count);
    m_buffered.erase(0, count);
    return bytes;
}

// Reads frames until a final text or continuation frame, joining their payloads. A masked frame or
// a close gives nullopt, and the deadline covers the whole message. A length byte of 126 reads a
// 2-byte length, and 127 an 8-byte one, both big-endian.
std::optional<std::string> LoopbackWebSocket::receive_text(std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    std::string message;
    for (;;) {
        auto const start = read_exactly(2, deadline);
        if (!start)
            return std::nullopt;
        bool const final = (*start)[0] & 0x80;
        int const opcode = (*start)[0] & 0x0F;
        uint64_t length = (*start)[1] & 0x7F;
        if ((*start)[1] & 0x80)
            return std::nullopt; // a server never masks
        if (length >= 126) {
            auto const extended = read_exactly(length == 126 ? 2 : 8, deadline);
            if (!extended)
                return std::nullopt;
            length = 0;
            for (char const byte : *extended)
                length = (length << 8) | static_cast<uint8_t>(byte);
        }
        auto payload = read_exactly(length, deadline);
        if (!payload)
            return std::nullopt;
        // Text and its continuations make the message; pings and other control frames
        // are passed over; a close ends it.
        if (opcode == 0x8)
            return std::nullopt;
        if (opcode == 0x1 || opcode == 0x0) {
            message += *payload;
            if (final)
                return message;
        }
    }
}

}
