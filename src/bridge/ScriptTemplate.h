#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace kesto::bridge {

// One placeholder of a script template and the text that replaces it.
struct Placeholder {
    std::string name;
    std::string replacement;
};

// "__TEMPLATE_<name>__": replaced by an expression that evaluates to the JSON value.
Placeholder template_value(std::string_view name, Json const& value);

// "__RAW_<name>__": replaced by the script text as it stands.
Placeholder raw_value(std::string_view name, std::string text);

// Replaces every occurrence of every placeholder in one left-to-right pass, so text that a
// replacement brings in is never scanned again.
std::string render_template(std::string_view text, std::span<Placeholder const> placeholders);

// "JSON.parse('…')" around JSON text, with each backslash and single quote escaped so that
// the text survives the single-quoted string literal.
std::string json_parse_expression(std::string_view json_text);

// JSON string text, which is also a JavaScript string literal.
std::string json_string(std::string_view text);

// Length of json_parse_expression(json_text), without building it.
size_t json_parse_expression_length(std::string_view json_text);

// The embedded text of a script file without the line break(s) that end the file.
std::string_view script_file_text(std::string_view file_text);

}
