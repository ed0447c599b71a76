/*
 * Parses URL hosts and writes their canonical text. parse_host sends bracketed input to the IPv6
 * parser and opaque hosts to a forbidden-character check and C0-control percent-encoding. All
 * other input is percent-decoded, converted with domain_to_ascii and checked for forbidden domain
 * code points. A domain whose last label reads as a number then goes to the IPv4 parser instead.
 * The address factories store the serialized text, so a Host holds its final form from the moment
 * it is built.
 */
#include "web/Host.h"

#include "base/Utf.h"
#include "web/PercentEncoding.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kesto::web {

namespace {

// The explicit length of 17 is needed because the literal begins with a NUL: built from the bare
// literal, the view would stop there and hold nothing.
constexpr std::string_view FORBIDDEN_HOST_CODE_POINTS { "\0\t\n\r #/:<>?@[\\]^|", 17 };

bool is_forbidden_host_code_point(char c)
{
    return FORBIDDEN_HOST_CODE_POINTS.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    // The unsigned copy keeps bytes at or above 0x80 from comparing as negative and so passing as
    // C0 controls.
    return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Every dot yields a piece, empty ones included, so "a.b." gives "a", "b" and "", and an empty
// text gives one empty piece; callers rely on the result never being empty when they read back().
std::vector<std::string_view> split_on_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        auto const dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// The IPv4 number parser. Values too large for any address saturate, since every caller
// only compares them against limits below 2^32.
std::optional<uint64_t> parse_ipv4_number(std::string_view input)
{
    if (input.empty())
        return std::nullopt;
    int radix = 10;
    // A "0x" or "0X" prefix selects hex, and a leading zero with more after it selects octal:
    // "010" is 8, "0x10" is 16, and "0x" alone leaves nothing to read and yields 0.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    constexpr uint64_t SATURATED = uint64_t(1) << 40;
    uint64_t value = 0;
    for (char c : input) {
        int const digit = hex_digit_value(c);
        // Hex letters get values too, so this one test turns away "8" in octal and "a" in decimal.
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        value = std::min(value * radix + digit, SATURATED);
    }
    return value;
}

Result<Host> parse_opaque_host(std::string_view input)
{
    // '%' is not forbidden here, so escapes already in the input pass through the C0-control
    // encoder unchanged.
    if (std::ranges::any_of(input, is_forbidden_host_code_point))
        return failure("invalid host");
    // "sc://" has the same empty host as "file://", which no username or port may join.
    if (input.empty())
        return Host::empty();
    return Host::opaque(utf8_percent_encode(input, PercentEncodeSet::C0Control));
}

}

Host Host::ipv4(uint32_t address)
{
    return Host(Kind::IPv4, serialize_ipv4(address));
}

Host Host::ipv6(std::array<uint16_t, 8> const& pieces)
{
    return Host(Kind::IPv6, "[" + serialize_ipv6(pieces) + "]");
}

bool ends_in_a_number(std::string_view ascii_domain)
{
    auto parts = split_on_dots(ascii_domain);
    // One trailing dot is ignored, so "1.2.3.4." still ends in "4"; an empty input, whose only
    // piece is empty, does not end in a number.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    auto const last = parts.back();
    // Plain decimal digits count whatever their size, so "example.999999999999" goes to the IPv4
    // parser and fails there rather than being kept as a domain.
    if (!last.empty() && std::ranges::all_of(last, is_ascii_digit))
        return true;
    return parse_ipv4_number(last).has_value();
}

Result<uint32_t> parse_ipv4(std::string_view input)
{
    auto parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return failure("invalid IPv4 address");
    std::vector<uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return failure("invalid IPv4 address");
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return failure("invalid IPv4 address");
    }
    // The last number fills the bytes the others leave: with n numbers it must be below 256^(5-n),
    // so below 2^32 alone and below 256 after three others. For "1.65536", n is 2, the limit is
    // 2^24 and the address is (1 << 24) + 65536, written 1.1.0.0.
    uint64_t const limit = uint64_t(1) << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return failure("invalid IPv4 address");
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<uint32_t>(address);
}

