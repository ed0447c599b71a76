#pragma once

#include <string>
#include <string_view>

namespace kesto {

// Conversions between UTF-8 and UTF-16. Ill-formed input never fails: an unpaired
// surrogate, or an ill-formed UTF-8 subsequence, becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// Replaces every ill-formed UTF-8 subsequence with U+FFFD (maximal subparts, as the
// WHATWG Encoding standard's decoder does).
std::string sanitize_utf8(std::string_view text);

// Whether the text is well-formed UTF-8, so that it can go out as it is.
bool is_well_formed_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (surrogates become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// Decodes UTF-8 into code points, ill-formed subsequences becoming U+FFFD.
std::u32string utf8_to_code_points(std::string_view text);

}
