#include "bridge/JsonText.h"

namespace kesto::bridge {

namespace {

// The reader's own wording, without its exception prefix and position.
std::string describe_parse_error(std::string_view what)
{
    if (auto bracket = what.find("] "); bracket != std::string_view::npos)
        what.remove_prefix(bracket + 2);
    if (auto colon = what.find(": "); colon != std::string_view::npos && what.starts_with("parse error"))
        what.remove_prefix(colon + 2);
    return std::string(what);
}

}

std::pair<size_t, size_t> line_and_column(std::string_view text, size_t offset)
{
    size_t line = 1;
    size_t column = 0;
    for (size_t index = 0; index <= offset && index < text.size(); ++index) {
        if (text[index] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return { line, column };
}

Result<Json> read_json_text(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (Json::parse_error const& error) {
        size_t const offset = error.byte > 0 ? error.byte - 1 : 0;
        auto const [line, column] = line_and_column(text, offset);
        return failure(describe_parse_error(error.what()) + " at line " + std::to_string(line) + " column " + std::to_string(column));
    } catch (Json::out_of_range const& error) {
        // A number beyond the range of a double. The reader names the number but not where
        // it stands; the first place the text holds it is reported, at its last byte.
        std::string_view const what = error.what();
        auto const open = what.find('\'');
        auto const close = what.rfind('\'');
        size_t offset = 0;
        if (open != std::string_view::npos && close > open) {
            auto const number = what.substr(open + 1, close - open - 1);
            if (auto const at = text.find(number); at != std::string_view::npos && !number.empty())
                offset = at + number.size() - 1;
        }
        auto const [line, column] = line_and_column(text, offset);
        return failure("number out of range at line " + std::to_string(line) + " column " + std::to_string(column));
    }
}

}
