#include "shell/webview/chromium/ProtocolMessage.h"

#include <optional>
#include <vector>

#include "shell/webview/chromium/JsonStringContents.h"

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
                    auto unescaped = json_string_contents(contents, LoneSurrogate::Refused);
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

std::string string_member(Json const& object, char const* name)
{
    auto const found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string {};
}

}
