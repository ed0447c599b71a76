#include "shell/webview/chromium/JsonStringContents.h"

#include <charconv>

#include "base/Utf.h"

namespace kesto::webview::chromium {

namespace {

// Gives a value only when exactly four hex digits stand at at: "00e9" gives 0xE9. The end check
// refuses a shorter run such as "00g9", and four digits never exceed 0xFFFF.
std::optional<char16_t> hex_unit(std::string_view text, size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned value = 0;
    auto const [end, error] = std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
    if (error != std::errc {} || end != text.data() + at + 4)
        return std::nullopt;
    return static_cast<char16_t>(value);
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_generalized(std::string& out, char16_t unit)
{
    // The three-byte UTF-8 pattern is applied to the unit as it is: 0xD800 gives ED A0 80.
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
}

}

std::optional<std::string> json_string_contents(std::string_view escaped)
{
    std::string out;
    out.reserve(escaped.size());
    size_t at = 0;
    // Runs without escapes are copied whole: the strings read here may be hundreds of MB.
    while (at < escaped.size()) {
        size_t const backslash = escaped.find('\\', at);
        if (backslash == std::string_view::npos) {
            out.append(escaped.substr(at));
            break;
        }
        out.append(escaped.substr(at, backslash - at));
        if (backslash + 1 >= escaped.size())
            return std::nullopt;
        at = backslash + 2;
        switch (escaped[backslash + 1]) {
        case '"': out.push_back('"'); continue;
        case '\\': out.push_back('\\'); continue;
        case '/': out.push_back('/'); continue;
        case 'b': out.push_back('\b'); continue;
        case 'f': out.push_back('\f'); continue;
        case 'n': out.push_back('\n'); continue;
        case 'r': out.push_back('\r'); continue;
        case 't': out.push_back('\t'); continue;
        case 'u': break;
        default: return std::nullopt;
        }
        auto const unit = hex_unit(escaped, at);
        if (!unit)
            return std::nullopt;
        at += 4;
        // A pair written as two escapes is one code point.
        if (is_high_surrogate(*unit) && escaped.substr(at).starts_with("\\u")) {
            if (auto const low = hex_unit(escaped, at + 2); low && is_low_surrogate(*low)) {
                append_utf8(out, 0x10000 + ((char32_t { *unit } - 0xD800) << 10) + (*low - 0xDC00));
                at += 6;
                continue;
            }
        }
        if (!is_high_surrogate(*unit) && !is_low_surrogate(*unit))
            append_utf8(out, *unit);
        else
            append_generalized(out, *unit);
    }
    return out;
}

}
