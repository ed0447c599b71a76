/*
 * Tests how the icon argument of a set_icon call is parsed from JSON and turned into an image. The
 * Fixture wraps a JSON value in an icon field, asks bridge::Arguments for a required
 * ImageArgument, then resolves it against a HandleTable that holds one image resource and one
 * resource of another kind. It returns either the word image or the text of whichever failure
 * stopped it. The forms are a path string, an array of bytes, a numeric resource id and an object
 * of RGBA pixels with width and height; in these cases paths and byte arrays are refused.
 * byte_array_json is checked separately, as the writer of the byte-array form.
 */
#include <gtest/gtest.h>

#include "bridge/Arguments.h"
#include "commands/image/ImageArgument.h"
#include "commands/image/ImageCommands.h"
#include "commands/image/ImageResource.h"

using namespace kesto;
using namespace kesto::commands;
using namespace kesto::commands::image;

namespace {

// A resource of another kind, so a handle can be shown to fail when it names something that is not
// an image.
struct Menu final : resources::Resource { };

struct Fixture {
    // Ids come from a counter that starts at 10, so the picture gets 10 and the menu gets 11,
    // which the first test asserts.
    Fixture()
        : table([this] { return next_rid++; })
    {
        picture = std::make_shared<Image const>(Image::unchecked({ 1, 2, 3, 4 }, 1, 1));
        picture_rid = table.add(std::make_shared<ImageResource>(picture));
        menu_rid = table.add(std::make_shared<Menu>());
    }

    // What the argument resolves to, or its failure text.
    std::string resolve(char const* json)
    {
        // The column numbers in the expected failures count from this wrapper, whose opening
        // `{"icon":` takes 8 characters. The parser reports the column of the value's last
        // character, so "-1", at columns 9 and 10, fails at column 10.
        std::string const text = std::string(R"({"icon":)") + json + "}";
        bridge::CallBody const body = bridge::JsonBody { Json::parse(text), text };
        bridge::Arguments const args("set_icon", body);
        // A failure at this point is a parse failure: the value matched none of the forms.
        auto argument = args.required<ImageArgument>("icon");
        if (!argument)
            return argument.error().message;
        // resolve is called on a moved argument, and a failed handle lookup or a refused form is
        // reported here.
        auto image = std::move(*argument).resolve(table);
        if (!image)
            return image.error().message;
        // Kept so that the second test can compare the result with the stored picture pointer.
        resolved = *image;
        return "image";
    }

    // Each add calls the table's source, which reads this counter and then increments it.
    resources::Rid next_rid { 10 };
    resources::HandleTable table;
    std::shared_ptr<Image const> picture;
    std::shared_ptr<Image const> resolved;
    resources::Rid picture_rid { 0 };
    resources::Rid menu_rid { 0 };
};

}

TEST(ImageArgument, EachFormIsTriedInOrderAndEncodedFormsAreRefused)
{
    Fixture fixture;
    ASSERT_EQ(fixture.picture_rid, 10u);
    ASSERT_EQ(fixture.menu_rid, 11u);
    std::string const no_form = "invalid args `icon` for command `set_icon`: data did not match any image form: a path, encoded bytes, a resource id or {\"rgba\", \"width\", \"height\"}";
    struct Case {
        char const* json;
        std::string outcome;
    };
    // Once a value has the shape of a form, that form's own error is reported. For example, 11
    // names the menu and 12 names nothing, and both fail as an invalid resource id instead of
    // trying the pixel form.
    Case const cases[] = {
        // 1: a string is a path, whatever it holds
        { R"("icon.png")", "expected RGBA image data, found a file path" },
        { R"("10")", "expected RGBA image data, found a file path" },
        // 2: an array of bytes, even an empty one, is an encoded file
        { "[137,80,78,71]", "expected RGBA image data, found raw bytes" },
        { "[]", "expected RGBA image data, found raw bytes" },
        { "[1,256]", no_form + " at line 1 column 15" },
        // 3: a number is a handle, which must name an image
        { "11", "The resource id 11 is invalid." },
        { "12", "The resource id 12 is invalid." },
        { "-1", no_form + " at line 1 column 10" },
        { "10.5", no_form + " at line 1 column 12" },
        { "4294967296", no_form + " at line 1 column 18" },
        // 4: raw pixels
        { R"({"rgba":[1,2,3],"width":10,"height":10})", "image" },
        { R"({"rgba":[1,2,3],"width":10})", no_form + " at line 1 column 35" },
        { R"({"rgba":[1,2,3],"width":-10,"height":10})", no_form + " at line 1 column 48" },
        { "true", no_form + " at line 1 column 12" },
        { "null", no_form + " at line 1 column 12" },
    };
    for (auto const& [json, outcome] : cases)
        EXPECT_EQ(fixture.resolve(json), outcome) << json;
}

TEST(ImageArgument, AHandleSharesTheImageAndPixelsAreStoredUnchecked)
{
    Fixture fixture;
    // Handle 10 resolves to the very image object the table holds, compared as shared pointers.
    ASSERT_EQ(fixture.resolve("10"), "image");
    EXPECT_EQ(fixture.resolved, fixture.picture);

    ASSERT_EQ(fixture.resolve(R"({"rgba":[1,2,3],"width":10,"height":10})"), "image");
    // Three bytes for a 10-by-10 image are kept as given, with no check against width times
    // height.
    EXPECT_EQ(std::vector<uint8_t>(fixture.resolved->rgba().begin(), fixture.resolved->rgba().end()), (std::vector<uint8_t> { 1, 2, 3 }));
    EXPECT_EQ(fixture.resolved->width(), 10u);
    EXPECT_EQ(fixture.resolved->height(), 10u);
}

TEST(ImageArgument, ByteArraysAreWrittenAsJsonArrays)
{
    std::vector<uint8_t> const bytes { 0, 9, 10, 99, 100, 255 };
    // Values are written without spaces, and an empty input gives an empty array.
    EXPECT_EQ(byte_array_json(bytes), "[0,9,10,99,100,255]");
    EXPECT_EQ(byte_array_json({}), "[]");
    std::vector<uint8_t> every(256);
    for (int value = 0; value < 256; ++value)
        every[value] = static_cast<uint8_t>(value);
    // Every byte value from 0 to 255 comes back unchanged through the JSON parser.
    EXPECT_EQ(Json::parse(byte_array_json(every)).get<std::vector<uint8_t>>(), every);
}
