/*
 * Turns the two incoming forms of a bridge call, a POST on the custom scheme and a JSON message
 * posted on the channel, into a BridgeCall. Every failure is a Result carrying a fixed message.
 * Scheme requests read their headers through text_header and id_header, which check in turn for
 * presence, visible ASCII and a decimal number. Channel messages read their members through
 * member<T> and read_options. Both paths refuse input larger than MAX_CALL_SIZE before the body or
 * text is parsed as JSON.
 */
#include "bridge/RequestParser.h"

#include <algorithm>
#include <charconv>

#include "bridge/Arguments.h"
#include "bridge/JsonText.h"
#include "web/MimeType.h"
#include "web/PercentEncoding.h"

namespace kesto::bridge {

namespace {

// Compared with the essence of the parsed MIME type, so parameters such as a charset do not
// matter. Bytes is the default when there is no readable Content-Type header.
constexpr std::string_view JSON_CONTENT_TYPE = "application/json";
constexpr std::string_view BYTES_CONTENT_TYPE = "application/octet-stream";

// A header read as text: absent, present as visible ASCII, or present but unreadable.
Result<std::string_view> text_header(HeaderList const& headers, std::string_view name, char const* missing, char const* not_text)
{
    // Three outcomes: the missing message, the not_text message, or the header's value as a view
    // into the list.
    auto value = find_header(headers, name);
    if (!value)
        return failure(missing);
    if (!is_visible_ascii(*value))
        return failure(not_text);
    return *value;
}

// Text is checked first, so a non-ASCII value reports not_text rather than not_numeric. Examples:
// "12a" gives not_numeric, and "+7" gives 7.
Result<uint32_t> id_header(HeaderList const& headers, std::string_view name, char const* missing, char const* not_text, char const* not_numeric)
{
    auto text = text_header(headers, name, missing, not_text);
    if (!text)
        return std::unexpected(text.error());
    auto id = parse_u32_decimal(*text);
    if (!id)
        return failure(not_numeric);
    return *id;
}

// std::string goes through decode_string and any other T through decode_u32. Each error is
// prefixed with the key in backticks, as in "`callback`: …".
template<typename T>
Result<T> member(Json const& object, char const* key)
{
    auto it = object.find(key);
    if (it == object.end())
        return failure(std::string("missing field `") + key + "`");
    if constexpr (std::is_same_v<T, std::string>) {
        auto value = decode_string(*it);
        if (!value)
            return failure(std::string("`") + key + "`: " + value.error().message);
        return value;
    } else {
        auto value = decode_u32(*it);
        if (!value)
            return failure(std::string("`") + key + "`: " + value.error().message);
        return value;
    }
}

struct MessageOptions {
    HeaderList headers;
    bool custom_protocol_ipc_blocked { false };
};

// An absent or null `options`, `headers` or `customProtocolIpcBlocked` each leaves its default. A
// failure names the full path, as in "`options.headers.X-Foo`", when a header value is not a
// string.
Result<MessageOptions> read_options(Json const& message)
{
    MessageOptions options;
    auto it = message.find("options");
    if (it == message.end() || it->is_null())
        return options;
    if (!it->is_object())
        return failure("`options`: " + Arguments::invalid_type(*it, "struct InvokeOptions"));
    if (auto headers = it->find("headers"); headers != it->end() && !headers->is_null()) {
        if (!headers->is_object())
            return failure("`options.headers`: " + Arguments::invalid_type(*headers, "a map"));
        for (auto const& [name, value] : headers->items()) {
            if (!value.is_string())
                return failure("`options.headers." + name + "`: " + Arguments::invalid_type(value, "a string"));
            options.headers.emplace_back(name, value.get<std::string>());
        }
    }
    if (auto blocked = it->find("customProtocolIpcBlocked"); blocked != it->end() && !blocked->is_null()) {
        if (!blocked->is_boolean())
            return failure("`options.customProtocolIpcBlocked`: " + Arguments::invalid_type(*blocked, "a boolean"));
        options.custom_protocol_ipc_blocked = blocked->get<bool>();
    }
    return options;
}

}

bool is_visible_ascii(std::string_view value)
{
    // An empty value passes. DEL and every byte above 0x7E fail whether char is signed or not,
    // because signed high bytes fall below space.
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

// Only one "+" is stripped, so "++1" fails, and so do "" and "+". Leading zeros pass ("007" gives
// 7). "4294967296" passes the digit check, but from_chars reports it out of range, so the result
// is nullopt.
std::optional<uint32_t> parse_u32_decimal(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Checks run in the order the header comment gives, so a request with several faults reports only
// the first. An unparsable URL leaves cmd at its default instead of failing.
Result<BridgeCall> parse_scheme_request(webview::ResourceRequest request)
{
    BridgeCall call;

    // A request that reached the scheme handler has a URL; anything else names no command.
    if (auto url = web::parse_url(request.url)) {
        std::string const path = url->pathname();
        // One leading slash is removed before percent-decoding: "/a%20b" gives the command "a b".
        call.cmd = web::percent_decode_utf8_lossy(std::string_view(path).substr(path.starts_with('/') ? 1 : 0));
    }

    std::string content_type(BYTES_CONTENT_TYPE);
    // A Content-Type that is not visible ASCII is ignored and bytes is kept. A readable value that
    // cannot be parsed fails.
    if (auto header = find_header(request.headers, "Content-Type"); header && is_visible_ascii(*header)) {
        auto parsed = web::parse_mime_type(*header);
        if (!parsed)
            return failure("unknown content type");
        content_type = parsed->essence();
    }

    auto key = text_header(request.headers, "Kesto-Invoke-Key", "missing Kesto-Invoke-Key header", "Kesto invoke key header value must be a string");
    if (!key)
        return std::unexpected(key.error());
    call.invoke_key = std::string(*key);

    auto origin = text_header(request.headers, "Origin", "missing Origin header", "Origin header value must be a string");
    if (!origin)
        return std::unexpected(origin.error());
    auto origin_url = web::parse_url(*origin);
    if (!origin_url)
        return failure("Origin header is not a valid URL");
    call.url = std::move(*origin_url);

    auto callback = id_header(request.headers, "Kesto-Callback", "missing Kesto-Callback header", "Kesto callback header value must be a string", "Kesto callback header value must be a numeric string");
    if (!callback)
        return std::unexpected(callback.error());
    call.callback = *callback;

    auto error = id_header(request.headers, "Kesto-Error", "missing Kesto-Error header", "Kesto error header value must be a string", "Kesto error header value must be a numeric string");
    if (!error)
        return std::unexpected(error.error());
    call.error = *error;

    // The size is checked only after all headers, so an oversized request with a bad header
    // reports the header.
    if (request.body_size() > MAX_CALL_SIZE)
        return failure("request body of " + std::to_string(request.body_size()) + " bytes is larger than the limit of " + std::to_string(MAX_CALL_SIZE) + " bytes");
    if (content_type == BYTES_CONTENT_TYPE) {
        call.body = std::move(request.body);
    } else if (content_type == JSON_CONTENT_TYPE) {
        // An empty JSON body becomes an empty object with the text "{}", so later readers see an
        // object.
        std::string text(request.body.begin(), request.body.end());
        if (text.empty()) {
            call.body = JsonBody { Json::object(), "{}" };
        } else {
            auto value = read_json_text(text);
            if (!value)
                return std::unexpected(value.error());
            call.body = JsonBody { std::move(*value), std::move(text) };
        }
    } else {
        return failure("content type " + content_type + " is not implemented");
    }

    // Moved last, because text_header and id_header above return views into request.headers.
    call.headers = std::move(request.headers);
    return call;
}

// Checks run in this order: size, JSON syntax, object, cmd, callback, error, presence of payload,
// options, invoke key, and the source URL.
Result<ChannelMessage> parse_channel_message(std::string_view text, std::string_view source_url)
{
    if (text.size() > MAX_CALL_SIZE)
        return failure("message of " + std::to_string(text.size()) + " bytes is larger than the limit of " + std::to_string(MAX_CALL_SIZE) + " bytes");
    auto message = read_json_text(text);
    if (!message)
        return std::unexpected(message.error());
    if (!message->is_object())
        return failure(Arguments::invalid_type(*message, "struct Message"));

    ChannelMessage result;
    auto& call = result.call;
    auto cmd = member<std::string>(*message, "cmd");
    if (!cmd)
        return std::unexpected(cmd.error());
    call.cmd = std::move(*cmd);
    auto callback = member<uint32_t>(*message, "callback");
    if (!callback)
        return std::unexpected(callback.error());
    call.callback = *callback;
    auto error = member<uint32_t>(*message, "error");
    if (!error)
        return std::unexpected(error.error());
    call.error = *error;
    auto payload = message->find("payload");
    // Only absence fails: a null or any other JSON value is accepted as the payload.
    if (payload == message->end())
        return failure("missing field `payload`");
    auto options = read_options(*message);
    if (!options)
        return std::unexpected(options.error());
    auto key = member<std::string>(*message, "__KESTO_INVOKE_KEY__");
    if (!key)
        return std::unexpected(key.error());
    call.invoke_key = std::move(*key);

    auto url = web::parse_url(source_url);
    if (!url)
        return failure("the sending document's URL is not a valid URL");
    call.url = std::move(*url);

    // The payload moves out of the message; its text is written only should an argument
    // error need to point into it.
    call.body = JsonBody { std::move(*payload), {} };
    call.headers = std::move(options->headers);
    result.custom_protocol_ipc_blocked = options->custom_protocol_ipc_blocked;
    return result;
}

}
