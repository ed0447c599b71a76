/*
 * Parses media-type header values into MimeType and writes them back. parse_mime_type trims HTTP
 * whitespace, then consumes one shared view from the front: the type up to '/', the subtype up to
 * ';', then each parameter name up to ';' or '=' and its value, quoted or not, up to the next ';'.
 * Type, subtype and names are lower-cased. A parameter with a bad name or value, or a name already
 * seen, is dropped without failing the parse. serialize quotes any value that is not a token.
 */
#include "web/MimeType.h"

#include <algorithm>

namespace kesto::web {

namespace {

bool is_http_whitespace(char c)
{
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

bool is_ascii_alphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_http_token_code_point(char c)
{
    static constexpr std::string_view TOKEN_PUNCTUATION = "!#$%&'*+-.^_`|~";
    return is_ascii_alphanumeric(c) || TOKEN_PUNCTUATION.find(c) != std::string_view::npos;
}

bool is_http_quoted_string_token_code_point(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    // Tab, visible ASCII, space and every byte from 0x80 up, which isomorphic decoding reads as
    // U+0080 through U+00FF.
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

bool is_http_token(std::string_view text)
{
    // An empty text is not a token, so serialize writes an empty value as a pair of quotes.
    return !text.empty() && std::ranges::all_of(text, is_http_token_code_point);
}

std::string to_ascii_lowercase(std::string_view text)
{
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string_view trim_trailing_http_whitespace(std::string_view text)
{
    while (!text.empty() && is_http_whitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Cuts the run of bytes before the first of `stops` off the front of `rest`.
std::string_view collect_until(std::string_view& rest, std::string_view stops)
{
    // With no stop present, find_first_of gives npos, which the min turns into the whole rest.
    auto const end = std::min(rest.find_first_of(stops), rest.size());
    auto const collected = rest.substr(0, end);
    rest.remove_prefix(end);
    return collected;
}

// Reads a quoted string at the front of `rest` (which starts with '"') and returns its value
// with the escapes resolved. An unterminated string runs to the end of the input, and a
// backslash at the very end stands for itself.
std::string collect_http_quoted_string_value(std::string_view& rest)
{
    std::string value;
    rest.remove_prefix(1);
    while (true) {
        value += collect_until(rest, "\"\\");
        if (rest.empty())
            break;
        char const quote_or_backslash = rest.front();
        rest.remove_prefix(1);
        if (quote_or_backslash != '\\')
            break;
        if (rest.empty()) {
            value += '\\';
            break;
        }
        // The byte after a backslash is kept literally, whatever it is, so an escaped quote does
        // not end the string.
        value += rest.front();
        rest.remove_prefix(1);
    }
    return value;
}

}

std::string MimeType::essence() const
{
    return type + '/' + subtype;
}

std::string MimeType::serialize() const
{
    auto serialization = essence();
    for (auto const& [name, value] : parameters) {
        serialization += ';';
        serialization += name;
        serialization += '=';
        if (is_http_token(value)) {
            serialization += value;
            continue;
        }
        serialization += '"';
        for (char const c : value) {
            if (c == '"' || c == '\\')
                serialization += '\\';
            serialization += c;
        }
        serialization += '"';
    }
    return serialization;
}

std::optional<std::string_view> MimeType::parameter(std::string_view name) const
{
    // Names are compared exactly, and stored names are lower case, so a lookup by an upper-case
    // name finds nothing.
    for (auto const& [parameter_name, value] : parameters) {
        if (parameter_name == name)
            return value;
    }
    return std::nullopt;
}

std::optional<MimeType> parse_mime_type(std::string_view input)
{
    while (!input.empty() && is_http_whitespace(input.front()))
        input.remove_prefix(1);
    input = trim_trailing_http_whitespace(input);

    auto rest = input;
    auto const type = collect_until(rest, "/");
    // Without a '/' the rest is empty, so "text" alone is refused.
    if (!is_http_token(type) || rest.empty())
        return std::nullopt;
    rest.remove_prefix(1);
    // Only trailing whitespace is trimmed, so "text/ html" fails the token test.
    auto const subtype = trim_trailing_http_whitespace(collect_until(rest, ";"));
    if (!is_http_token(subtype))
        return std::nullopt;

    MimeType mime_type { to_ascii_lowercase(type), to_ascii_lowercase(subtype), {} };
    while (!rest.empty()) {
        // Drops the ';' that stopped the previous step, then any whitespace before the name.
        rest.remove_prefix(1);
        while (!rest.empty() && is_http_whitespace(rest.front()))
            rest.remove_prefix(1);
        auto const name = to_ascii_lowercase(collect_until(rest, ";="));
        if (!rest.empty()) {
            // A name followed by ';' has no value and is skipped.
            if (rest.front() == ';')
                continue;
            rest.remove_prefix(1);
        }
        // A name and '=' at the very end carry no value and are dropped.
        if (rest.empty())
            break;

        std::string value;
        if (rest.front() == '"') {
            value = collect_http_quoted_string_value(rest);
            // Anything between the closing quote and the next ';' is thrown away: a="b"c gives the
            // value b.
            collect_until(rest, ";");
        } else {
            value = trim_trailing_http_whitespace(collect_until(rest, ";"));
            // An empty unquoted value is dropped, while an empty quoted one is kept.
            if (value.empty())
                continue;
        }

        // Invalid parameters are skipped, not fatal, and a repeated name keeps its first value.
        if (is_http_token(name) && std::ranges::all_of(value, is_http_quoted_string_token_code_point)
            && !mime_type.parameter(name).has_value()) {
            mime_type.parameters.emplace_back(name, std::move(value));
        }
    }
    return mime_type;
}

}
