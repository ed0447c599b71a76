/*
 * Checks the built-in window icon and the layout rules of Image. The icon tests read pixels
 * through a row-major RGBA helper and compare colours by their Euclidean RGB distance. They
 * require the icon to be opaque, the same object on every call, mostly pure white, and drawn
 * inside a bounding box. The Image tests require create to refuse any buffer whose length is not
 * width*height*4, even when that product would wrap, and unchecked to keep any buffer, leaving
 * check_layout to report the fault.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Image.h"
#include "config/DefaultIcon.h"

using namespace kesto;
using namespace kesto::config;

namespace {

struct Rgb {
    int red;
    int green;
    int blue;
};

double distance(Rgb a, Rgb b)
{
    // The three-argument std::hypot gives the straight-line distance in RGB space, so 0 means an
    // exact match.
    return std::hypot(a.red - b.red, a.green - b.green, a.blue - b.blue);
}

Rgb pixel(Image const& image, uint32_t column, uint32_t row)
{
    // In row-major RGBA, pixel (column, row) starts at byte (row*width + column)*4. The row is
    // widened to size_t before the multiply.
    auto const* p = image.rgba().data() + (size_t { row } * image.width() + column) * 4;
    return { p[0], p[1], p[2] };
}

}

TEST(DefaultIcon, IsOneShared32By32OpaqueImage)
{
    auto const& icon = default_window_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width(), 32u);
    EXPECT_EQ(icon->height(), 32u);
    // 32*32 pixels at 4 bytes each is 4096 bytes.
    EXPECT_EQ(icon->rgba().size(), 4096u);
    EXPECT_TRUE(icon->check_layout().has_value());
    // Starting at byte 3 and stepping by 4 visits each alpha byte, and 255 means fully opaque.
    for (size_t i = 3; i < icon->rgba().size(); i += 4)
        ASSERT_EQ(icon->rgba()[i], 255) << "pixel " << i / 4;
    // Shared, not rebuilt: every caller sees the same pixels in the same place.
    EXPECT_EQ(&default_window_icon(), &icon);
    EXPECT_EQ(default_window_icon()->rgba().data(), icon->rgba().data());
}

TEST(DefaultIcon, ShowsTheNavyMarkWithItsAccentInsideItsBox)
{
    auto const& icon = *default_window_icon();
    Rgb const white { 255, 255, 255 };
    Rgb const navy { 0, 24, 67 };
    Rgb const accent { 0, 164, 213 };

    // The bounds start inverted (left 32, right 0), so the first non-white pixel sets all four.
    uint32_t left = 32, right = 0, top = 32, bottom = 0;
    size_t white_count = 0;
    double nearest_navy = 1e9;
    double nearest_accent = 1e9;
    for (uint32_t row = 0; row < 32; ++row) {
        for (uint32_t column = 0; column < 32; ++column) {
            Rgb const colour = pixel(icon, column, row);
            nearest_navy = std::min(nearest_navy, distance(colour, navy));
            nearest_accent = std::min(nearest_accent, distance(colour, accent));
            // Only exact white counts as background; every other pixel widens the bounding box.
            if (distance(colour, white) == 0) {
                ++white_count;
                continue;
            }
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    EXPECT_GE(left, 5u);
    EXPECT_LE(right, 25u);
    EXPECT_GE(top, 7u);
    EXPECT_LE(bottom, 25u);
    // More than 512 of the 1024 pixels must be pure white.
    EXPECT_GT(white_count, 32u * 32u / 2) << "the background is mostly pure white";
    EXPECT_LT(nearest_navy, 10.0) << "the darkest pixels are navy";
    EXPECT_LT(nearest_accent, 60.0) << "the light-blue accent shows";
}

TEST(Image, CreateRefusesABufferThatIsNotWidthByHeightPixels)
{
    struct Case {
        size_t length;
        uint32_t width;
        uint32_t height;
        char const* refusal; // null: accepted
    };
    // Zero-sized images accept an empty buffer, even at 0 x 7. The length is checked for being a
    // multiple of 4 before it is compared with the size, so 4095 fails on the first check and 4092
    // on the second.
    Case const cases[] = {
        { 4096, 32, 32, nullptr },
        { 0, 0, 0, nullptr },
        { 0, 0, 7, nullptr },
        { 4095, 32, 32, "RGBA buffer length 4095 is not a multiple of 4" },
        { 4092, 32, 32, "RGBA buffer length 4092 does not equal width * height * 4 for a 32 x 32 image" },
        { 4100, 32, 32, "RGBA buffer length 4100 does not equal width * height * 4 for a 32 x 32 image" },
        { 0, 32, 32, "RGBA buffer length 0 does not equal width * height * 4 for a 32 x 32 image" },
        { 3, 10, 10, "RGBA buffer length 3 is not a multiple of 4" },
        // Sizes whose byte count wraps around 32 or 64 bits must not pass for an empty buffer.
        { 0, 65536, 65536, "RGBA buffer length 0 does not equal width * height * 4 for a 65536 x 65536 image" },
        { 0, 2147483648u, 2147483648u, "RGBA buffer length 0 does not equal width * height * 4 for a 2147483648 x 2147483648 image" },
    };
    for (auto const& test_case : cases) {
        // Each buffer is filled with 0x7F, since only its length matters to create.
        auto image = Image::create(std::vector<uint8_t>(test_case.length, 0x7F), test_case.width, test_case.height);
        if (!test_case.refusal) {
            ASSERT_TRUE(image.has_value()) << test_case.length;
            EXPECT_EQ(image->rgba().size(), test_case.length);
            EXPECT_EQ(image->width(), test_case.width);
            EXPECT_EQ(image->height(), test_case.height);
            continue;
        }
        ASSERT_FALSE(image.has_value()) << test_case.length;
        EXPECT_EQ(image.error().message, test_case.refusal);
    }
}

TEST(Image, UncheckedKeepsAnyBufferUntilItIsConverted)
{
    auto const image = Image::unchecked({ 1, 2, 3 }, 10, 10);
    EXPECT_EQ(std::vector<uint8_t>(image.rgba().begin(), image.rgba().end()), (std::vector<uint8_t> { 1, 2, 3 }));
    EXPECT_EQ(image.width(), 10u);
    EXPECT_EQ(image.height(), 10u);
    // check_layout reports what create would refuse: 3 bytes is neither a multiple of 4 nor
    // 10*10*4.
    EXPECT_FALSE(image.check_layout().has_value());
}
