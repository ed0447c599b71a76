#pragma once

#include <cstdint>
#include <variant>

#include "base/Json.h"
#include "base/Result.h"
#include "shell/desktop/Geometry.h"

// Sizes and positions as pages see them. Physical pixels are the desktop's own; logical
// pixels are physical ones divided by the scale factor of the window or monitor concerned.
//
// Written as objects with their fields in declaration order. Read either as that object
// (other members are ignored) or as a two-element array in field order. Floats always
// carry a fraction when written ("1.0"), because the page tells the units apart by it.
namespace kesto::commands {

struct PhysicalPoint {
    int32_t x { 0 };
    int32_t y { 0 };

    static Result<PhysicalPoint> from_json(Json const&);
    static PhysicalPoint from(desktop::Point);
    Json to_json() const;
    friend bool operator==(PhysicalPoint const&, PhysicalPoint const&) = default;
};

struct LogicalPoint {
    double x { 0 };
    double y { 0 };

    static Result<LogicalPoint> from_json(Json const&);
    Json to_json() const;
    friend bool operator==(LogicalPoint const&, LogicalPoint const&) = default;
};

struct PhysicalExtent {
    uint32_t width { 0 };
    uint32_t height { 0 };

    static Result<PhysicalExtent> from_json(Json const&);
    // Negative sides become 0.
    static PhysicalExtent from(desktop::Size);
    Json to_json() const;
    friend bool operator==(PhysicalExtent const&, PhysicalExtent const&) = default;
};

struct LogicalExtent {
    double width { 0 };
    double height { 0 };

    static Result<LogicalExtent> from_json(Json const&);
    Json to_json() const;
    friend bool operator==(LogicalExtent const&, LogicalExtent const&) = default;
};

// The mouse cursor: physical pixels, written as floats.
struct CursorPoint {
    double x { 0 };
    double y { 0 };

    static CursorPoint from(desktop::Point);
    Json to_json() const;
};

// A point in either unit: {"Physical": {...}} or {"Logical": {...}}, exactly one key.
struct TaggedPoint {
    std::variant<PhysicalPoint, LogicalPoint> value;

    static Result<TaggedPoint> from_json(Json const&);
    // Logical values are scaled and rounded to the nearest pixel.
    PhysicalPoint to_physical(double scale_factor) const;
    LogicalPoint to_logical(double scale_factor) const;
};

struct TaggedExtent {
    std::variant<PhysicalExtent, LogicalExtent> value;

    static Result<TaggedExtent> from_json(Json const&);
    PhysicalExtent to_physical(double scale_factor) const;
    LogicalExtent to_logical(double scale_factor) const;
};

// A coordinate given as a float, as a signed 32-bit pixel: truncated towards zero,
// clamped to the 32-bit range, NaN becoming 0.
int32_t saturating_pixel(double value);
uint32_t saturating_extent(double value);

}