Result<std::array<uint16_t, 8>> parse_ipv6(std::string_view input)
{
    std::array<uint16_t, 8> address {};
    size_t piece_index = 0;
    std::optional<size_t> compress;
    size_t pointer = 0;
    // Reading past the end yields NUL, so the look-ahead below needs no bounds checks.
    auto at = [&](size_t index) -> char { return index < input.size() ? input[index] : '\0'; };
    auto at_end = [&] { return pointer >= input.size(); };
    auto const invalid = failure("invalid IPv6 address");

    // A leading colon must be half of "::"; the piece index steps over one slot and compress
    // records where the zeros go.
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':')
            return invalid;
        pointer += 2;
        compress = ++piece_index;
    }
    while (!at_end()) {
        if (piece_index == 8)
            return invalid;
        // A colon here follows a separator colon already consumed below, so it is the second half
        // of "::", which may appear only once.
        if (at(pointer) == ':') {
            if (compress)
                return invalid;
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        uint32_t value = 0;
        size_t length = 0;
        // At most four hex digits are read; a fifth is left unread and fails below, since it is
        // neither ':' nor the end.
        while (length < 4 && !at_end() && hex_digit_value(at(pointer)) >= 0) {
            value = value * 0x10 + hex_digit_value(at(pointer));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.' && !at_end()) {
            // An IPv4 address in the last two pieces.
            if (length == 0)
                return invalid;
            // The digits just read were the first number of a dotted IPv4 tail, so the pointer
            // backs up to read them again as decimal, and the tail needs two free pieces.
            pointer -= length;
            if (piece_index > 6)
                return invalid;
            int numbers_seen = 0;
            while (!at_end()) {
                std::optional<uint32_t> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return invalid;
                }
                if (at_end() || !is_ascii_digit(at(pointer)))
                    return invalid;
                while (!at_end() && is_ascii_digit(at(pointer))) {
                    uint32_t const number = at(pointer) - '0';
                    // A number may start with 0 only if it is 0 itself: "00" and "01" fail.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return invalid;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return invalid;
                    ++pointer;
                }
                address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            // The tail runs to the end of the input and must hold exactly four numbers.
            if (numbers_seen != 4)
                return invalid;
            break;
        }
        if (!at_end() && at(pointer) == ':') {
            ++pointer;
            if (at_end())
                return invalid;
        } else if (!at_end()) {
            return invalid;
        }
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // The pieces written after "::" move to the end and zeros fill the gap: for "1::2",
        // compress is 2, piece_index ends at 3, and the single swap moves 2 from piece 2 to piece
        // 7, giving 1:0:0:0:0:0:0:2.
        size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return invalid;
    }
    return address;
}

std::string serialize_ipv4(uint32_t address)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            out += '.';
    }
    return out;
}

std::string serialize_ipv6(std::array<uint16_t, 8> const& pieces)
{
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<size_t> compress;
    // Starting at 1 leaves single zero pieces uncompressed, and the strict comparison keeps the
    // first of equal runs.
    size_t longest = 1;
    for (size_t i = 0; i < 8;) {
        size_t run = 0;
        while (i + run < 8 && pieces[i + run] == 0)
            ++run;
        if (run > longest) {
            longest = run;
            compress = i;
        }
        i += run > 0 ? run : 1;
    }
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string out;
    bool ignore_zero = false;
    for (size_t i = 0; i < 8; ++i) {
        if (ignore_zero && pieces[i] == 0)
            continue;
        ignore_zero = false;
        // The piece before already wrote its ':', so one more makes "::"; at the start both are
        // written. Zero pieces after it are then skipped, so 1,0,0,0,0,0,0,2 gives "1::2".
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int const digit = (pieces[i] >> shift) & 0xF;
            // Leading zero digits are dropped but the last digit always stays, so a zero piece
            // prints "0".
            if (leading && digit == 0 && shift > 0)
                continue;
            leading = false;
            out += HEX_DIGITS[digit];
        }
        if (i != 7)
            out += ':';
    }
    return out;
}

Result<Host> parse_host(std::string_view input, HostIsOpaque is_opaque)
{
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2)
            return failure("invalid IPv6 address");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return Host::ipv6(*address);
    }
    if (is_opaque == HostIsOpaque::Yes)
        return parse_opaque_host(input);

    // Decoding can produce bytes that are not UTF-8; these are replaced by U+FFFD before
    // domain_to_ascii, which takes UTF-8.
    auto const domain = sanitize_utf8(percent_decode(input));
    auto ascii_domain = domain_to_ascii(domain, BeStrict::No);
    if (!ascii_domain)
        return std::unexpected(ascii_domain.error());
    // The check runs after decoding and mapping, so "a%2Fb", which becomes "a/b", is refused.
    if (std::ranges::any_of(*ascii_domain, is_forbidden_domain_code_point))
        return failure("invalid host");
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address)
            return std::unexpected(address.error());
        return Host::ipv4(*address);
    }
    return Host::domain(std::move(*ascii_domain));
}

}
