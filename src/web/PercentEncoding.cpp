/*
 * Percent-encodes and decodes URL text. Each encode set holds the C0 controls, everything above
 * U+007E, and the ASCII extras listed for it and for every set it builds on, checked through a
 * recursive chain. append_percent_encoded writes one code point, either as its single ASCII byte
 * or as %XX for each of its UTF-8 bytes, and utf8_percent_encode repeats that over a string.
 * percent_decode turns well-formed escapes back into raw bytes.
 */
#include "web/PercentEncoding.h"

#include "base/Utf.h"

#include <cstdint>

namespace kesto::web {

namespace {

// ASCII characters added by each set on top of the one it extends.
constexpr std::string_view FRAGMENT_EXTRA = " \"<>`";
constexpr std::string_view QUERY_EXTRA = " \"#<>";
constexpr std::string_view PATH_EXTRA = "?^`{}";
constexpr std::string_view USERINFO_EXTRA = "/:;=@[\\]|";
constexpr std::string_view COMPONENT_EXTRA = "$%&+,";
constexpr std::string_view FORM_URLENCODED_EXTRA = "!'()~";

bool contains(std::string_view characters, char32_t code_point)
{
    // Only reached for code points from U+0020 to U+007E, so the narrowing cast keeps the value.
    return characters.find(static_cast<char>(code_point)) != std::string_view::npos;
}

}

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_in_percent_encode_set(char32_t code_point, PercentEncodeSet set)
{
    if (code_point < 0x20 || code_point > 0x7E)
        return true;
    switch (set) {
    case PercentEncodeSet::C0Control:
        return false;
    case PercentEncodeSet::Fragment:
        return contains(FRAGMENT_EXTRA, code_point);
    case PercentEncodeSet::Query:
        return contains(QUERY_EXTRA, code_point);
    case PercentEncodeSet::SpecialQuery:
        return code_point == '\'' || contains(QUERY_EXTRA, code_point);
    case PercentEncodeSet::Path:
        // Path builds on Query, not SpecialQuery, so "'" stays unencoded in paths.
        return contains(QUERY_EXTRA, code_point) || contains(PATH_EXTRA, code_point);
    case PercentEncodeSet::Userinfo:
        return is_in_percent_encode_set(code_point, PercentEncodeSet::Path) || contains(USERINFO_EXTRA, code_point);
    case PercentEncodeSet::Component:
        return is_in_percent_encode_set(code_point, PercentEncodeSet::Userinfo) || contains(COMPONENT_EXTRA, code_point);
    case PercentEncodeSet::FormUrlencoded:
        return is_in_percent_encode_set(code_point, PercentEncodeSet::Component) || contains(FORM_URLENCODED_EXTRA, code_point);
    }
    return true;
}

void append_percent_encoded(std::string& out, char32_t code_point, PercentEncodeSet set)
{
    if (!is_in_percent_encode_set(code_point, set)) {
        // Outside the set a code point is printable ASCII, so one byte is enough.
        out.push_back(static_cast<char>(code_point));
        return;
    }
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string bytes;
    append_utf8(bytes, code_point);
    // Each UTF-8 byte gets its own escape: U+00E9 becomes %C3%A9.
    for (char byte : bytes) {
        auto const value = static_cast<uint8_t>(byte);
        out.push_back('%');
        out.push_back(HEX_DIGITS[value >> 4]);
        out.push_back(HEX_DIGITS[value & 0x0F]);
    }
}

std::string utf8_percent_encode(std::string_view text, PercentEncodeSet set)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t code_point : utf8_to_code_points(text))
        append_percent_encoded(out, code_point, set);
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'; "%4", "%zz" and a '%' at the end are kept
        // as they are.
        if (text[i] == '%' && i + 2 < text.size()) {
            int const high = hex_digit_value(text[i + 1]);
            int const low = hex_digit_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // The decoded byte is not read again, so "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string percent_decode_utf8_lossy(std::string_view text)
{
    return sanitize_utf8(percent_decode(text));
}

}
