#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kesto::config {

inline constexpr uint32_t DEFAULT_ICON_WIDTH = 32;
inline constexpr uint32_t DEFAULT_ICON_HEIGHT = 32;
inline constexpr size_t DEFAULT_ICON_BYTE_COUNT = size_t { DEFAULT_ICON_WIDTH } * DEFAULT_ICON_HEIGHT * 4;

// The decoded pixels of icons/32x32.png, RGBA rows from top to bottom. Defined in a source
// that the build generates from the PNG.
std::span<uint8_t const, DEFAULT_ICON_BYTE_COUNT> default_icon_pixels();

}
