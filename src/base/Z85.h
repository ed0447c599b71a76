#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/Result.h"

namespace kesto {

// Z85 (ZeroMQ RFC 32): every 4 bytes, read as a big-endian number, become 5 characters,
// most significant digit first. The input length must be a multiple of 4.
Result<std::string> z85_encode(std::span<uint8_t const> bytes);

bool is_z85_character(char character);

}
