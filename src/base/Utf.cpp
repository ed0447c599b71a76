/*
 * Converts between UTF-8, UTF-16 and code points, all built on one decoder that turns each
 * ill-formed UTF-8 subsequence into U+FFFD and one encoder that replaces surrogates and
 * out-of-range values the same way. Decoding follows the standard well-formed byte ranges, so none
 * of the converters fail and their UTF-8 output is well-formed.
 */
#include "base/Utf.h"

#include <cstdint>

namespace kesto {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Decodes one code point starting at text[index] and advances index past it. An
// ill-formed sequence yields U+FFFD and advances past its maximal valid prefix.
char32_t decode_utf8(std::string_view text, size_t& index)
{
    // The lead byte is always consumed, so each call advances at least one byte and the loops
    // calling it end.
    auto const lead = static_cast<uint8_t>(text[index++]);
    if (lead < 0x80)
        return lead;

    int continuation_count = 0;
    char32_t code_point = 0;
    uint8_t lower = 0x80;
    uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_count = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_count = 2;
        code_point = lead & 0x0F;
        // After E0 the second byte must be A0 or more, ruling out overlong forms; after ED it
        // stops at 9F, ruling out surrogates.
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_count = 3;
        code_point = lead & 0x07;
        // F0 needs at least 90, ruling out overlong forms, and F4 at most 8F, keeping results at
        // or below U+10FFFF.
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF cannot start a well-formed sequence and
        // become one U+FFFD each.
        return replacement_character;
    }

    for (int i = 0; i < continuation_count; ++i) {
        if (index >= text.size())
            return replacement_character;
        auto const byte = static_cast<uint8_t>(text[index]);
        // The offending byte is not consumed, so it starts the next decode: E0 80 gives two
        // U+FFFD, one for E0 and one for the lone 80.
        if (byte < lower || byte > upper)
            return replacement_character;
        // Only the first continuation byte has the narrowed range.
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        ++index;
    }
    return code_point;
}

}

void append_utf8(std::string& out, char32_t code_point)
{
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
        code_point = replacement_character;
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::u32string utf8_to_code_points(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size();)
        out.push_back(decode_utf8(text, index));
    return out;
}

std::string sanitize_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size();)
        append_utf8(out, decode_utf8(text, index));
    return out;
}

bool is_well_formed_utf8(std::string_view text)
{
    for (size_t index = 0; index < text.size();) {
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            ++index;
            continue;
        }
        size_t const start = index;
        // A decoded U+FFFD is an error only when its three bytes are not a real U+FFFD written in
        // the text.
        if (decode_utf8(text, index) == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::u16string utf8_to_utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size();) {
        char32_t const code_point = decode_utf8(text, index);
        if (code_point < 0x10000) {
            out.push_back(static_cast<char16_t>(code_point));
        } else {
            // Example: U+1F600 gives offset F600, high unit D800 | 3D = D83D and low unit DC00 |
            // 200 = DE00.
            char32_t const offset = code_point - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (offset & 0x3FF)));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index) {
        char16_t const unit = text[index];
        // A high surrogate is paired only when a low surrogate follows; the pair is recombined and
        // both units are consumed.
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size()
            && text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF) {
            char32_t const code_point = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
            append_utf8(out, code_point);
            ++index;
        } else {
            // A lone surrogate of either kind becomes U+FFFD inside append_utf8.
            append_utf8(out, unit);
        }
    }
    return out;
}

}
