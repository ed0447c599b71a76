#pragma once

#include <string>
#include <string_view>

namespace kesto::web {

// The percent-encode sets of the URL standard, each a superset of the one before it,
// except SpecialQuery, which only adds "'" to Query.
enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

// The value of an ASCII hex digit of either case, or -1 for any other character.
int hex_digit_value(char c);

bool is_in_percent_encode_set(char32_t code_point, PercentEncodeSet set);

// Appends the UTF-8 bytes of a code point, each byte written as "%XX" (upper-case hex)
// when the code point is in the set.
void append_percent_encoded(std::string& out, char32_t code_point, PercentEncodeSet set);

// UTF-8 percent-encodes every code point of a UTF-8 string (ill-formed sequences are
// encoded as U+FFFD).
std::string utf8_percent_encode(std::string_view text, PercentEncodeSet set);

// Turns every "%XX" with two hex digits into its byte; anything else is kept as it stands.
// The result is bytes and need not be UTF-8.
std::string percent_decode(std::string_view text);

// Percent-decodes, then decodes the bytes as UTF-8 with each ill-formed sequence replaced
// by U+FFFD, so the result is always valid UTF-8.
std::string percent_decode_utf8_lossy(std::string_view text);

}
