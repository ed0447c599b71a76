/*
 * Builds the JavaScript snippets the native side evaluates in pages: callback answers, channel
 * messages, channel ends and event listener scripts. Every answer runs through
 * window.__KESTO_INTERNALS__.runCallback. channel_script chooses between an inline message and a
 * fetch of a stored body, and calls the store only when the body is too large. Listener
 * registration and removal fill embedded templates; event delivery builds its call directly.
 */
#include "bridge/EvaluatedScripts.h"

#include <array>

#include "base/Json.h"
#include "bridge/EmbeddedScripts.h"
#include "bridge/ScriptTemplate.h"

namespace kesto::bridge {

namespace {

// JSON texts longer than this go through JSON.parse when they are objects or arrays.
constexpr size_t JSON_PARSE_MIN_LENGTH = 10241;
// Engines refuse strings of 2^30 - 2 characters and more; such texts stay literals.
constexpr size_t JSON_PARSE_EXPRESSION_LIMIT = (size_t { 1 } << 30) - 2;
// Largest channel bodies that are evaluated inline rather than fetched by the page.
constexpr size_t MAX_INLINE_JSON_LENGTH = 8191;
// A byte takes at most three digits and a comma, so 1023 bytes write at most 4093 characters of
// array literal.
constexpr size_t MAX_INLINE_BYTE_COUNT = 1023;

// A single-quoted JavaScript string literal. Event names never hold a quote, backslash or
// line break, but the script must stay one string whatever it is given.
std::string single_quoted(std::string_view text)
{
    std::string literal = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        char const character = text[i];
        if (character == '\\' || character == '\'') {
            literal.push_back('\\');
            literal.push_back(character);
        } else if (character == '\n') {
            literal.append("\\n");
        } else if (character == '\r') {
            literal.append("\\r");
        } else if (text.substr(i).starts_with("\xE2\x80\xA8") || text.substr(i).starts_with("\xE2\x80\xA9")) {
            // The third byte tells the two apart, and i skips the two extra bytes consumed.
            literal.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            literal.push_back(character);
        }
    }
    literal.push_back('\'');
    return literal;
}

std::string bytes_expression(std::vector<uint8_t> const& bytes)
{
    return "new Uint8Array(" + bytes_json_array(bytes) + ").buffer";
}

std::string channel_value(ChannelDestination const& destination, std::string_view message_expression)
{
    // With no index the value itself is used, as for a plain callback answer; with index 4 the
    // page gets { message: …, index: 4 }.
    if (!destination.index) {
        return std::string(message_expression);
    }
    return "{ message: " + std::string(message_expression) + ", index: " + std::to_string(*destination.index) + " }";
}

}

std::string json_value_expression(std::string_view json_text)
{
    bool const is_container = json_text.starts_with('{') || json_text.starts_with('[');
    // A 20000-character object text becomes a JSON.parse call; a 500-character one, or any string,
    // number or literal, stays as written.
    if (is_container && json_text.size() >= JSON_PARSE_MIN_LENGTH
        && json_parse_expression_length(json_text) < JSON_PARSE_EXPRESSION_LIMIT) {
        return json_parse_expression(json_text);
    }
    return std::string(json_text);
}

std::string run_callback_script(uint32_t callback_id, std::string_view value_expression)
{
    // run_callback_script(12, "true") gives window.__KESTO_INTERNALS__.runCallback(12, true).
    std::string script = "window.__KESTO_INTERNALS__.runCallback(";
    script.append(std::to_string(callback_id));
    script.append(", ");
    script.append(value_expression);
    script.push_back(')');
    return script;
}

std::string answer_script(uint32_t callback_id, std::string_view json_text)
{
    return run_callback_script(callback_id, json_value_expression(json_text));
}

std::string console_error_script(std::string_view message)
{
    return "console.error(" + json_string(message) + ")";
}

