/*
 * Checks that an RGBA buffer's length fits its stated size; create refuses a mismatch, unchecked
 * keeps the buffer as it is.
 */
#include "base/Image.h"

#include <string>

namespace kesto {

Result<void> Image::check_layout(size_t byte_count, uint32_t width, uint32_t height)
{
    // Checked first so that dividing by 4 below is exact.
    if (byte_count % 4 != 0)
        return failure("RGBA buffer length " + std::to_string(byte_count) + " is not a multiple of 4");
    // Compared in pixels, so that a huge width × height cannot wrap around to match.
    uint64_t const pixel_count = uint64_t { width } * uint64_t { height };
    // For a 2 × 3 image, 24 bytes give 6 pixels, which equals 2 × 3; a zero width with an empty
    // buffer also passes.
    if (byte_count / 4 != pixel_count)
        return failure("RGBA buffer length " + std::to_string(byte_count) + " does not equal width * height * 4 for a "
            + std::to_string(width) + " x " + std::to_string(height) + " image");
    return {};
}

Result<Image> Image::create(std::vector<uint8_t> rgba, uint32_t width, uint32_t height)
{
    if (auto layout = check_layout(rgba.size(), width, height); !layout)
        return std::unexpected(layout.error());
    return Image(std::move(rgba), width, height);
}

Image Image::unchecked(std::vector<uint8_t> rgba, uint32_t width, uint32_t height)
{
    return Image(std::move(rgba), width, height);
}

}
