#include "shell/webview/chromium/IllFormedMessage.h"

#include <charconv>
#include <optional>

#include "base/Utf.h"

namespace kesto::webview::chromium {

namespace {

std::optional<char16_t> hex_unit(std::string_view literal, size_t at)
{
    if (at + 4 > literal.size())
        return std::nullopt;
    unsigned value = 0;
    auto const [end, error] = std::from_chars(literal.data() + at, literal.data() + at + 4, value, 16);
    if (error != std::errc {} || end != literal.data() + at + 4)
        return std::nullopt;
    return static_cast<char16_t>(value);
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_generalized(std::string& out, char16_t unit)
{
    if (unit < 0xD800 || unit > 0xDFFF) {
        append_utf8(out, unit);
        return;
    }
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
}

}

std::string ill_formed_message_text(std::string_view literal)
{
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return {};
    literal = literal.substr(1, literal.size() - 2);
    std::string out;
    out.reserve(literal.size());
    for (size_t index = 0; index < literal.size(); ++index) {
        char const c = literal[index];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++index >= literal.size())
            return {};
        switch (literal[index]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            auto const unit = hex_unit(literal, index + 1);
            if (!unit)
                return {};
            index += 4;
            // A pair written as two escapes is one code point.
            if (is_high_surrogate(*unit) && literal.substr(index + 1).starts_with("\\u")) {
                if (auto const low = hex_unit(literal, index + 3); low && is_low_surrogate(*low)) {
                    append_utf8(out, 0x10000 + ((char32_t { *unit } - 0xD800) << 10) + (*low - 0xDC00));
                    index += 6;
                    break;
                }
            }
            append_generalized(out, *unit);
            break;
        }
        default:
            return {};
        }
    }
    return out;
}

}
