#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kesto {

// Fills the buffer from the operating system's cryptographic random source. The source
// never fails short of a broken system, so failure is a programming-level abort.
void fill_random_bytes(std::span<uint8_t> buffer);

// Four random bytes read as a little-endian integer.
uint32_t random_u32();

}
