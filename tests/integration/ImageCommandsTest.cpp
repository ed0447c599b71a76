/*
 * Exercises the image commands and the `resources close` command through a started application
 * harness. Images are made with `new`, read back with `rgba` and `size`, and released with
 * `close`. Each test builds its own harness and checks how a lookup depends on the kind of object
 * behind a rid and on the table that holds it. Tables belong to a web view, to a window or to the
 * application. The last test follows an image through the destruction of its window and the end of
 * the run loop, watching a weak pointer expire.
 */
#include <gtest/gtest.h>

#include "CommandCall.h"
#include "commands/image/ImageResource.h"

using namespace kesto;
using test::ApplicationHarness;
using test::call;
using test::call_handler;
using test::error;
using test::ok;
using test::Reply;

namespace {

// An object of another kind than image, as a menu is.
struct StandIn final : commands::resources::Resource {
    // Points at a counter owned by the test, and close increments it. It must be set before
    // anything can close this object, since close dereferences it unchecked.
    int* closings { nullptr };
    void close() override { ++*closings; }
};

// Builds the reply the commands give for a rid they cannot resolve, with rid as the decimal text
// used in the call. For example "3" gives "The resource id 3 is invalid.".
std::string invalid(std::string const& rid)
{
    // The same text covers a rid that names nothing, one that names another kind, and one held in
    // another web view's table.
    return "The resource id " + rid + " is invalid.";
}

Json rid_payload(std::string const& rid)
{
    // The rid text is parsed back into JSON so the payload carries a number, for example "5"
    // becomes {"rid":5}. This lets the reply text of `new` be passed in unchanged.
    return { { "rid", Json::parse(rid) } };
}

}

TEST(ImageCommands, ImagesAreStoredAsGivenAndReadBack)
{
    ApplicationHarness harness;
    harness.start_and_set_up();

    // The pixels are not checked against the size here.
    auto const created = call(harness, "main", "image", "new", Json::parse(R"({"rgba":[1,2,3],"width":10,"height":10})"));
    // These are fatal checks because every later call uses created.json as its rid.
    ASSERT_TRUE(created.success) << created;
    // The handle comes back as a bare unsigned JSON number, not as an object or a string.
    ASSERT_TRUE(Json::parse(created.json).is_number_unsigned()) << created;
    EXPECT_EQ(call(harness, "main", "image", "size", rid_payload(created.json)), ok(R"({"width":10,"height":10})"));
    EXPECT_EQ(call(harness, "main", "image", "rgba", rid_payload(created.json)), ok("[1,2,3]"));
    // Reading leaves the image in place.
    EXPECT_EQ(call(harness, "main", "image", "rgba", rid_payload(created.json)), ok("[1,2,3]"));

    // A zero-by-zero image with no pixels is accepted and gets a rid of its own.
    auto const empty = call(harness, "main", "image", "new", Json::parse(R"({"rgba":[],"width":0,"height":0})"));
    ASSERT_TRUE(empty.success) << empty;
    EXPECT_NE(empty.json, created.json);
    EXPECT_EQ(call(harness, "main", "image", "rgba", rid_payload(empty.json)), ok("[]"));
    EXPECT_EQ(call(harness, "main", "image", "size", rid_payload(empty.json)), ok(R"({"width":0,"height":0})"));
}

TEST(ImageCommands, ArgumentsOfTheWrongShapeAreRefused)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    struct Case {
        char const* command;
        char const* payload;
        Reply reply;
    };
    // Each refusal names the argument and the command. 256 is outside u8, 4294967296 is one past
    // the u32 range, and a missing key or a negative rid is refused the same way.
    Case const cases[] = {
        { "new", R"({"rgba":[1,256],"width":1,"height":1})", error("invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8 at line 1 column 15") },
        { "new", R"({"rgba":[1,2,3,4],"width":4294967296,"height":1})", error("invalid args `width` for command `new`: invalid value: integer `4294967296`, expected u32 at line 1 column 36") },
        { "new", R"({"rgba":[1,2,3,4],"width":1})", error("invalid args `height` for command `new`: command new missing required key height") },
        { "rgba", R"({"rid":-1})", error("invalid args `rid` for command `rgba`: invalid value: integer `-1`, expected u32 at line 1 column 9") },
        { "size", R"({})", error("invalid args `rid` for command `size`: command size missing required key rid") },
    };
    // The structured binding names the fields of each case, and the streamed command and payload
    // identify a failing case.
    for (auto const& [command, payload, reply] : cases)
        EXPECT_EQ(call(harness, "main", "image", command, Json::parse(payload)), reply) << command << " " << payload;
    // close checks the type of its rid too, so a string is refused even when it holds digits.
    EXPECT_EQ(call(harness, "main", "resources", "close", Json::parse(R"({"rid":"1"})")),
        error("invalid args `rid` for command `close`: invalid type: string \"1\", expected u32 at line 1 column 10"));
}

TEST(ImageCommands, DecodingCommandsFailBeforeReadingTheirArguments)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // Both decoding commands fail the same way whatever they are given. A bare call, a well-typed
    // payload and an ill-typed one all return the identical reply, so argument parsing is never
    // reached.
    for (char const* command : { "from_bytes", "from_path" }) {
        auto const bare = call(harness, "main", "image", command);
        ASSERT_FALSE(bare.success);
        // The reply text names the decoding that the commands need.
        EXPECT_NE(bare.json.find("PNG or ICO decoding"), std::string::npos) << bare;
        EXPECT_EQ(call(harness, "main", "image", command, Json::parse(R"({"bytes":[137,80],"path":"a.png"})")), bare);
        EXPECT_EQ(call(harness, "main", "image", command, Json::parse(R"({"bytes":"wrong","path":5})")), bare);
    }
}

