#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::webview::chromium {

// Base64 with the standard alphabet and padding, the form the browser's protocol uses
// for bodies (RFC 4648, section 4).
std::string base64_encode(std::span<uint8_t const> bytes);

// Accepts padded or unpadded text; none for any other character or a bad length.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}
