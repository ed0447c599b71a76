#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/Result.h"

namespace kesto {

// A picture as raw pixels: 8-bit red, green, blue and alpha in that byte order, not
// premultiplied; rows from top to bottom, pixels from left to right, no row padding.
// Used for window icons, menu item icons and the images pages create.
class Image {
public:
    // Takes the pixels only when the buffer holds exactly width × height of them. This is
    // the conversion an image goes through before it becomes a platform icon.
    static Result<Image> create(std::vector<uint8_t> rgba, uint32_t width, uint32_t height);

    // Keeps the pixels as given. Images made from page arguments are stored this way;
    // their layout is checked only when something turns them into a platform icon.
    static Image unchecked(std::vector<uint8_t> rgba, uint32_t width, uint32_t height);

    // The refusal `create` gives for a buffer of this length, if any.
    static Result<void> check_layout(size_t byte_count, uint32_t width, uint32_t height);
    Result<void> check_layout() const { return check_layout(m_rgba.size(), m_width, m_height); }

    std::span<uint8_t const> rgba() const { return m_rgba; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

    friend bool operator==(Image const&, Image const&) = default;

private:
    Image(std::vector<uint8_t> rgba, uint32_t width, uint32_t height)
        : m_rgba(std::move(rgba))
        , m_width(width)
        , m_height(height)
    {
    }

    std::vector<uint8_t> m_rgba;
    uint32_t m_width { 0 };
    uint32_t m_height { 0 };
};

}
