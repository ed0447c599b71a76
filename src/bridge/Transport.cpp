#include "bridge/Transport.h"

#include <atomic>
#include <iostream>

#include "bridge/InvokeKey.h"
#include "bridge/RequestParser.h"

namespace kesto::bridge {

namespace {

webview::HeaderList common_headers()
{
    return {
        { "Access-Control-Allow-Origin", "*" },
        { "Access-Control-Expose-Headers", "Kesto-Response" },
    };
}

std::vector<uint8_t> text_bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

// Answers a call exactly once, from whichever thread calls first. Dropped unanswered (the
// handler let its invocation go), it answers the failure a lost reply gives, so the page's
// promise never waits forever.
class AnswerOnce {
public:
    explicit AnswerOnce(std::move_only_function<void(Answer)> deliver)
        : m_state(std::make_unique<State>(std::move(deliver)))
    {
    }
    AnswerOnce(AnswerOnce&&) = default;
    AnswerOnce& operator=(AnswerOnce&&) = delete;

    ~AnswerOnce()
    {
        if (m_state)
            (*this)(Answer::failure(std::string(DROPPED_ANSWER)));
    }

    void operator()(Answer answer)
    {
        if (m_state && !m_state->answered.exchange(true))
            m_state->deliver(std::move(answer));
    }

private:
    struct State {
        explicit State(std::move_only_function<void(Answer)> function)
            : deliver(std::move(function))
        {
        }
        std::atomic<bool> answered { false };
        std::move_only_function<void(Answer)> deliver;
    };
    std::unique_ptr<State> m_state;
};

}

webview::ResourceResponse answer_response(Answer answer)
{
    webview::ResourceResponse response { .status = 200, .reason = "OK", .headers = common_headers(), .body = {} };
    // The answer's bytes move into the response: a channel body or image may be many
    // mebibytes.
    std::visit([&](auto& value) {
        using Kind = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Kind, Answer::JsonSuccess>) {
            response.headers.emplace_back("Content-Type", "application/json");
            response.headers.emplace_back("Kesto-Response", "ok");
            response.body = text_bytes(value.text);
        } else if constexpr (std::is_same_v<Kind, Answer::BytesSuccess>) {
            response.headers.emplace_back("Content-Type", "application/octet-stream");
            response.headers.emplace_back("Kesto-Response", "ok");
            response.body = std::move(value.bytes);
        } else {
            response.headers.emplace_back("Content-Type", "application/json");
            response.headers.emplace_back("Kesto-Response", "error");
            response.body = text_bytes(to_json_text(value.value));
        }
    },
        answer.value());
    return response;
}

webview::ResourceResponse request_failure_response(uint16_t status, std::string_view message)
{
    webview::ResourceResponse response { .status = status, .reason = status == 405 ? "Method Not Allowed" : "Internal Server Error", .headers = common_headers(), .body = text_bytes(message) };
    response.headers.emplace_back("Content-Type", "text/plain");
    return response;
}

webview::ResourceResponse preflight_response()
{
    webview::ResourceResponse response { .status = 200, .reason = "OK", .headers = common_headers(), .body = {} };
    response.headers.emplace_back("Access-Control-Allow-Headers", "*");
    return response;
}

Transport::Transport(Dependencies dependencies)
    : m_invoke_key(std::move(dependencies.invoke_key))
    , m_authority(dependencies.authority)
    , m_origins(dependencies.origins)
    , m_commands(dependencies.commands)
    , m_host(dependencies.host)
    , m_channels(dependencies.channels)
    , m_elsewhere(std::move(dependencies.elsewhere))
    , m_back(std::move(dependencies.back))
    , m_alive(std::make_shared<Transport*>(this))
{
}

void Transport::read_then(size_t size, std::move_only_function<std::move_only_function<void(Transport&)>()> read)
{
    // A call above the limit is refused without being read: no need to go elsewhere.
    if (size <= READ_IN_PLACE_SIZE || size > MAX_CALL_SIZE || !m_elsewhere || !m_back) {
        read()(*this);
        return;
    }
    m_elsewhere([read = std::move(read), back = m_back, alive = std::weak_ptr(m_alive)]() mutable {
        back([rest = read(), alive = std::move(alive)]() mutable {
            if (auto transport = alive.lock())
                rest(**transport);
        });
    });
}

void Transport::handle_scheme_request(std::string const& webview_label, webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder)
{
    if (request.method == "OPTIONS") {
        responder->respond(preflight_response());
        return;
    }
    if (request.method != "POST") {
        responder->respond(request_failure_response(405, "only POST and OPTIONS are allowed"));
        return;
    }
    auto window_label = m_host.window_of_webview(webview_label);
    if (!window_label) {
        responder->respond(request_failure_response(500, "failed to acquire webview reference"));
        return;
    }
    size_t const size = request.body_size();
    read_then(size, [webview_label, request = std::move(request), responder = std::move(responder)]() mutable {
        auto sender = request.document;
        auto call = parse_scheme_request(std::move(request));
        if (call)
            call->sender = std::move(sender);
        return [webview_label, call = std::move(call), responder = std::move(responder)](Transport& transport) mutable {
            transport.answer_scheme_request(webview_label, std::move(call), std::move(responder));
        };
    });
}

void Transport::answer_scheme_request(std::string const& webview_label, Result<BridgeCall> call, std::unique_ptr<webview::ResourceResponder> responder)
{
    if (!call) {
        responder->respond(request_failure_response(500, call.error().message));
        return;
    }
    // Read elsewhere, the call may come back after its web view has gone.
    auto window_label = m_host.window_of_webview(webview_label);
    if (!window_label) {
        responder->respond(request_failure_response(500, "failed to acquire webview reference"));
        return;
    }
    // The responder is shared with no one: the reply owns it until it answers.
    dispatch(std::move(*call), webview_label, *window_label, [responder = std::move(responder)](Answer answer) {
        responder->respond(answer_response(std::move(answer)));
    });
}

