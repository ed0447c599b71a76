/*
 * Checks the unit value types that commands exchange as JSON. Points and extents are read from
 * objects or two-element arrays, bare or tagged with their unit, and each malformed shape must be
 * refused with an exact reason. The tests also cover conversion between logical and physical units
 * by a scale factor, how integer and floating records are written, the saturating float-to-pixel
 * conversion, and the key order of a monitor object. reason_of reduces any parse result to one
 * string, so the table-driven cases can compare a single value per input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/Arguments.h"
#include "commands/units/Monitor.h"
#include "commands/units/Units.h"

using namespace kesto;
using namespace kesto::commands;

namespace {

// Reduces T::from_json's result to one comparable string: "accepted" on success, otherwise the
// error's message. The tables rely on no real refusal reading exactly "accepted".
template<typename T>
std::string reason_of(char const* json)
{
    auto const value = T::from_json(Json::parse(json));
    return value ? std::string("accepted") : value.error().message;
}

}

TEST(Units, RecordsAreReadFromObjectsAndTwoElementArrays)
{
    // The extra key is ignored in object form. Negative coordinates are kept because physical
    // points are signed 32-bit.
    EXPECT_EQ(PhysicalPoint::from_json(Json::parse(R"({"x":-3,"y":4,"extra":true})")), (PhysicalPoint { -3, 4 }));
    EXPECT_EQ(PhysicalPoint::from_json(Json::parse("[-3,4]")), (PhysicalPoint { -3, 4 }));
    EXPECT_EQ(LogicalPoint::from_json(Json::parse("[1.5,2]")), (LogicalPoint { 1.5, 2.0 }));
    EXPECT_EQ(PhysicalExtent::from_json(Json::parse(R"({"width":800,"height":600})")), (PhysicalExtent { 800, 600 }));
    EXPECT_EQ(LogicalExtent::from_json(Json::parse("[0.5,1e3]")), (LogicalExtent { 0.5, 1000.0 }));

    // A tagged value's unit and record are read from the argument itself (found by the
    // command fuzzer: they once referred into a temporary, which ASan reports).
    auto const tagged_point = TaggedPoint::from_json(Json::parse(R"({"Physical":{"x":-2147483648,"y":2147483647}})"));
    ASSERT_TRUE(tagged_point);
    // -2147483647 - 1 spells the i32 minimum without negating an out-of-range literal. Both 32-bit
    // extremes must survive the tagged path unchanged.
    EXPECT_EQ(std::get<PhysicalPoint>(tagged_point->value), (PhysicalPoint { -2147483647 - 1, 2147483647 }));
    auto const tagged_extent = TaggedExtent::from_json(Json::parse(R"({"Logical":{"width":800.5,"height":1e9}})"));
    ASSERT_TRUE(tagged_extent);
    EXPECT_EQ(std::get<LogicalExtent>(tagged_extent->value), (LogicalExtent { 800.5, 1e9 }));
}

TEST(Units, MalformedRecordsAndTagsAreRefusedWithTheirReason)
{
    struct Case {
        char const* json;
        char const* reason;
    };
    // Plain records
    Case const points[] = {
        { "[1]", "invalid length 1, expected a physical point of 2 elements" },
        { "[1,2,3]", "invalid length 3, expected a physical point of 2 elements" },
        { R"({"x":1})", "missing field `y`" },
        { R"({"x":1.5,"y":0})", "invalid type: floating point `1.5`, expected i32" },
        { R"({"x":2147483648,"y":0})", "invalid value: integer `2147483648`, expected i32" },
        { "\"1,2\"", "invalid type: string \"1,2\", expected a physical point" },
    };
    for (auto const& [json, reason] : points)
        EXPECT_EQ(reason_of<PhysicalPoint>(json), reason) << json;
    // Extents are unsigned, so -1 is refused as outside u32, unlike the negative point coordinates
    // accepted above.
    EXPECT_EQ(reason_of<PhysicalExtent>(R"({"width":-1,"height":0})"), "invalid value: integer `-1`, expected u32");

    // Tagged forms: exactly one key naming the unit
    Case const tagged[] = {
        { R"({"Physical":{"x":1,"y":-2}})", "accepted" },
        { R"({"Logical":[1.5,2]})", "accepted" },
        { R"({})", "invalid length 0, expected a tagged point with exactly one key, `Physical` or `Logical`" },
        { R"({"Physical":[1,2],"Logical":[1,2]})", "invalid length 2, expected a tagged point with exactly one key, `Physical` or `Logical`" },
        { R"({"physical":[1,2]})", "unknown unit `physical`, expected `Physical` or `Logical`" },
        { R"({"Physical":[1]})", "invalid length 1, expected a physical point of 2 elements" },
        { "[1,2]", "invalid type: sequence, expected a tagged point" },
    };
    // An error inside the record passes through unchanged, as the {"Physical":[1]} case shows.
    // Only errors about the tag itself speak of a tagged point.
    for (auto const& [json, reason] : tagged)
        EXPECT_EQ(reason_of<TaggedPoint>(json), reason) << json;
    EXPECT_EQ(reason_of<TaggedExtent>(R"({"Logical":{"width":1}})"), "missing field `height`");
}

TEST(Units, ReadThroughTheArgumentReaderTheErrorNamesKeyCommandAndPosition)
{
    std::string const text = R"({"position": {"Physical": [1]}})";
    // The body carries both the parsed JSON and its source text, which is where the line and
    // column at the end of the expected message come from.
    bridge::CallBody const body = bridge::JsonBody { Json::parse(text), text };
    bridge::Arguments const args("popup", body);
    auto const position = args.required<TaggedPoint>("position");
    ASSERT_FALSE(position);
    // The message nests three parts: a prefix naming the key and the command, then the record's
    // own reason, then the position in the text.
    EXPECT_EQ(position.error().message, "invalid args `position` for command `popup`: invalid length 1, expected a physical point of 2 elements at line 1 column 30");
}

TEST(Units, TaggedValuesConvertBetweenUnitsByTheScaleFactor)
{
    TaggedPoint const logical { LogicalPoint { 1.5, -2.4 } };
    // Logical to physical multiplies by the factor: 1.5*2 = 3, and -2.4*2 = -4.8 gives -5, so this
    // conversion does not truncate toward zero.
    EXPECT_EQ(logical.to_physical(2.0), (PhysicalPoint { 3, -5 }));
    // Asking for the unit the value already holds returns it untouched, with no scale applied.
    EXPECT_EQ(logical.to_logical(2.0), (LogicalPoint { 1.5, -2.4 }));
    TaggedPoint const physical { PhysicalPoint { 300, 150 } };
    // Physical to logical divides by the factor: 300/1.5 = 200 and 150/1.5 = 100.
    EXPECT_EQ(physical.to_logical(1.5), (LogicalPoint { 200.0, 100.0 }));
    EXPECT_EQ(physical.to_physical(1.5), (PhysicalPoint { 300, 150 }));
    TaggedExtent const extent { LogicalExtent { 800, 600 } };
    EXPECT_EQ(extent.to_physical(1.25), (PhysicalExtent { 1000, 750 }));
    // Extents clamp into the u32 range: -5 becomes 0 and 1e300 becomes 4294967295.
    EXPECT_EQ((TaggedExtent { LogicalExtent { -5, 1e300 } }.to_physical(1.0)), (PhysicalExtent { 0, 4294967295u }));
}

TEST(Units, FloatsAreWrittenWithAFractionAndIntegersWithout)
{
    // Integer records print without a decimal point, including the u32 maximum below.
    EXPECT_EQ(to_json_text(PhysicalPoint { -1, 2 }.to_json()), R"({"x":-1,"y":2})");
    EXPECT_EQ(to_json_text(PhysicalExtent { 4294967295u, 0 }.to_json()), R"({"width":4294967295,"height":0})");
    // Logical values always print with a fraction, so 1 is written as 1.0.
    EXPECT_EQ(to_json_text(LogicalPoint { 1, 0.1 }.to_json()), R"({"x":1.0,"y":0.1})");
    EXPECT_EQ(to_json_text(LogicalExtent { 800, 600.5 }.to_json()), R"({"width":800.0,"height":600.5})");
    // CursorPoint::from takes integers but writes floats, so 100 is written as 100.0.
    EXPECT_EQ(to_json_text(CursorPoint::from({ 100, -200 }).to_json()), R"({"x":100.0,"y":-200.0})");
    // NaN has no JSON number form and is written as null. Large magnitudes use exponent form, so
    // 1e21 becomes 1e+21.
    EXPECT_EQ(to_json_text(LogicalPoint { std::nan(""), 1e21 }.to_json()), R"({"x":null,"y":1e+21})");
}

TEST(Units, FloatCoordinatesBecomePixelsByTruncationWithinThe32BitRange)
{
    double const infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t pixel;
    };
    // Conversion truncates toward zero: 1.9 gives 1, -1.9 gives -1 and -0.5 gives 0. Values beyond
    // i32, infinities included, clamp to its ends, and NaN maps to 0.
    Case const cases[] = {
        { 1.9, 1 },
        { -1.9, -1 },
        { -0.5, 0 },
        { 1e12, 2147483647 },
        { -1e12, -2147483648 },
        { 2147483647.5, 2147483647 },
        { -2147483648.9, -2147483648 },
        { infinity, 2147483647 },
        { -infinity, -2147483648 },
        { std::nan(""), 0 },
    };
    for (auto const& [value, pixel] : cases)
        EXPECT_EQ(saturating_pixel(value), pixel) << value;
}

TEST(Units, MonitorObjectHasItsKeysInOrder)
{
    // The expected JSON reads rect as left, top, right, bottom: -2560..0 gives width 2560 and
    // -200..1240 gives height 1440. The work area bottom of 1180 gives height 1380.
    desktop::MonitorInfo const monitor {
        .name = "\\\\.\\DISPLAY2",
        .rect = { -2560, -200, 0, 1240 },
        .work_area = { -2560, -200, 0, 1180 },
        .dpi = 144,
        .primary = false,
    };
    // A dpi of 144 gives scaleFactor 1.5, which is 144/96. Keys must appear in the order name,
    // size, position, workArea, scaleFactor.
    EXPECT_EQ(to_json_text(monitor_json(monitor)),
        R"({"name":"\\\\.\\DISPLAY2","size":{"width":2560,"height":1440},"position":{"x":-2560,"y":-200},)"
        R"("workArea":{"position":{"x":-2560,"y":-200},"size":{"width":2560,"height":1380}},"scaleFactor":1.5})");
    desktop::MonitorInfo unnamed = monitor;
    // An empty name is written as null, not as an empty string. A dpi of 96 gives exactly 1.0,
    // which is still printed with its fraction.
    unnamed.name.clear();
    unnamed.dpi = 96;
    auto const json = monitor_json(unnamed);
    EXPECT_TRUE(json["name"].is_null());
    EXPECT_EQ(to_json_text(json["scaleFactor"]), "1.0");
}