std::string bytes_json_array(std::span<uint8_t const> bytes)
{
    // Written digit by digit into a buffer sized for the longest form: a channel carries
    // bodies of many mebibytes as inline messages, and a string per byte made this the
    // larger part of their cost.
    std::string text(bytes.size() * 4 + 2, '\0');
    // Four characters per byte (three digits and a comma) plus two brackets cover the longest
    // text, 4n+1 characters; the unused tail is cut at the end.
    char* out = text.data();
    *out++ = '[';
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            *out++ = ',';
        }
        unsigned const value = bytes[i];
        // Digits are written from the hundreds down, each only when the value reaches it: 200
        // writes 2, 0, 0 and 42 writes 4, 2, so {7, 42, 200} gives [7,42,200].
        if (value >= 100) {
            *out++ = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            *out++ = static_cast<char>('0' + value / 10 % 10);
        }
        *out++ = static_cast<char>('0' + value % 10);
    }
    *out++ = ']';
    text.resize(static_cast<size_t>(out - text.data()));
    return text;
}

std::optional<std::string> inline_channel_script(ChannelDestination const& destination, ChannelBody const& body)
{
    if (auto const* json_text = std::get_if<std::string>(&body)) {
        // JSON texts up to 8191 characters and byte bodies up to 1023 bytes go inline; the JSON
        // text is placed as written, not through json_value_expression.
        if (json_text->size() > MAX_INLINE_JSON_LENGTH) {
            return std::nullopt;
        }
        return run_callback_script(destination.callback_id, channel_value(destination, *json_text));
    }
    auto const& bytes = std::get<std::vector<uint8_t>>(body);
    if (bytes.size() > MAX_INLINE_BYTE_COUNT) {
        return std::nullopt;
    }
    return run_callback_script(destination.callback_id, channel_value(destination, bytes_expression(bytes)));
}

std::string stored_channel_script(ChannelDestination const& destination, uint32_t data_id)
{
    // The page fetches the body with the channel fetch command, passing the data id in the channel
    // header, then runs the callback with the response; a failed fetch is logged to the console.
    std::string script = "window.__KESTO_INTERNALS__.invoke('";
    script.append(FETCH_CHANNEL_DATA_COMMAND);
    script.append("', null, { headers: { '");
    script.append(CHANNEL_ID_HEADER);
    script.append("': '");
    script.append(std::to_string(data_id));
    script.append("' } }).then((response) => ");
    script.append(run_callback_script(destination.callback_id, channel_value(destination, "response")));
    script.append(").catch(console.error)");
    return script;
}

std::string channel_script(ChannelDestination const& destination, ChannelBody body, StoreChannelBody const& store)
{
    if (auto script = inline_channel_script(destination, body)) {
        return std::move(*script);
    }
    // store is called only when inlining declines, so a caller can tell from that call whether a
    // body was kept.
    return stored_channel_script(destination, store(std::move(body)));
}

std::string channel_end_script(uint32_t callback_id, uint32_t index)
{
    return run_callback_script(callback_id, "{ end: true, index: " + std::to_string(index) + " }");
}

std::string register_listener_script(std::string_view event, uint32_t event_id, std::string_view target_json, uint32_t handler_id)
{
    // The event name and event id go in as JSON string literals, the target as the given JSON and
    // the handler id as a bare number.
    std::array const placeholders {
        raw_value("event", json_string(event)),
        raw_value("event_id", json_string(std::to_string(event_id))),
        raw_value("target", std::string(target_json)),
        raw_value("handler_id", std::to_string(handler_id)),
    };
    return render_template(script_file_text(embedded::listener_register_js()), placeholders);
}

std::string unregister_listener_script(std::string_view event_expression, std::string_view event_id_expression)
{
    std::array const placeholders {
        raw_value("event", std::string(event_expression)),
        raw_value("event_id", std::string(event_id_expression)),
    };
    return render_template(script_file_text(embedded::listener_unregister_js()), placeholders);
}

std::string deliver_event_script(std::string_view event, std::string_view payload_json, std::span<uint32_t const> event_ids)
{
    std::string ids = "[";
    for (size_t i = 0; i < event_ids.size(); ++i) {
        if (i > 0) {
            ids.push_back(',');
        }
        ids.append(std::to_string(event_ids[i]));
    }
    ids.push_back(']');

    // Calls the page's listener function only when it is defined, passing the event single-quoted,
    // the payload as raw JSON and the ids as an array, e.g. [3,5].
    std::string script = "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && fn({event: ";
    script.append(single_quoted(event));
    script.append(", payload: ");
    script.append(payload_json);
    script.append("}, ");
    script.append(ids);
    script.append(") })()");
    return script;
}

}
