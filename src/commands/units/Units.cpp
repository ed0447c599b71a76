/*
 * Converts the sizes and points pages exchange between JSON and typed records, and between
 * physical and logical pixels. read_pair decodes any two-field record from an object or a
 * two-element array, and each from_json only supplies its field names and field decoder. read_tag
 * splits the one-key {"Physical"|"Logical"} wrapper so the tagged types can hand the inner record
 * to the matching from_json. Logical values become physical by multiplying by the scale factor and
 * rounding, physical ones become logical by dividing, and the saturating helpers clamp float
 * results into the 32-bit ranges before any cast.
 */
#include "commands/units/Units.h"

#include <cmath>
#include <limits>
#include <string>

#include "bridge/Arguments.h"

namespace kesto::commands {

namespace {

// Reads a two-field record from its object or its two-element array form.
template<typename Record, typename Field>
Result<Record> read_pair(Json const& value, char const* what, char const* first, char const* second, Result<Field> (*decode_field)(Json const&))
{
    // Both pointers refer into `value`, so every field is decoded before this function returns.
    Json const* first_value = nullptr;
    Json const* second_value = nullptr;
    if (value.is_array()) {
        // For example, [1, 2, 3] fails with "invalid length 3, expected a physical point of 2
        // elements".
        if (value.size() != 2)
            return failure("invalid length " + std::to_string(value.size()) + ", expected " + what + " of 2 elements");
        first_value = &value[0];
        second_value = &value[1];
    } else if (value.is_object()) {
        // Only the two named keys are looked up, first before second, so when both are missing the
        // error names the first.
        auto const first_it = value.find(first);
        if (first_it == value.end())
            return failure(std::string("missing field `") + first + "`");
        auto const second_it = value.find(second);
        if (second_it == value.end())
            return failure(std::string("missing field `") + second + "`");
        first_value = &*first_it;
        second_value = &*second_it;
    } else {
        // A number, string, null or boolean gets a type error that names `what`.
        return failure(bridge::Arguments::invalid_type(value, what));
    }
    // When both fields are bad only the first error is reported; the second field is not decoded.
    auto first_field = decode_field(*first_value);
    if (!first_field)
        return std::unexpected(first_field.error());
    auto second_field = decode_field(*second_value);
    if (!second_field)
        return std::unexpected(second_field.error());
    return Record { *first_field, *second_field };
}

constexpr char const* UNIT_NAMES = "`Physical` or `Logical`";

// The one key of a tagged value and its record, or the reason it is not one.
Result<std::pair<bool, Json const*>> read_tag(Json const& value, char const* what)
{
    if (!value.is_object())
        return failure(bridge::Arguments::invalid_type(value, what));
    // Counting keys first makes {} and an object with both units a length error rather than an
    // unknown-unit error.
    if (value.size() != 1)
        return failure("invalid length " + std::to_string(value.size()) + ", expected " + what + " with exactly one key, " + UNIT_NAMES);
    // The iterator lives while its key and value are read; a binding to `*items().begin()`
    // would outlive the temporary that holds the key.
    auto const entry = value.begin();
    std::string const& unit = entry.key();
    // True marks Physical and false Logical; the pointer refers into `value`, so callers decode it
    // while `value` is alive.
    if (unit == "Physical")
        return std::pair { true, &entry.value() };
    if (unit == "Logical")
        return std::pair { false, &entry.value() };
    // The key is matched case-sensitively, so "physical" ends up here.
    return failure("unknown unit `" + unit + "`, expected " + UNIT_NAMES);
}

// std::round takes halves away from zero, then the result is clamped: 2.5 → 3, -2.5 → -3, 3e9 →
// INT32_MAX.
int32_t round_pixel(double value)
{
    return saturating_pixel(std::round(value));
}

// Same for sizes: -0.4 rounds to -0 and clamps to 0, 1.5 becomes 2.
uint32_t round_extent(double value)
{
    return saturating_extent(std::round(value));
}

}

int32_t saturating_pixel(double value)
{
    // NaN compares false with everything, so it must be caught before the range tests or it would
    // reach the cast.
    if (std::isnan(value))
        return 0;
    // INT32_MAX converts to double exactly, so this catches every too-large value, +infinity
    // included.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // Within range the cast truncates toward zero: 7.9 → 7, -7.9 → -7.
    return static_cast<int32_t>(value);
}

uint32_t saturating_extent(double value)
{
    // This also takes -0.0, small negatives and -infinity to 0.
    if (std::isnan(value) || value <= 0)
        return 0;
    // UINT32_MAX is exact as a double, so this catches +infinity as well.
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

Result<PhysicalPoint> PhysicalPoint::from_json(Json const& value)
{
    // Accepts {"x":1,"y":2} or [1,2]; each coordinate must decode as a 32-bit signed integer.
    return read_pair<PhysicalPoint, int32_t>(value, "a physical point", "x", "y", bridge::decode_i32);
}

PhysicalPoint PhysicalPoint::from(desktop::Point point)
{
    return { point.x, point.y };
}

Json PhysicalPoint::to_json() const
{
    return Json { { "x", x }, { "y", y } };
}

Result<LogicalPoint> LogicalPoint::from_json(Json const& value)
{
    return read_pair<LogicalPoint, double>(value, "a logical point", "x", "y", bridge::decode_f64);
}

Json LogicalPoint::to_json() const
{
    return Json { { "x", x }, { "y", y } };
}

Result<PhysicalExtent> PhysicalExtent::from_json(Json const& value)
{
    return read_pair<PhysicalExtent, uint32_t>(value, "a physical size", "width", "height", bridge::decode_u32);
}

PhysicalExtent PhysicalExtent::from(desktop::Size size)
{
    // Clamping before the cast keeps a side of -5 from wrapping to 4294967291.
    return { static_cast<uint32_t>(std::max(size.width, 0)), static_cast<uint32_t>(std::max(size.height, 0)) };
}

Json PhysicalExtent::to_json() const
{
    return Json { { "width", width }, { "height", height } };
}

Result<LogicalExtent> LogicalExtent::from_json(Json const& value)
{
    return read_pair<LogicalExtent, double>(value, "a logical size", "width", "height", bridge::decode_f64);
}

Json LogicalExtent::to_json() const
{
    return Json { { "width", width }, { "height", height } };
}

CursorPoint CursorPoint::from(desktop::Point point)
{
    // Every int32 converts to double exactly, so the coordinates are written as floats such as
    // 10.0.
    return { static_cast<double>(point.x), static_cast<double>(point.y) };
}

Json CursorPoint::to_json() const
{
    return Json { { "x", x }, { "y", y } };
}

Result<TaggedPoint> TaggedPoint::from_json(Json const& value)
{
    auto tag = read_tag(value, "a tagged point");
    if (!tag)
        return std::unexpected(tag.error());
    auto const [physical, record] = *tag;
    // The tag picks the decoder, and the inner record may itself be either form, e.g.
    // {"Logical":[1.5,2]}.
    if (physical) {
        auto point = PhysicalPoint::from_json(*record);
        if (!point)
            return std::unexpected(point.error());
        return TaggedPoint { *point };
    }
    auto point = LogicalPoint::from_json(*record);
    if (!point)
        return std::unexpected(point.error());
    return TaggedPoint { *point };
}

PhysicalPoint TaggedPoint::to_physical(double scale_factor) const
{
    // A physical point is returned unchanged and the scale factor goes unused.
    if (auto const* physical = std::get_if<PhysicalPoint>(&value))
        return *physical;
    auto const& logical = std::get<LogicalPoint>(value);
    // For example, logical (10.3, 20.5) at scale 1.5 gives (15.45, 30.75), which rounds to (15,
    // 31).
    return { round_pixel(logical.x * scale_factor), round_pixel(logical.y * scale_factor) };
}

LogicalPoint TaggedPoint::to_logical(double scale_factor) const
{
    if (auto const* logical = std::get_if<LogicalPoint>(&value))
        return *logical;
    auto const& physical = std::get<PhysicalPoint>(value);
    // Nothing is rounded here: physical (15, 31) at 1.5 gives (10.0, 20.666…).
    return { physical.x / scale_factor, physical.y / scale_factor };
}

Result<TaggedExtent> TaggedExtent::from_json(Json const& value)
{
    auto tag = read_tag(value, "a tagged size");
    if (!tag)
        return std::unexpected(tag.error());
    auto const [physical, record] = *tag;
    if (physical) {
        auto extent = PhysicalExtent::from_json(*record);
        if (!extent)
            return std::unexpected(extent.error());
        return TaggedExtent { *extent };
    }
    auto extent = LogicalExtent::from_json(*record);
    if (!extent)
        return std::unexpected(extent.error());
    return TaggedExtent { *extent };
}

PhysicalExtent TaggedExtent::to_physical(double scale_factor) const
{
    if (auto const* physical = std::get_if<PhysicalExtent>(&value))
        return *physical;
    auto const& logical = std::get<LogicalExtent>(value);
    // For example, logical 800×600 at 1.25 gives 1000×750, and a negative logical width gives 0.
    return { round_extent(logical.width * scale_factor), round_extent(logical.height * scale_factor) };
}

LogicalExtent TaggedExtent::to_logical(double scale_factor) const
{
    if (auto const* logical = std::get_if<LogicalExtent>(&value))
        return *logical;
    auto const& physical = std::get<PhysicalExtent>(value);
    return { physical.width / scale_factor, physical.height / scale_factor };
}

}
