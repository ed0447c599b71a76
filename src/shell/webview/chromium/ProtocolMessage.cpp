#include "shell/webview/chromium/ProtocolMessage.h"

#include <charconv>
#include <optional>
#include <vector>

#include "base/Utf.h"

namespace kesto::webview::chromium {

namespace {

// String values from this length on are cut out of a large message.
constexpr size_t LONG_STRING = 64 * 1024;

// The closing quote of the string whose opening quote is at `open`.
std::optional<size_t> string_end(std::string_view text, size_t open)
{
    size_t from = open + 1;
    while (true) {
        size_t const quote = text.find('"', from);
        if (quote == std::string_view::npos)
            return std::nullopt;
        size_t backslashes = 0;
        while (quote - backslashes > open + 1 && text[quote - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
        from = quote + 1;
    }
}

std::optional<char32_t> hex_unit(std::string_view text, size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    uint32_t unit = 0;
    auto const [end, error] = std::from_chars(text.data() + at, text.data() + at + 4, unit, 16);
    if (error != std::errc {} || end != text.data() + at + 4)
        return std::nullopt;
    return static_cast<char32_t>(unit);
}

// The contents of a JSON string (between its quotes) without its escapes; none where the
// library's reader would refuse it too (a bad escape, a lone surrogate).
std::optional<std::string> unescape(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t const backslash = text.find('\\', at);
        result.append(text.substr(at, backslash == std::string_view::npos ? std::string_view::npos : backslash - at));
        if (backslash == std::string_view::npos)
            break;
        if (backslash + 1 >= text.size())
            return std::nullopt;
        char const escaped = text[backslash + 1];
        at = backslash + 2;
        switch (escaped) {
        case '"': result.push_back('"'); continue;
        case '\\': result.push_back('\\'); continue;
        case '/': result.push_back('/'); continue;
        case 'b': result.push_back('\b'); continue;
        case 'f': result.push_back('\f'); continue;
        case 'n': result.push_back('\n'); continue;
        case 'r': result.push_back('\r'); continue;
        case 't': result.push_back('\t'); continue;
        case 'u': break;
        default: return std::nullopt;
        }
        auto unit = hex_unit(text, at);
        if (!unit)
            return std::nullopt;
        at += 4;
        char32_t code_point = *unit;
        if (code_point >= 0xDC00 && code_point <= 0xDFFF)
            return std::nullopt;
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            auto const low = text.substr(at, 2) == "\\u" ? hex_unit(text, at + 2) : std::nullopt;
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return std::nullopt;
            at += 6;
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(result, code_point);
    }
    return result;
}

// The library's tree builder, with the long string values put back (by their place among
// all string values) as they are read.
class Builder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    Builder(Json& result, std::vector<std::pair<size_t, std::string>>& long_strings)
        : json_sax_dom_parser(result, false)
        , m_long_strings(long_strings)
    {
    }

    bool string(Json::string_t& value)
    {
        if (m_next < m_long_strings.size() && m_long_strings[m_next].first == m_strings) {
            value = std::move(m_long_strings[m_next].second);
            ++m_next;
        }
        ++m_strings;
        return json_sax_dom_parser::string(value);
    }

private:
    std::vector<std::pair<size_t, std::string>>& m_long_strings;
    size_t m_strings { 0 };
    size_t m_next { 0 };
};

Json read_large_message(std::string_view text)
{
    // The raw entries of a request body make its text form needless.
    bool const has_raw_body = text.find("\"postDataEntries\":[") != std::string_view::npos;
    std::string shortened;
    std::vector<std::pair<size_t, std::string>> long_strings;
    size_t strings = 0;
    size_t copied = 0;
    std::string_view last_key;
    for (size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at)) {
        auto const end = string_end(text, at);
        if (!end)
            return Json();
        size_t const after = text.find_first_not_of(" \t\r\n", *end + 1);
        bool const is_key = after != std::string_view::npos && text[after] == ':';
        std::string_view const contents = text.substr(at + 1, *end - at - 1);
        if (is_key) {
            last_key = contents;
        } else {
            if (contents.size() >= LONG_STRING) {
                std::string value;
                if (!(has_raw_body && last_key == "postData")) {
                    auto unescaped = unescape(contents);
                    if (!unescaped)
                        return Json();
                    value = std::move(*unescaped);
                }
                long_strings.emplace_back(strings, std::move(value));
                shortened.append(text.substr(copied, at - copied)).append("\"\"");
                copied = *end + 1;
            }
            ++strings;
        }
        at = *end + 1;
    }
    shortened.append(text.substr(copied));
    Json result;
    Builder builder(result, long_strings);
    if (!Json::sax_parse(shortened, &builder, Json::input_format_t::json, true) || builder.is_errored())
        return Json();
    return result;
}

}

Json read_protocol_message(std::string_view text)
{
    if (text.size() < LARGE_PROTOCOL_MESSAGE)
        return Json::parse(text, nullptr, false);
    return read_large_message(text);
}

}