void Transport::handle_web_message(std::string const& webview_label, std::string const& message, std::string const& source_url, webview::DocumentId const& sender)
{
    // A message too large to read is refused here, before it is copied for another thread.
    size_t const size = message.size();
    if (size <= READ_IN_PLACE_SIZE || size > MAX_CALL_SIZE) {
        answer_web_message(webview_label, parse_channel_message(message, source_url), sender);
        return;
    }
    // A large one is copied and read only when it may carry the key: its text holds the
    // key's characters as they are, as every message written as JSON does (none of them is
    // one JSON escapes).
    if (message.find(m_invoke_key) == std::string::npos) {
        report_wrong_key(keyless_message_line(size));
        return;
    }
    if (m_waiting_bytes + size > MAX_WAITING_MESSAGE_BYTES) {
        m_channels.evaluate(webview_label, console_error_script(waiting_limit_error(size, m_waiting_bytes)), sender);
        return;
    }
    m_waiting_bytes += size;
    read_then(size, [webview_label, message = std::string(message), source_url, sender, size]() mutable {
        auto parsed = parse_channel_message(message, source_url);
        // The copy goes here, on the thread that read it, before the answer goes back.
        std::string().swap(message);
        return [webview_label, parsed = std::move(parsed), sender, size](Transport& transport) mutable {
            transport.m_waiting_bytes -= size;
            transport.answer_web_message(webview_label, std::move(parsed), sender);
        };
    });
}

std::string Transport::waiting_limit_error(size_t size, size_t waiting)
{
    return "message of " + std::to_string(size) + " bytes is refused: " + std::to_string(waiting) + " bytes of earlier messages are waiting to be read, and at most "
        + std::to_string(MAX_WAITING_MESSAGE_BYTES) + " bytes may wait";
}

void Transport::report_wrong_key(std::string line)
{
    for (auto const& written : m_wrong_keys.lines_for(std::move(line)))
        std::cerr << written << '\n';
}

void Transport::answer_web_message(std::string const& webview_label, Result<ChannelMessage> parsed, webview::DocumentId const& sender)
{
    if (!parsed) {
        m_channels.evaluate(webview_label, console_error_script(parsed.error().message), sender);
        return;
    }
    parsed->call.sender = sender;
    auto window_label = m_host.window_of_webview(webview_label);
    if (!window_label)
        return;
    // The fetch of stored data is answered directly, whatever the document asked for, so
    // that a stored answer can never lead to another stored answer.
    bool const channel_allowed = !parsed->custom_protocol_ipc_blocked && parsed->call.cmd != FETCH_CHANNEL_DATA_COMMAND;
    auto reply = evaluated_reply(webview_label, parsed->call, channel_allowed);
    dispatch(std::move(parsed->call), webview_label, *window_label, std::move(reply));
}

Transport::Reply Transport::evaluated_reply(std::string const& webview_label, BridgeCall const& call, bool channel_allowed)
{
    // A handler may keep its invocation past the transport's life; the hub is then gone
    // and the answer with it.
    return [hub = m_channels.weak_from_this(), webview_label, document = call.sender, callback = call.callback, error = call.error, channel_allowed](Answer answer) {
        auto channels = hub.lock();
        if (!channels)
            return;
        std::visit([&](auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Answer::Failure>) {
                channels->evaluate(webview_label, answer_script(error, to_json_text(value.value)), document);
            } else if constexpr (std::is_same_v<Kind, Answer::BytesSuccess>) {
                if (channel_allowed)
                    channels->send_to_callback(webview_label, document, callback, std::move(value.bytes));
                else
                    channels->evaluate(webview_label, answer_script(callback, bytes_json_array(value.bytes)), document);
            } else {
                bool const is_container = value.text.starts_with('{') || value.text.starts_with('[');
                if (channel_allowed && is_container)
                    channels->send_to_callback(webview_label, document, callback, std::move(value.text));
                else
                    channels->evaluate(webview_label, answer_script(callback, value.text), document);
            }
        },
            answer.value());
    };
}

void Transport::dispatch(BridgeCall call, std::string const& webview_label, std::string const& window_label, Reply reply)
{
    if (!invoke_keys_equal(m_invoke_key, call.invoke_key)) {
        // Dropped: the reply goes unanswered, and the line names neither key.
        report_wrong_key(wrong_invoke_key_line(call.invoke_key));
        return;
    }

    AnswerOnce respond(std::move(reply));
    auto const origin = m_origins.classify(call.url);
    auto authorization = m_authority.authorize(call.cmd, window_label, webview_label, origin);
    if (!authorization) {
        respond(Answer::failure(authorization.error().message));
        return;
    }

    auto const& name = authorization->name;
    if (name.kind == acl::CommandName::Kind::Application) {
        // The application registers no commands of its own.
        respond(Answer::failure("Command " + call.cmd + " not found"));
        return;
    }
    auto const* set = m_commands.find(name.plugin);
    if (!set) {
        respond(Answer::failure("plugin " + std::string(name.plugin) + " not found"));
        return;
    }
    auto const* handler = set->find(name.command);
    if (!handler) {
        respond(Answer::failure("Command " + std::string(name.command) + " not found"));
        return;
    }

    Invocation invocation {
        .plugin = std::string(name.plugin),
        .command = std::string(name.command),
        .body = std::move(call.body),
        .headers = std::move(call.headers),
        .window_label = window_label,
        .webview_label = webview_label,
        .document = std::move(call.sender),
        .respond = std::move(respond),
    };
    (*handler)(std::move(invocation));
}

}
