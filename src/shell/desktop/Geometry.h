#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kesto::desktop {

// Desktop coordinates are physical pixels of the virtual screen: the primary monitor's
// top-left corner is 0,0 and monitors to its left or above it have negative coordinates.
struct Point {
    int32_t x { 0 };
    int32_t y { 0 };
    friend bool operator==(Point const&, Point const&) = default;
};

struct Size {
    int32_t width { 0 };
    int32_t height { 0 };
    friend bool operator==(Size const&, Size const&) = default;
};

// A coordinate computed from others, kept in the 32-bit range: a caller may name any
// position, and the far edge of a window placed near the range's end stops at it.
inline int32_t saturated_coordinate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

struct Rect {
    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };

    int32_t width() const { return saturated_coordinate(int64_t { right } - left); }
    int32_t height() const { return saturated_coordinate(int64_t { bottom } - top); }
    Point origin() const { return { left, top }; }
    bool contains(Point point) const { return point.x >= left && point.x < right && point.y >= top && point.y < bottom; }
    static Rect from(Point origin, Size size)
    {
        return { origin.x, origin.y, saturated_coordinate(int64_t { origin.x } + size.width), saturated_coordinate(int64_t { origin.y } + size.height) };
    }
    friend bool operator==(Rect const&, Rect const&) = default;
};

inline constexpr uint32_t DEFAULT_DPI = 96;

inline double scale_factor_for_dpi(uint32_t dpi)
{
    return static_cast<double>(dpi) / DEFAULT_DPI;
}

// Scales a metric given at 96 DPI the way the system does (MulDiv: rounded half away
// from zero).
inline int32_t scale_for_dpi(int32_t value, uint32_t dpi)
{
    return static_cast<int32_t>(std::lround(static_cast<double>(value) * dpi / DEFAULT_DPI));
}

}
