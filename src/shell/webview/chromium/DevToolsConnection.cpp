#include "shell/webview/chromium/DevToolsConnection.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "shell/webview/chromium/ProtocolMessage.h"

namespace kesto::webview::chromium {

static constexpr char const* CONNECTION_ENDED = "the browser process has ended";
static constexpr size_t LARGE_BUFFER = 4 * 1024 * 1024;
static constexpr size_t READ_SIZE = 64 * 1024;
// What is kept of a message too large to read: enough to find a reply's id.
static constexpr size_t REFUSED_PEEK_SIZE = 64;

DevToolsConnection::DevToolsConnection(int socket, Handlers handlers)
    : m_socket(socket)
    , m_handlers(std::move(handlers))
{
    m_thread = std::thread([this] { run(); });
}

DevToolsConnection::~DevToolsConnection()
{
    stop();
    if (m_socket >= 0)
        close(m_socket);
}

void DevToolsConnection::stop()
{
    shutdown(m_socket, SHUT_RDWR);
    if (!m_thread.joinable())
        return;
    // A reply handler that drops the last owner would otherwise join its own thread.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void DevToolsConnection::send(std::string_view method, Json params, std::string_view session_id, ReplyHandler on_reply)
{
    uint64_t const id = m_next_id.fetch_add(1);
    Json message = Json::object();
    message["id"] = id;
    message["method"] = method;
    message["params"] = params.is_null() ? Json::object() : std::move(params);
    if (!session_id.empty())
        message["sessionId"] = session_id;
    // The waiter is in place before the command leaves, so the reply always finds it.
    bool closed = false;
    {
        std::lock_guard lock(m_waiters_mutex);
        closed = m_closed.load();
        if (!closed && on_reply)
            m_waiters.emplace(id, std::move(on_reply));
    }
    if (closed) {
        if (on_reply)
            on_reply(failure(CONNECTION_ENDED));
        return;
    }
    if (write_all(write_protocol_message(message)))
        return;
    ReplyHandler orphan;
    {
        std::lock_guard lock(m_waiters_mutex);
        if (auto found = m_waiters.find(id); found != m_waiters.end()) {
            orphan = std::move(found->second);
            m_waiters.erase(found);
        }
    }
    if (orphan)
        orphan(failure(CONNECTION_ENDED));
}

Result<Json> DevToolsConnection::call(std::string_view method, Json params, std::string_view session_id, std::chrono::milliseconds timeout)
{
    struct Waiter {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result<Json>> reply;
    };
    auto waiter = std::make_shared<Waiter>();
    send(method, std::move(params), session_id, [waiter](Result<Json> reply) {
        {
            std::lock_guard lock(waiter->mutex);
            waiter->reply = std::move(reply);
        }
        waiter->ready.notify_all();
    });
    std::unique_lock lock(waiter->mutex);
    if (!waiter->ready.wait_for(lock, timeout, [&] { return waiter->reply.has_value(); }))
        return failure("the browser did not answer " + std::string(method) + " in time");
    return std::move(*waiter->reply);
}

bool DevToolsConnection::write_all(std::string const& bytes)
{
    std::lock_guard lock(m_write_mutex);
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t const count = ::send(m_socket, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

void DevToolsConnection::run()
{
    // Bytes [start, filled) of the buffer are read and not yet handed out. The buffer only
    // grows while a message is read: growing it again for every read would fill the rest
    // of a large message's room anew each time.
    std::vector<char> buffer(READ_SIZE);
    size_t filled = 0;
    size_t start = 0;
    // The bytes still to come of a message too large to read, which are dropped as they come.
    size_t passing_over = 0;
    while (true) {
        // A message's size is known from its first bytes: a large one gets exactly its room,
        // once.
        size_t needed = filled + READ_SIZE;
        if (auto const size = protocol_message_size(std::string_view(buffer.data() + start, filled - start)); size && start + *size > filled && *size <= MAX_PROTOCOL_MESSAGE_SIZE)
            needed = start + *size;
        if (buffer.size() < needed)
            buffer.resize(needed);
        ssize_t const count = recv(m_socket, buffer.data() + filled, buffer.size() - filled, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += static_cast<size_t>(count);
        size_t const dropped = std::min(passing_over, filled - start);
        start += dropped;
        passing_over -= dropped;
        // Hand out every complete message; keep the unfinished tail for the next read.
        bool in_step = true;
        while (passing_over == 0 && filled - start >= ENVELOPE_HEADER_SIZE) {
            std::string_view const rest(buffer.data() + start, filled - start);
            auto const size = protocol_message_size(rest);
            if (!size) {
                in_step = false;
                break;
            }
            if (*size > MAX_PROTOCOL_MESSAGE_SIZE) {
                if (rest.size() < REFUSED_PEEK_SIZE)
                    break;
                refuse(rest.substr(0, REFUSED_PEEK_SIZE), *size);
                start += std::min(rest.size(), *size);
                passing_over = *size - std::min(rest.size(), *size);
                continue;
            }
            if (*size > rest.size())
                break;
            dispatch(rest.substr(0, *size));
            start += *size;
        }
        // A stream out of step cannot be read any further: as if the browser had gone.
        if (!in_step)
            break;
        std::memmove(buffer.data(), buffer.data() + start, filled - start);
        filled -= start;
        start = 0;
        // The memory of a large message goes back once it has been handed out.
        if (buffer.size() > LARGE_BUFFER && filled < LARGE_BUFFER / 2) {
            buffer.resize(std::max(filled, READ_SIZE));
            buffer.shrink_to_fit();
        }
    }
    close_waiters();
    if (m_handlers.on_closed)
        m_handlers.on_closed();
}

void DevToolsConnection::refuse(std::string_view leading_bytes, size_t size)
{
    // An event is lost; a reply fails its waiter, which would otherwise wait for good.
    auto const id = leading_reply_id(leading_bytes);
    auto handler = id ? take_waiter(*id) : ReplyHandler {};
    if (!handler)
        return;
    handler(failure("the browser's reply of " + std::to_string(size) + " bytes is larger than the limit of " + std::to_string(MAX_PROTOCOL_MESSAGE_SIZE) + " bytes"));
}

void DevToolsConnection::dispatch(std::string_view text)
{
    if (m_handlers.wants_event) {
        if (auto method = leading_event_method(text); method && !m_handlers.wants_event(*method))
            return;
    }
    Json message = read_protocol_message(text);
    if (!message.is_object())
        return;
    auto const id = message.find("id");
    if (id == message.end() || !id->is_number_unsigned()) {
        // An event that names its method later is known only once it is read.
        auto const method = message.find("method");
        if (m_handlers.wants_event && method != message.end() && method->is_string() && !m_handlers.wants_event(method->get_ref<std::string const&>()))
            return;
        if (m_handlers.on_event)
            m_handlers.on_event(*this, std::move(message));
        return;
    }
    auto handler = take_waiter(id->get<uint64_t>());
    if (!handler)
        return;
    if (auto error = message.find("error"); error != message.end()) {
        std::string text_of_error = error->is_object() && error->contains("message") && (*error)["message"].is_string()
            ? (*error)["message"].get<std::string>()
            : to_json_text(*error);
        handler(failure(std::move(text_of_error)));
        return;
    }
    auto result = message.find("result");
    handler(result != message.end() ? std::move(*result) : Json::object());
}

DevToolsConnection::ReplyHandler DevToolsConnection::take_waiter(uint64_t id)
{
    std::lock_guard lock(m_waiters_mutex);
    auto found = m_waiters.find(id);
    if (found == m_waiters.end())
        return {};
    auto handler = std::move(found->second);
    m_waiters.erase(found);
    return handler;
}

void DevToolsConnection::close_waiters()
{
    std::unordered_map<uint64_t, ReplyHandler> waiters;
    {
        std::lock_guard lock(m_waiters_mutex);
        m_closed.store(true);
        waiters.swap(m_waiters);
    }
    for (auto& [id, handler] : waiters)
        handler(failure(CONNECTION_ENDED));
}

}
