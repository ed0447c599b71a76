#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kesto::bridge {

// Texts that the native side evaluates in a document: answers to calls, channel messages
// and the page-side halves of event listening.

// A JSON value as a JavaScript expression. Large objects and arrays go through JSON.parse,
// which engines read much faster than the same value as a literal.
std::string json_value_expression(std::string_view json_text);

// "window.__KESTO_INTERNALS__.runCallback(<id>, <value expression>)"
std::string run_callback_script(uint32_t callback_id, std::string_view value_expression);

// Answers a call: runs the page callback with the JSON value.
std::string answer_script(uint32_t callback_id, std::string_view json_text);

// Reports a message the native side could not read back to the sending document.
std::string console_error_script(std::string_view message);

// "[1,2,3]": the byte values as a JSON array.
std::string bytes_json_array(std::span<uint8_t const> bytes);

// The command through which a page fetches a stored channel body, and the request header
// that names the body.
constexpr std::string_view FETCH_CHANNEL_DATA_COMMAND = "plugin:__KESTO_CHANNEL__|fetch";
constexpr std::string_view CHANNEL_ID_HEADER = "Kesto-Channel-Id";

// What a channel carries: JSON text, or raw bytes.
using ChannelBody = std::variant<std::string, std::vector<uint8_t>>;

// Where a channel message goes. A channel proper numbers its messages and wraps each as
// { message, index }; a plain callback (used to answer a call) gets the value alone.
struct ChannelDestination {
    uint32_t callback_id { 0 };
    std::optional<uint32_t> index;
};

// The script that carries a small body inline, or nothing when the body is too large and
// must wait in the channel data store for the page to fetch it.
std::optional<std::string> inline_channel_script(ChannelDestination const&, ChannelBody const&);

// The script that makes the page fetch a stored body with the given data id.
std::string stored_channel_script(ChannelDestination const&, uint32_t data_id);

// Stores the body through `store` (which answers the new data id) when it cannot go
// inline, and returns the script to evaluate either way.
using StoreChannelBody = std::function<uint32_t(ChannelBody)>;
std::string channel_script(ChannelDestination const&, ChannelBody body, StoreChannelBody const& store);

// Tells a channel's page function that no more messages come.
std::string channel_end_script(uint32_t callback_id, uint32_t index);

// Adds the page-side record of a listener: target_json is the listener's target as JSON
// text, handler_id the page callback that receives the events.
std::string register_listener_script(std::string_view event, uint32_t event_id, std::string_view target_json, uint32_t handler_id);

// Drops the page callback of a listener. Both arguments are JavaScript expressions, so the
// text also serves as the body of a page function of (event, eventId).
std::string unregister_listener_script(std::string_view event_expression, std::string_view event_id_expression);

// Delivers one event to the listeners with the given ids; payload_json is the payload as
// JSON text.
std::string deliver_event_script(std::string_view event, std::string_view payload_json, std::span<uint32_t const> event_ids);

}
