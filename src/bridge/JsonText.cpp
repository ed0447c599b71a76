#include "bridge/JsonText.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

std::string at_position(std::string_view text, size_t offset)
{
    auto const [line, column] = line_and_column(text, offset);
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Visits each byte of JSON text that is outside its strings (and their quotes): `visit`
// takes its offset and answers the offset of the last byte it has dealt with, or npos to
// stop there.
template<typename Visit>
void for_each_outside_strings(std::string_view text, Visit visit)
{
    bool in_string = false;
    for (size_t index = 0; index < text.size(); ++index) {
        char const c = text[index];
        if (in_string) {
            if (c == '\\')
                ++index;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (index = visit(index); index == std::string_view::npos) {
            return;
        }
    }
}

// The places, counted among the text's numbers from 0, of the numbers written "-0": the
// library reads them as the integer 0, but JavaScript reads the text as negative zero. Text
// without them is not walked.
std::vector<size_t> negative_zeros(std::string_view text)
{
    std::vector<size_t> places;
    if (text.find("-0") == std::string_view::npos)
        return places;
    size_t number = 0;
    for_each_outside_strings(text, [&](size_t index) {
        char const c = text[index];
        if (c != '-' && (c < '0' || c > '9'))
            return index;
        size_t const start = index;
        while (index + 1 < text.size() && std::string_view("0123456789+-.eE").find(text[index + 1]) != std::string_view::npos)
            ++index;
        if (text.substr(start, index + 1 - start) == "-0")
            places.push_back(number);
        ++number;
        return index;
    });
    return places;
}

// Builds the value from the library's push parser, which keeps its place on the heap, not
// the stack. It stops as soon as a container would open one level too deep, and finds an
// object's earlier members through an index once the object has many, so that a wide
// object is read in linear time (the ordered object type looks keys up one by one).
class BoundedBuilder {
public:
    BoundedBuilder(Json& result, std::vector<size_t> negative_zeros)
        : m_result(result)
        , m_negative_zeros(std::move(negative_zeros))
    {
    }

    bool too_deep() const { return m_too_deep; }

    bool start_object(size_t) { return open(Json::object()); }
    bool start_array(size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& value)
    {
        m_key = std::move(value);
        return true;
    }
    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(is_negative_zero() ? Json(-0.0) : Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(is_negative_zero() ? Json(-0.0) : Json(value)); }
    bool number_float(Json::number_float_t value, Json::string_t const&)
    {
        ++m_numbers;
        return add(Json(value));
    }
    bool string(Json::string_t& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return add(Json::binary(value)); }

    // Throws the reader's own error, which the caller turns into its message.
    template<typename Exception>
    bool parse_error(size_t, std::string const&, Exception const& error)
    {
        throw error;
    }

private:
    using Members = Json::object_t::Container;

    // Objects up to this many members are searched one by one.
    static constexpr size_t INDEXED_FROM = 16;

    struct Open {
        Json* container;
        std::unordered_map<std::string, size_t> index {};
    };

    bool open(Json empty)
    {
        if (m_open.size() >= MAX_JSON_DEPTH) {
            m_too_deep = true;
            return false;
        }
        // A container's place stays put while it is open: values only go to the innermost.
        m_open.push_back(Open { place(std::move(empty)) });
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    bool add(Json value)
    {
        place(std::move(value));
        return true;
    }

    Json* place(Json value)
    {
        if (m_open.empty()) {
            m_result = std::move(value);
            return &m_result;
        }
        auto& open = m_open.back();
        if (open.container->is_array()) {
            auto& array = open.container->get_ref<Json::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        // The members as the list they are kept in (the object's own lookups go by key).
        auto& members = static_cast<Members&>(open.container->get_ref<Json::object_t&>());
        // A later duplicate replaces the earlier member's value in its place.
        if (auto const found = find(open, members); found < members.size()) {
            members[found].second = std::move(value);
            return &members[found].second;
        }
        if (!open.index.empty())
            open.index.emplace(m_key, members.size());
        members.emplace_back(std::move(m_key), std::move(value));
        if (open.index.empty() && members.size() > INDEXED_FROM) {
            for (size_t position = 0; position < members.size(); ++position)
                open.index.emplace(members[position].first, position);
        }
        return &members.back().second;
    }

    bool is_negative_zero()
    {
        size_t const number = m_numbers++;
        if (m_next_negative_zero == m_negative_zeros.size() || m_negative_zeros[m_next_negative_zero] != number)
            return false;
        ++m_next_negative_zero;
        return true;
    }

    size_t find(Open const& open, Members const& members) const
    {
        if (!open.index.empty()) {
            auto const found = open.index.find(m_key);
            return found == open.index.end() ? members.size() : found->second;
        }
        for (size_t position = 0; position < members.size(); ++position) {
            if (members[position].first == m_key)
                return position;
        }
        return members.size();
    }

    Json& m_result;
    std::vector<Open> m_open;
    std::string m_key;
    bool m_too_deep { false };
    std::vector<size_t> m_negative_zeros;
    size_t m_next_negative_zero { 0 };
    size_t m_numbers { 0 };
};

// The offset of the bracket that opens a container one level deeper than allowed. Only
// called once the reader has stopped there, so the text up to that bracket is valid JSON.
size_t too_deep_offset(std::string_view text)
{
    size_t depth = 0;
    std::optional<size_t> found;
    for_each_outside_strings(text, [&](size_t index) {
        char const c = text[index];
        if ((c == '[' || c == '{') && ++depth > MAX_JSON_DEPTH) {
            found = index;
            return std::string_view::npos;
        }
        if (c == ']' || c == '}')
            --depth;
        return index;
    });
    if (found)
        return *found;
    return text.empty() ? 0 : text.size() - 1;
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
        Json result;
        BoundedBuilder builder(result, negative_zeros(text));
        if (!Json::sax_parse(text, &builder) && builder.too_deep())
            return failure("nesting deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels" + at_position(text, too_deep_offset(text)));
        return result;
    } catch (Json::parse_error const& error) {
        size_t const offset = error.byte > 0 ? error.byte - 1 : 0;
        return failure(describe_parse_error(error.what()) + at_position(text, offset));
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
        return failure("number out of range" + at_position(text, offset));
    }
}

}
