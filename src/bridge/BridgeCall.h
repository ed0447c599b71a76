#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/CommandSet.h"
#include "shell/webview/Engine.h"
#include "web/Url.h"

namespace kesto::bridge {

// One call from a page, as either path (custom scheme or message channel) delivers it.
struct BridgeCall {
    // The full command name, e.g. "plugin:window|inner_size".
    std::string cmd;
    uint32_t callback { 0 };
    uint32_t error { 0 };
    CallBody body;
    // Where the call comes from: the request's Origin, or the sending document's URL.
    web::Url url;
    HeaderList headers;
    std::string invoke_key;
    // The document that made the call: an answer evaluated for it (message channel) goes
    // there and nowhere else, and so do the channels it opens.
    webview::DocumentId sender;
};

// The first value of a header, its name compared without regard to ASCII case.
std::optional<std::string_view> find_header(HeaderList const& headers, std::string_view name);

}
