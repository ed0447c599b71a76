/*
 * Encodes bytes as Z85 text, four big-endian bytes to five alphabet characters, and tests single
 * characters against the same alphabet.
 */
#include "base/Z85.h"

#include <string_view>

namespace kesto {

namespace {

constexpr std::string_view s_alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(s_alphabet.size() == 85);

}

Result<std::string> z85_encode(std::span<uint8_t const> bytes)
{
    // Example: 8 bytes give 10 characters, while 5 bytes fail.
    if (bytes.size() % 4 != 0)
        return failure("Z85 input length must be a multiple of 4");
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (size_t offset = 0; offset < bytes.size(); offset += 4) {
        uint32_t value = (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16)
            | (uint32_t(bytes[offset + 2]) << 8) | uint32_t(bytes[offset + 3]);
        char digits[5];
        // Digits come out least significant first and are stored from the back; five suffice
        // because 85^5 = 4437053125 exceeds 2^32.
        for (int i = 4; i >= 0; --i) {
            digits[i] = s_alphabet[value % 85];
            value /= 85;
        }
        out.append(digits, 5);
    }
    return out;
}

bool is_z85_character(char character)
{
    return s_alphabet.find(character) != std::string_view::npos;
}

}
