#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace kesto::webview::chromium {

// The browser's protocol in its binary form (CBOR), which the pipe speaks when asked to.
// Its text form cannot carry every byte: a header value that is not UTF-8 arrives cut,
// and a request body arrives as base64. In the binary form a header value keeps its
// bytes, a body comes as bytes, and every string comes with its length, so a large one is
// copied once instead of being read character by character.
//
// Every message is an envelope: the bytes D8 18 5A, the length of the rest as four bytes
// (big-endian), then the message's map.
inline constexpr size_t ENVELOPE_HEADER_SIZE = 7;

// The largest message read. Above what any message the program takes can need (a body
// of the largest size a call may have, given as bytes and as text; a message of that size
// as UTF-16), far below what a page can make the browser send (a value or a console
// argument of a gigabyte): a larger one is passed over unread, as it arrives.
inline constexpr size_t MAX_PROTOCOL_MESSAGE_SIZE = 256 * 1024 * 1024;

// The size of the whole message whose first ENVELOPE_HEADER_SIZE bytes are given; none
// when they do not begin an envelope (the stream is then out of step for good).
std::optional<size_t> protocol_message_size(std::string_view header);

// Reads one whole message; discarded (not an object) if it is not one the browser could
// have written, or nests deeper than any of its messages do. Strings the browser sends as
// UTF-16 become UTF-8 (an unpaired surrogate becomes U+FFFD); an 8-bit string keeps its
// bytes as they are, even where they are not UTF-8 (a header value a page sent); bytes
// become a binary value; a number that is a whole number reads as an integer, as it does
// in the text form. A request's body as text is skipped where its bytes are there too.
Json read_protocol_message(std::string_view message);

// The message as the browser reads it. Strings that are not well-formed UTF-8 go out
// with U+FFFD in place of what is not; integers the browser cannot take as 32-bit ones go
// out as doubles.
std::string write_protocol_message(Json const& message);

// The method of an event, read from its first member without reading the rest: the
// browser writes events with the method first.
std::optional<std::string_view> leading_event_method(std::string_view message);

// The id of a reply, read from its first member without reading the rest: the browser
// writes replies with the id first.
std::optional<uint64_t> leading_reply_id(std::string_view message);

// A string member of a protocol object; empty when it is missing or not a string.
std::string string_member(Json const& object, char const* name);

}
