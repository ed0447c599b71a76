/*
 * Builds script text from templates. Placeholders pair a marker name with its replacement, and
 * render_template substitutes them in one scan. JSON values are embedded as JSON.parse('…')
 * expressions, whose length can be computed first so the buffer is reserved once.
 */
#include "bridge/ScriptTemplate.h"

#include <algorithm>

namespace kesto::bridge {

namespace {

constexpr std::string_view JSON_PARSE_OPEN = "JSON.parse('";
constexpr std::string_view JSON_PARSE_CLOSE = "')";

// Only these two characters can end or alter a single-quoted literal's escape sequence in the
// embedded text.
bool needs_escape(char character)
{
    return character == '\\' || character == '\'';
}

}

Placeholder template_value(std::string_view name, Json const& value)
{
    return { "__TEMPLATE_" + std::string(name) + "__", json_parse_expression(to_json_text(value)) };
}

Placeholder raw_value(std::string_view name, std::string text)
{
    return { "__RAW_" + std::string(name) + "__", std::move(text) };
}

// The first placeholder in the span whose name matches wins. A miss advances by one character, so
// in "___RAW_X__" the marker is still found at the second underscore.
std::string render_template(std::string_view text, std::span<Placeholder const> placeholders)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        // Every placeholder starts with two underscores; only those spots need a look.
        size_t const candidate = text.find("__", position);
        if (candidate == std::string_view::npos) {
            break;
        }
        auto const match = std::ranges::find_if(placeholders, [&](Placeholder const& placeholder) {
            return text.substr(candidate).starts_with(placeholder.name);
        });
        if (match == placeholders.end()) {
            result.append(text.substr(position, candidate + 1 - position));
            position = candidate + 1;
            continue;
        }
        result.append(text.substr(position, candidate - position));
        result.append(match->replacement);
        position = candidate + match->name.size();
    }
    // Copies the text after the last "__" pair, or the whole text if none was found.
    if (position < text.size()) {
        result.append(text.substr(position));
    }
    return result;
}

std::string json_string(std::string_view text)
{
    return to_json_text(Json(std::string(text)));
}

// Each escaped character adds one byte: {"a":"it's"} gives 12 + 12 + 1 + 2 = 27.
size_t json_parse_expression_length(std::string_view json_text)
{
    auto const escapes = static_cast<size_t>(std::ranges::count_if(json_text, needs_escape));
    return JSON_PARSE_OPEN.size() + json_text.size() + escapes + JSON_PARSE_CLOSE.size();
}

std::string json_parse_expression(std::string_view json_text)
{
    std::string expression;
    expression.reserve(json_parse_expression_length(json_text));
    expression.append(JSON_PARSE_OPEN);
    for (char const character : json_text) {
        if (needs_escape(character)) {
            expression.push_back('\\');
        }
        expression.push_back(character);
    }
    expression.append(JSON_PARSE_CLOSE);
    return expression;
}

// Strips any run of trailing CR and LF, so "x\r\n\n" gives "x". Line breaks inside the text are
// kept.
std::string_view script_file_text(std::string_view file_text)
{
    while (file_text.ends_with('\n') || file_text.ends_with('\r')) {
        file_text.remove_suffix(1);
    }
    return file_text;
}

}
