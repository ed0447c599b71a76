#pragma once

#include <string_view>

#include "base/Json.h"
#include "base/Result.h"
#include "bridge/BridgeCall.h"
#include "shell/webview/Engine.h"

namespace kesto::bridge {

// The largest body or message a page may send: far above any real front end's call,
// and small enough that reading one never takes the program's memory far from its idle
// figure. Larger ones are refused before they are read or copied.
inline constexpr size_t MAX_CALL_SIZE = webview::MAX_REQUEST_BODY;

// Reads a POST on the custom scheme into a call: the command from the URL path, then the
// content type, invoke key, origin, callback and error ids from the headers, then the
// body. The first thing that cannot be read fails the request with its fixed message.
Result<BridgeCall> parse_scheme_request(webview::ResourceRequest request);

// A call posted on the web view's message channel.
struct ChannelMessage {
    BridgeCall call;
    // The document could not use the custom scheme; answers are always evaluated then.
    bool custom_protocol_ipc_blocked { false };
};

// Reads the JSON text of a posted call; source_url is the sending document's URL.
Result<ChannelMessage> parse_channel_message(std::string_view text, std::string_view source_url);

// A header value that may be used as text: every byte is a tab or lies between space and
// tilde.
bool is_visible_ascii(std::string_view value);

// An unsigned 32-bit decimal, with an optional leading "+".
std::optional<uint32_t> parse_u32_decimal(std::string_view text);

}