TEST(ImageCommands, ClosingReleasesAHandleOnce)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto const rid = call(harness, "main", "image", "new", Json::parse(R"({"rgba":[1,2,3,4],"width":1,"height":1})")).json;
    // The first close succeeds and removes the entry. The second close then fails, and so does any
    // read of the same rid.
    EXPECT_EQ(call(harness, "main", "resources", "close", rid_payload(rid)), ok("null"));
    EXPECT_EQ(call(harness, "main", "resources", "close", rid_payload(rid)), error(invalid(rid)));
    EXPECT_EQ(call(harness, "main", "image", "rgba", rid_payload(rid)), error(invalid(rid)));
}

TEST(ImageCommands, LookupsDemandAnImageButCloseTakesAnyKind)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    int closings = 0;
    // Added straight into the main web view's table without any command, so its rid names an
    // object that is not an ImageResource.
    auto stand_in = std::make_shared<StandIn>();
    stand_in->closings = &closings;
    auto const rid = std::to_string(harness.application().resources().webview("main")->add(stand_in));

    // The image commands check the kind of the entry as well as its presence, and they report a
    // wrong kind as an invalid rid.
    EXPECT_EQ(call(harness, "main", "image", "rgba", rid_payload(rid)), error(invalid(rid)));
    EXPECT_EQ(call(harness, "main", "image", "size", rid_payload(rid)), error(invalid(rid)));
    // close accepts any kind and calls the object's close exactly once.
    EXPECT_EQ(call(harness, "main", "resources", "close", rid_payload(rid)), ok("null"));
    EXPECT_EQ(closings, 1);
}

TEST(ImageCommands, HandlesBelongToTheWebViewThatMadeThem)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    config::WindowSettings other;
    other.label = "other";
    // A second window whose web view has its own table, so rids made in "main" mean nothing there.
    ASSERT_TRUE(harness.shell().create_window(other).has_value());

    auto const rid = call(harness, "main", "image", "new", Json::parse(R"({"rgba":[9,9,9,9],"width":1,"height":1})")).json;
    // Reads and close from "other" all fail for main's rid, and main can still read it afterwards,
    // so the failed close removed nothing.
    EXPECT_EQ(call_handler(harness, "other", "image", "rgba", rid_payload(rid)), error(invalid(rid)));
    EXPECT_EQ(call_handler(harness, "other", "image", "size", rid_payload(rid)), error(invalid(rid)));
    EXPECT_EQ(call_handler(harness, "other", "resources", "close", rid_payload(rid)), error(invalid(rid)));
    EXPECT_EQ(call(harness, "main", "image", "rgba", rid_payload(rid)), ok("[9,9,9,9]"));

    // close also searches the caller's window, then the application.
    auto& tables = harness.application().resources();
    // Both entries are ImageResources holding a null image. One is placed in main's window table
    // and one in the application table, not in a web view table.
    auto const in_window = std::to_string(tables.window("main")->add(std::make_shared<commands::image::ImageResource>(nullptr)));
    auto const in_application = std::to_string(tables.application().add(std::make_shared<commands::image::ImageResource>(nullptr)));
    // A window-scoped rid can be closed only from a web view of that window. An application-scoped
    // rid can be closed from any web view.
    EXPECT_EQ(call_handler(harness, "other", "resources", "close", rid_payload(in_window)), error(invalid(in_window)));
    EXPECT_EQ(call(harness, "main", "resources", "close", rid_payload(in_window)), ok("null"));
    EXPECT_EQ(call_handler(harness, "other", "resources", "close", rid_payload(in_application)), ok("null"));
}

TEST(ImageCommands, ImagesGoWithTheirWebView)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    config::WindowSettings other;
    other.label = "other";
    ASSERT_TRUE(harness.shell().create_window(other).has_value());

    auto& tables = harness.application().resources();
    // The rid text returned by `new` is parsed as an unsigned number to index the table directly.
    auto const rid = static_cast<commands::resources::Rid>(std::stoul(call_handler(harness, "other", "image", "new", Json::parse(R"({"rgba":[1,2,3,4],"width":1,"height":1})")).json));
    // A weak pointer observes the image without keeping it alive, so its expiry shows when the
    // table lets go.
    std::weak_ptr<Image const> image = tables.webview("other")->get<commands::image::ImageResource>(rid).value()->image();
    ASSERT_FALSE(image.expired());

    // Destroying the window takes effect after the pump. It drops both its web view table and its
    // window table, and with them the only owner of the image.
    harness.shell().request_destroy("other");
    harness.pump();
    EXPECT_TRUE(image.expired());
    EXPECT_EQ(tables.webview("other"), nullptr);
    EXPECT_EQ(tables.window("other"), nullptr);

    // At exit the remaining tables are released too.
    auto const main_rid = static_cast<commands::resources::Rid>(std::stoul(call(harness, "main", "image", "new", Json::parse(R"({"rgba":[],"width":0,"height":0})")).json));
    std::weak_ptr<Image const> main_image = tables.webview("main")->get<commands::image::ImageResource>(main_rid).value()->image();
    // Closing main's window ends the run loop. run then returns 0, and the tables still present
    // are freed.
    harness.desktop().click_close_box(harness.window_handle("main"));
    EXPECT_EQ(harness.application().run(), 0);
    EXPECT_TRUE(main_image.expired());
}
