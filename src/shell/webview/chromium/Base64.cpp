#include "shell/webview/chromium/Base64.h"

#include <array>

namespace kesto::webview::chromium {

static constexpr std::string_view s_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static constexpr std::array<int8_t, 256> s_values = [] {
    std::array<int8_t, 256> values {};
    values.fill(-1);
    for (size_t i = 0; i < s_alphabet.size(); ++i)
        values[static_cast<uint8_t>(s_alphabet[i])] = static_cast<int8_t>(i);
    return values;
}();

std::string base64_encode(std::span<uint8_t const> bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t const group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += s_alphabet[(group >> 18) & 63];
        text += s_alphabet[(group >> 12) & 63];
        text += s_alphabet[(group >> 6) & 63];
        text += s_alphabet[group & 63];
    }
    size_t const rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t const group = bytes[i] << 16;
        text += s_alphabet[(group >> 18) & 63];
        text += s_alphabet[(group >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        uint32_t const group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        text += s_alphabet[(group >> 18) & 63];
        text += s_alphabet[(group >> 12) & 63];
        text += s_alphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    uint32_t group = 0;
    int bits = 0;
    for (char character : text) {
        int8_t const value = s_values[static_cast<uint8_t>(character)];
        if (value < 0)
            return std::nullopt;
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>((group >> bits) & 0xFF));
        }
    }
    return bytes;
}

}
