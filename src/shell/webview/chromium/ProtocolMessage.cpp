/*
 * Converts between Json values and the browser protocol's binary messages, a CBOR encoding in
 * which each message is a map wrapped in an envelope, a tagged byte string whose length field
 * precedes the map. Reader walks the bytes recursively from a single position and refuses
 * truncated, over-deep or trailing input. Writer appends each value to one string, writing maps
 * and arrays with indefinite length and giving every map an envelope whose length is filled in
 * once the map is done. The leading_* functions peek at a message's first member without parsing
 * the rest.
 */
#include "shell/webview/chromium/ProtocolMessage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "base/Utf.h"

namespace kesto::webview::chromium {

namespace {

// The top three bits of an item's first byte; the low five bits are its argument info.
enum Major : uint8_t {
    UNSIGNED = 0,
    NEGATIVE = 1,
    BYTES = 2,
    TEXT = 3,
    ARRAY = 4,
    MAP = 5,
    TAG = 6,
    SIMPLE = 7,
};

// Info 31 marks an indefinite-length string, array or map, whose items run until a STOP byte.
constexpr uint8_t INDEFINITE = 31;
constexpr uint8_t STOP = 0xFF;
constexpr uint64_t ENVELOPE_TAG = 24;
constexpr uint64_t BINARY_TAG = 22;
constexpr uint8_t ENVELOPE_START[] = { 0xD8, 0x18, 0x5A };
constexpr uint8_t FALSE_VALUE = 0xF4;
constexpr uint8_t TRUE_VALUE = 0xF5;
constexpr uint8_t NULL_VALUE = 0xF6;
constexpr uint8_t UNDEFINED_VALUE = 0xF7;
constexpr uint8_t SINGLE_FLOAT = 0xFA;
constexpr uint8_t DOUBLE_FLOAT = 0xFB;

// Far deeper than any message of the browser's; a deeper one is not the browser's.
constexpr int MAX_DEPTH = 1000;

// METHOD_KEY is matched as the first key of an event. BODY_BYTES_KEY is written as it appears
// encoded: the one-byte text head for a 15-byte name, then the name, so a plain byte search finds
// it.
constexpr std::string_view METHOD_KEY = "method";
constexpr std::string_view BODY_TEXT_KEY = "postData";
constexpr std::string_view BODY_BYTES_KEY = "\x6FpostDataEntries";

// A whole number that an integer holds exactly reads as one, as the text form writes it.
Json number(double value)
{
    // Example: 3.0 gives unsigned 3 and -2.0 gives signed -2. Values such as 2.5 and -0.0, and
    // whole values outside the 64-bit ranges, stay doubles; the bounds are 2^64 exclusive and
    // -2^63 inclusive.
    if (std::trunc(value) == value && !(value == 0 && std::signbit(value))) {
        if (value >= 0 && value < 18446744073709551616.0)
            return static_cast<uint64_t>(value);
        if (value < 0 && value >= -9223372036854775808.0)
            return static_cast<int64_t>(value);
    }
    return value;
}

// Reads one item at m_at and advances past it. Each failure returns false, possibly with out half
// filled.
class Reader {
    using Members = Json::object_t::Container;
    // Maps up to this many members are searched one by one.
    static constexpr size_t INDEXED_FROM = 16;

public:
    Reader(std::string_view bytes, bool skip_body_text)
        : m_bytes(bytes)
        , m_skip_body_text(skip_body_text)
    {
    }

