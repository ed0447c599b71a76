#pragma once

#include <string>
#include <string_view>

#include "base/Json.h"

namespace kesto::webview::chromium {

// Messages from this size on are read by `read_protocol_message`'s own pass.
inline constexpr size_t LARGE_PROTOCOL_MESSAGE = 1024 * 1024;

// Reads one message of the browser's protocol; discarded (not an object) if it does not
// parse. A large message (a request body, a page's message) is mostly a few long strings,
// which the library's reader walks character by character: those are cut out by a search
// for their ends and copied as they are, and the text form of a request body is skipped
// where the raw entries are there too, since only those are read.
Json read_protocol_message(std::string_view text);

// A string member of a protocol object; empty when it is missing or not a string.
std::string string_member(Json const& object, char const* name);

}
