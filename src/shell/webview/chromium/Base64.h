#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kesto::webview::chromium {

// Base64 with the standard alphabet and padding (RFC 4648, section 4), as the browser's
// automation port wants a WebSocket key.
std::string base64_encode(std::span<uint8_t const> bytes);

}