    // Simple values consume their own byte. Every other major has its head read first, so argument
    // holds the count, length or value, and m_at points past the head.
    bool read(Json& out, int depth)
    {
        if (depth > MAX_DEPTH || m_at >= m_bytes.size())
            return false;
        uint8_t const first = byte(m_at);
        auto const major = static_cast<Major>(first >> 5);
        uint8_t const info = first & 0x1F;
        if (major == SIMPLE)
            return read_simple(out, first);
        uint64_t argument = 0;
        if (!read_head(argument))
            return false;
        bool const indefinite = info == INDEFINITE;
        switch (major) {
        case UNSIGNED:
            out = argument;
            return true;
        case NEGATIVE:
            // The value is -1 - argument, so 0 is -1 and 9 is -10. An argument above the int64
            // maximum has no int64 value and is refused.
            if (argument > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return false;
            out = -1 - static_cast<int64_t>(argument);
            return true;
        case BYTES: {
            // Unmarked bytes are a string in UTF-16, little-endian.
            std::string_view units;
            // Odd lengths cannot be whole 16-bit units and are refused; each unit is low byte |
            // high byte << 8.
            if (indefinite || argument % 2 != 0 || !take(argument, units))
                return false;
            std::u16string text(units.size() / 2, u'\0');
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(byte_of(units, 2 * i) | byte_of(units, 2 * i + 1) << 8);
            out = utf16_to_utf8(text);
            return true;
        }
        case TEXT: {
            std::string_view text;
            // Text is copied as it stands; its UTF-8 is not checked here.
            if (indefinite || !take(argument, text))
                return false;
            out = std::string(text);
            return true;
        }
        case ARRAY:
            return read_array(out, indefinite, argument, depth);
        case MAP:
            return read_map(out, indefinite, argument, depth);
        case TAG:
            return read_tagged(out, argument, depth);
        case SIMPLE:
            break;
        }
        return false;
    }

    bool at_end() const { return m_at == m_bytes.size(); }

private:
    uint8_t byte(size_t at) const { return static_cast<uint8_t>(m_bytes[at]); }
    static uint32_t byte_of(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

    // The head of an item: its argument (a count, a length or a value).
    bool read_head(uint64_t& argument)
    {
        // Info below 24 is the argument itself. Info 24 to 27 reads 1, 2, 4 or 8 big-endian bytes
        // (1 << (info - 24)), and 28 to 30 are refused. Example: info 25 followed by 01 2C gives
        // 300.
        uint8_t const info = byte(m_at++) & 0x1F;
        if (info < 24) {
            argument = info;
            return true;
        }
        if (info == INDEFINITE) {
            argument = 0;
            return true;
        }
        if (info > 27)
            return false;
        size_t const width = size_t { 1 } << (info - 24);
        if (m_bytes.size() - m_at < width)
            return false;
        argument = 0;
        for (size_t i = 0; i < width; ++i)
            argument = argument << 8 | byte(m_at + i);
        m_at += width;
        return true;
    }

    bool take(uint64_t length, std::string_view& out)
    {
        // The length is compared with what remains rather than added to m_at, so a huge length
        // cannot wrap around.
        if (length > m_bytes.size() - m_at)
            return false;
        out = m_bytes.substr(m_at, length);
        m_at += length;
        return true;
    }

    bool read_simple(Json& out, uint8_t first)
    {
        // The simple byte is consumed first, so the float's big-endian bytes are taken from after
        // it. A single float is widened to double, and undefined reads as null.
        ++m_at;
        switch (first) {
        case FALSE_VALUE:
            out = false;
            return true;
        case TRUE_VALUE:
            out = true;
            return true;
        case NULL_VALUE:
        case UNDEFINED_VALUE:
            out = nullptr;
            return true;
        case SINGLE_FLOAT:
        case DOUBLE_FLOAT: {
            std::string_view bits;
            if (!take(first == DOUBLE_FLOAT ? 8 : 4, bits))
                return false;
            uint64_t value = 0;
            for (size_t i = 0; i < bits.size(); ++i)
                value = value << 8 | byte_of(bits, i);
            double const number_read = first == DOUBLE_FLOAT ? std::bit_cast<double>(value) : std::bit_cast<float>(static_cast<uint32_t>(value));
            // The browser gives a value that is not finite as a string.
            if (!std::isfinite(number_read))
                return false;
            out = number(number_read);
            return true;
        }
        default:
            return false;
        }
    }

    bool at_stop()
    {
        if (m_at < m_bytes.size() && byte(m_at) == STOP) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A count that the remaining bytes cannot hold (one byte at least per item) is refused
    // before anything is made for it.
    bool plausible(uint64_t count) const { return count <= m_bytes.size() - m_at; }

    bool read_array(Json& out, bool indefinite, uint64_t count, int depth)
    {
        if (!indefinite && !plausible(count))
            return false;
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        // An indefinite array ends at STOP; running out of bytes before it makes read fail at its
        // bounds check. Each item is read straight into a new slot at the end.
        for (uint64_t i = 0; indefinite || i < count; ++i) {
            if (indefinite && at_stop())
                return true;
            if (!read(items.emplace_back(), depth + 1))
                return false;
        }
        return true;
    }

    bool read_map(Json& out, bool indefinite, uint64_t count, int depth)
    {
        if (!indefinite && !plausible(count))
            return false;
        out = Json::object();
        // The members as the list they are kept in: the object's own insertion looks for a
        // name given before member by member, which a wide map makes quadratic.
        auto& members = static_cast<Members&>(out.get_ref<Json::object_t&>());
        // Stays empty until is_given builds it, once a map has INDEXED_FROM members; from then on,
        // each added name is put in it too.
        std::unordered_set<std::string> names;
        for (uint64_t i = 0; indefinite || i < count; ++i) {
            if (indefinite && at_stop())
                return true;
            // Keys must be strings; any other key refuses the whole message.
            Json key;
            if (!read(key, depth + 1) || !key.is_string())
                return false;
            auto& name = key.get_ref<std::string&>();
            Json value;
            if (m_skip_body_text && name == BODY_TEXT_KEY && skip_text())
                value = "";
            else if (!read(value, depth + 1))
                return false;
            // A name given twice keeps its first value, which is what a look at an
            // event's first member sees.
            if (is_given(members, names, name))
                continue;
            // Appended straight to the member list, since is_given has just ruled out a duplicate.
            members.emplace_back(std::move(name), std::move(value));
            if (!names.empty())
                names.insert(members.back().first);
        }
        return true;
    }

    // Whether a member of the name is there already: looked for one by one in a small map,
    // through an index of the names in a wide one.
    static bool is_given(Members const& members, std::unordered_set<std::string>& names, std::string const& name)
    {
        // Example: a lookup made when 16 members are already kept fills the index with those 16,
        // and every later lookup in the map uses it.
        if (names.empty() && members.size() >= INDEXED_FROM) {
            names.reserve(2 * members.size());
            for (auto const& member : members)
                names.insert(member.first);
        }
        if (!names.empty())
            return names.contains(name);
        return std::ranges::any_of(members, [&](auto const& member) { return member.first == name; });
    }

    // Steps over a string without copying it; nothing is read if the next item is not one.
    bool skip_text()
    {
        size_t const start = m_at;
        if (m_at >= m_bytes.size() || (byte(m_at) >> 5) != TEXT || (byte(m_at) & 0x1F) == INDEFINITE)
            return false;
        uint64_t length = 0;
        std::string_view text;
        if (read_head(length) && take(length, text))
            return true;
        // On failure m_at goes back to where it was, so read_map then reads the value normally.
        m_at = start;
        return false;
    }

    bool read_tagged(Json& out, uint64_t tag, int depth)
    {
        // Any tag must be followed by a definite-length byte string.
        if (m_at >= m_bytes.size() || byte(m_at) >> 5 != BYTES || (byte(m_at) & 0x1F) == INDEFINITE)
            return false;
        uint64_t length = 0;
        std::string_view contents;
        if (!read_head(length) || !take(length, contents))
            return false;
        // Tag 22 keeps the raw bytes as binary. Tag 24 is parsed by a fresh Reader over just the
        // contents, at the depth reached so far, with nothing allowed after its item. Every other
        // tag is refused.
        if (tag == BINARY_TAG) {
            out = Json::binary(std::vector<uint8_t>(contents.begin(), contents.end()));
            return true;
        }
        if (tag != ENVELOPE_TAG)
            return false;
        // An envelope holds exactly one item.
        Reader inner(contents, m_skip_body_text);
        return inner.read(out, depth + 1) && inner.at_end();
    }

    std::string_view m_bytes;
    size_t m_at { 0 };
    bool m_skip_body_text;
};

// Appends each value to m_out in the encoding that Reader accepts; take moves the finished bytes
// out.
class Writer {
public:
    std::string take() { return std::move(m_out); }

    void write(Json const& value)
    {
        switch (value.type()) {
        case Json::value_t::object: {
            // Only objects get an envelope; arrays are written bare. A nested object's envelope is
            // closed before its parent's, so the parent's length counts it.
            size_t const start = begin_envelope();
            m_out.push_back(static_cast<char>(MAP << 5 | INDEFINITE));
            for (auto const& [key, item] : value.items()) {
                write_text(key);
                write(item);
            }
            m_out.push_back(static_cast<char>(STOP));
            end_envelope(start);
            return;
        }
        case Json::value_t::array:
            m_out.push_back(static_cast<char>(ARRAY << 5 | INDEFINITE));
            for (auto const& item : value)
                write(item);
            m_out.push_back(static_cast<char>(STOP));
            return;
        case Json::value_t::string:
            write_text(value.get_ref<std::string const&>());
            return;
        case Json::value_t::binary: {
            auto const& bytes = value.get_binary();
            // Tag 22 fits in the tag's first byte, and a byte-string head carrying the length
            // follows it.
            m_out.push_back(static_cast<char>(TAG << 5 | BINARY_TAG));
            write_head(BYTES, bytes.size());
            m_out.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
            return;
        }
        case Json::value_t::number_unsigned:
            write_integer(value.get<uint64_t>(), false);
            return;
        case Json::value_t::number_integer: {
            auto const integer = value.get<int64_t>();
            // A negative value is sent as its magnitude minus one, so -1 goes as 0 and -10 as 9.
            // Computing -(integer + 1) keeps INT64_MIN from overflowing.
            if (integer >= 0)
                write_integer(static_cast<uint64_t>(integer), false);
            else
                write_integer(static_cast<uint64_t>(-(integer + 1)), true);
            return;
        }
        case Json::value_t::number_float:
            // As in the text form, a value that is not finite goes out as null.
            if (std::isfinite(value.get<double>()))
                write_double(value.get<double>());
            else
                m_out.push_back(static_cast<char>(NULL_VALUE));
            return;
        case Json::value_t::boolean:
            m_out.push_back(static_cast<char>(value.get<bool>() ? TRUE_VALUE : FALSE_VALUE));
            return;
        case Json::value_t::null:
        case Json::value_t::discarded:
            m_out.push_back(static_cast<char>(NULL_VALUE));
            return;
        }
    }

private:
    void write_head(Major major, uint64_t argument)
    {
        auto const first = static_cast<uint8_t>(major << 5);
        if (argument < 24) {
            m_out.push_back(static_cast<char>(first | argument));
            return;
        }
        // Picks the smallest width that holds the argument. Info is 24 plus log2 of the width,
        // giving 24, 25, 26 or 27, and the bytes follow most significant first. Example: 300 takes
        // width 2 and info 25.
        size_t width = argument <= 0xFF ? 1 : argument <= 0xFFFF ? 2 : argument <= 0xFFFFFFFF ? 4 : 8;
        m_out.push_back(static_cast<char>(first | (24 + std::countr_zero(width))));
        for (size_t i = width; i-- > 0;)
            m_out.push_back(static_cast<char>(argument >> (8 * i)));
    }

    // The browser reads integers as 32-bit ones; larger ones are doubles to it.
    void write_integer(uint64_t magnitude, bool negative)
    {
        // Example: 2147483647 stays an integer and 3000000000 goes as a double. A negative
        // magnitude is one less than the value's size, so -2147483648 still fits and -2147483649
        // becomes a double.
        if (magnitude <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            write_head(negative ? NEGATIVE : UNSIGNED, magnitude);
        else
            write_double(negative ? -1.0 - static_cast<double>(magnitude) : static_cast<double>(magnitude));
    }

    void write_double(double value)
    {
        // Always writes the eight-byte form with its bits big-endian; the four-byte form is only
        // ever read.
        m_out.push_back(static_cast<char>(DOUBLE_FLOAT));
        auto const bits = std::bit_cast<uint64_t>(value);
        for (size_t i = 8; i-- > 0;)
            m_out.push_back(static_cast<char>(bits >> (8 * i)));
    }

    void write_text(std::string_view text)
    {
        // Text that is not well-formed UTF-8 is replaced by what sanitize_utf8 returns, and the
        // head gives that string's length.
        if (!is_well_formed_utf8(text)) {
            auto const sanitized = sanitize_utf8(text);
            write_head(TEXT, sanitized.size());
            m_out.append(sanitized);
            return;
        }
        write_head(TEXT, text.size());
        m_out.append(text);
    }

    size_t begin_envelope()
    {
        m_out.append(reinterpret_cast<char const*>(ENVELOPE_START), sizeof ENVELOPE_START);
        // Four zero bytes hold the place of the length; the returned offset is where the map
        // starts.
        m_out.append(4, '\0');
        return m_out.size();
    }

    void end_envelope(size_t start)
    {
        // Counts the bytes written since start and stores that count big-endian in the four
        // placeholder bytes just before it.
        auto const length = static_cast<uint32_t>(m_out.size() - start);
        for (size_t i = 0; i < 4; ++i)
            m_out[start - 4 + i] = static_cast<char>(length >> (8 * (3 - i)));
    }

    std::string m_out;
};

}

std::optional<size_t> protocol_message_size(std::string_view header)
{
    // Needs the whole header and the envelope's opening bytes. The size returned counts the header
    // plus the length the header holds.
    if (header.size() < ENVELOPE_HEADER_SIZE || std::memcmp(header.data(), ENVELOPE_START, sizeof ENVELOPE_START) != 0)
        return std::nullopt;
    uint32_t length = 0;
    for (size_t i = 3; i < ENVELOPE_HEADER_SIZE; ++i)
        length = length << 8 | static_cast<uint8_t>(header[i]);
    return ENVELOPE_HEADER_SIZE + size_t { length };
}

Json read_protocol_message(std::string_view message)
{
    // The raw entries of a request body make its text form needless.
    bool const has_body_bytes = message.find(BODY_BYTES_KEY) != std::string_view::npos;
    // The flag is set when the encoded key appears anywhere in the message; a postData text is
    // then read as an empty string instead of being copied.
    Reader reader(message, has_body_bytes);
    Json result;
    // A message that fails to read, has bytes after its item, or is not an object through its
    // envelope comes back as a discarded Json.
    if (!reader.read(result, 0) || !reader.at_end() || !result.is_object())
        return Json(Json::value_t::discarded);
    return result;
}

std::string write_protocol_message(Json const& message)
{
    Writer writer;
    writer.write(message);
    return writer.take();
}

std::optional<std::string_view> leading_event_method(std::string_view message)
{
    // The envelope, the start of a map of any length, then the key "method" as text.
    size_t at = ENVELOPE_HEADER_SIZE + 1;
    // Only the map head's major is checked, and the key is looked for right after it, so this
    // works only when that head is one byte, as an indefinite map's head is.
    if (!protocol_message_size(message) || message.size() < at + 1 + METHOD_KEY.size() + 1
        || static_cast<uint8_t>(message[ENVELOPE_HEADER_SIZE]) >> 5 != MAP)
        return std::nullopt;
    // The key's head must be the one-byte text head for six bytes, followed by those six bytes.
    if (static_cast<uint8_t>(message[at]) != (TEXT << 5 | METHOD_KEY.size()) || message.substr(at + 1, METHOD_KEY.size()) != METHOD_KEY)
        return std::nullopt;
    at += 1 + METHOD_KEY.size();
    auto const head = static_cast<uint8_t>(message[at]);
    if (head >> 5 != TEXT)
        return std::nullopt;
    size_t length = head & 0x1F;
    ++at;
    // A value length under 24 sits in the head, and 24 to 255 takes one more byte, as a 25-byte
    // method name does; a longer name gives none. The result points into message rather than
    // copying it.
    if (length == 24 && at < message.size()) {
        length = static_cast<uint8_t>(message[at]);
        ++at;
    } else if (length >= 24) {
        return std::nullopt;
    }
    if (message.size() - at < length)
        return std::nullopt;
    return message.substr(at, length);
}

std::optional<uint64_t> leading_reply_id(std::string_view message)
{
    // The envelope, the start of a map of any length, the key "id" as text, then an
    // unsigned integer.
    constexpr std::string_view ID_KEY = "\x62id";
    size_t at = ENVELOPE_HEADER_SIZE + 1;
    if (!protocol_message_size(message) || message.size() < at + ID_KEY.size() + 1
        || static_cast<uint8_t>(message[ENVELOPE_HEADER_SIZE]) >> 5 != MAP || message.substr(at, ID_KEY.size()) != ID_KEY)
        return std::nullopt;
    at += ID_KEY.size();
    // info > 27 refuses both info 31 and the reserved 28 to 30; info 24 to 27 reads 1 to 8
    // big-endian bytes.
    auto const head = static_cast<uint8_t>(message[at++]);
    uint8_t const info = head & 0x1F;
    if (head >> 5 != UNSIGNED || info > 27)
        return std::nullopt;
    if (info < 24)
        return info;
    size_t const width = size_t { 1 } << (info - 24);
    if (message.size() - at < width)
        return std::nullopt;
    uint64_t id = 0;
    for (size_t i = 0; i < width; ++i)
        id = id << 8 | static_cast<uint8_t>(message[at + i]);
    return id;
}

// Empty when the member is missing or is not a string.
std::string string_member(Json const& object, char const* name)
{
    auto const found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string {};
}

}
