/*
 * Encodes bytes as Base64 text: each full group of three bytes becomes four alphabet characters,
 * and a trailing one or two bytes become two or three characters padded with '=' to four.
 */
#include "shell/webview/chromium/Base64.h"


namespace kesto::webview::chromium {

static constexpr std::string_view s_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(std::span<uint8_t const> bytes)
{
    std::string text;
    // Four characters per started group of three, so two bytes reserve (2 + 2) / 3 * 4 = 4.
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

}
