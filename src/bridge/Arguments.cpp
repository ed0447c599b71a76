/*
 * Reads named command arguments out of a JSON body and builds the argument errors. Arguments keeps
 * a pointer to the JSON alternative of the call body, or null for any other body, in which case
 * every key reads as absent. Decoding goes through the plain decoders here, whose failures
 * wrong_shape wraps with the value's line and column; member_value_end finds that position by
 * walking the body text rather than the parsed value.
 */
#include "bridge/Arguments.h"

#include <cmath>
#include <limits>

#include "bridge/JsonText.h"

namespace kesto::bridge {

namespace {

// Finds where the value of a top-level member ends in the JSON text of an object: the
// offset of the value's last byte. Only what is needed to walk the text is parsed; the
// text has already been read as valid JSON.
std::optional<size_t> member_value_end(std::string_view text, std::string_view key)
{
    size_t index = 0;
    auto const skip_space = [&] {
        while (index < text.size() && (text[index] == ' ' || text[index] == '\t' || text[index] == '\n' || text[index] == '\r'))
            ++index;
    };
    // Leaves index one past the closing quote and returns the raw text between the quotes, escapes
    // undecoded; a backslash skips two bytes so an escaped quote does not end the string.
    auto const skip_string = [&]() -> std::string_view {
        size_t const start = ++index;
        while (index < text.size() && text[index] != '"')
            index += text[index] == '\\' ? 2 : 1;
        std::string_view const raw = text.substr(start, std::min(index, text.size()) - start);
        ++index;
        return raw;
    };
    auto const skip_value = [&] {
        skip_space();
        if (index >= text.size())
            return;
        if (text[index] == '"') {
            skip_string();
            return;
        }
        if (text[index] == '{' || text[index] == '[') {
            // Strings inside are skipped whole so their brackets are not counted: for [1,[2]] the
            // depth goes 1, 2, 1, 0 and the walk stops just after the last bracket.
            int depth = 0;
            while (index < text.size()) {
                char const c = text[index];
                if (c == '"') {
                    skip_string();
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']')
                    --depth;
                ++index;
                if (depth == 0)
                    return;
            }
            return;
        }
        // Scalars run to the next separator, closer or whitespace.
        while (index < text.size() && text[index] != ',' && text[index] != '}' && text[index] != ']' && text[index] != ' ' && text[index] != '\n' && text[index] != '\t' && text[index] != '\r')
            ++index;
    };

    skip_space();
    if (index >= text.size() || text[index] != '{')
        return std::nullopt;
    ++index;
    std::optional<size_t> found;
    for (;;) {
        skip_space();
        // A closing brace, or anything else where a key should be, ends the walk with what was
        // found so far.
        if (index >= text.size() || text[index] != '"')
            return found;
        std::string_view const raw_key = skip_string();
        skip_space();
        ++index; // ':'
        skip_space();
        skip_value();
        // Keys with escapes are compared decoded; the plain spelling is the usual one.
        bool matches = raw_key == key;
        if (!matches && raw_key.find('\\') != std::string_view::npos) {
            auto decoded = Json::parse("\"" + std::string(raw_key) + "\"", nullptr, false);
            matches = decoded.is_string() && decoded.get<std::string>() == key;
        }
        // Example: for {"a": 12} the value walk stops at offset 8, the closing brace, so the found
        // offset is 7, the digit 2.
        if (matches)
            found = index - 1; // a later duplicate wins, as it does when the text is read
        skip_space();
        if (index < text.size() && text[index] == ',') {
            ++index;
            continue;
        }
        return found;
    }
}

std::string format_number(Json const& value)
{
    return value.dump();
}

}

Arguments::Arguments(std::string command, CallBody const& body)
    : m_command(std::move(command))
    , m_body(std::get_if<JsonBody>(&body))
{
}

Json const* Arguments::find(std::string_view key) const
{
    // A body that is not JSON, or not an object, gives null, which required reports as missing.
    if (!m_body || !m_body->value.is_object())
        return nullptr;
    auto it = m_body->value.find(key);
    return it == m_body->value.end() ? nullptr : &*it;
}

Error Arguments::error(std::string_view key, std::string_view reason) const
{
    // Missing and wrong-shape errors are both built through this one format.
    return Error { "invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + std::string(reason) };
}

Error Arguments::missing(std::string_view key) const
{
    return error(key, "command " + m_command + " missing required key " + std::string(key));
}

Error Arguments::wrong_shape(std::string_view key, std::string_view description) const
{
    std::string reason(description);
    if (!m_body)
        return error(key, reason);
    // A body built natively has no text of its own: the error then points into the
    // value's compact text, written only for the error.
    std::string const written = m_body->text.empty() ? to_json_text(m_body->value) : std::string {};
    // written is declared first so the view into it stays valid for the search below; when no
    // position is found the reason goes out without one.
    std::string_view const text = m_body->text.empty() ? std::string_view(written) : std::string_view(m_body->text);
    if (auto const end = member_value_end(text, key)) {
        auto const [line, column] = line_and_column(text, *end);
        reason += " at line " + std::to_string(line) + " column " + std::to_string(column);
    }
    return error(key, reason);
}

std::string Arguments::describe(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + format_number(value) + "`";
    case Json::value_t::number_float:
        return "floating point `" + format_number(value) + "`";
    case Json::value_t::string:
        // Strings are described by their quoted JSON text, escapes included.
        return "string " + to_json_text(value);
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

std::string Arguments::invalid_type(Json const& value, std::string_view expected)
{
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Result<std::string> decode_string(Json const& value)
{
    if (!value.is_string())
        return failure(Arguments::invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<bool> decode_bool(Json const& value)
{
    if (!value.is_boolean())
        return failure(Arguments::invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<double> decode_f64(Json const& value)
{
    // Integers pass too, since any JSON number converts to double.
    if (!value.is_number())
        return failure(Arguments::invalid_type(value, "f64"));
    return value.get<double>();
}

namespace {

template<typename T>
Result<T> decode_integer(Json const& value, char const* name)
{
    // nlohmann stores non-negative parsed integers as unsigned, so only the upper bound can fail
    // here: 3000000000 as i32 exceeds 2147483647 and fails.
    if (value.is_number_unsigned()) {
        auto const number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            return failure("invalid value: integer `" + value.dump() + "`, expected " + name);
        return static_cast<T>(number);
    }
    if (value.is_number_integer()) {
        auto const number = value.get<int64_t>();
        // The positive test keeps negatives from being cast to uint64_t; for u32 or u64, -1 fails
        // the lower bound of 0.
        if (number < static_cast<int64_t>(std::numeric_limits<T>::min()) || (number > 0 && static_cast<uint64_t>(number) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
            return failure("invalid value: integer `" + value.dump() + "`, expected " + name);
        return static_cast<T>(number);
    }
    // Floats, strings and other kinds fail with the type wording, not the range wording.
    return failure(Arguments::invalid_type(value, name));
}

}

Result<uint32_t> decode_u32(Json const& value)
{
    return decode_integer<uint32_t>(value, "u32");
}

Result<int32_t> decode_i32(Json const& value)
{
    return decode_integer<int32_t>(value, "i32");
}

Result<uint64_t> decode_u64(Json const& value)
{
    return decode_integer<uint64_t>(value, "u64");
}

}
