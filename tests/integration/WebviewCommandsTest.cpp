/*
 * Integration tests for the webview command set. They cover listing web views with their windows,
 * the position and size of a web view that fills its window (also after a resize and a maximize),
 * a failing engine bounds query, and which handlers are registered and granted. call goes through
 * the permission check as a page call would. call_handler reaches the registered handler without
 * it, so the handler's own reply shows.
 */
#include <gtest/gtest.h>

#include "CommandCall.h"

using namespace kesto;
using test::ApplicationHarness;
using test::call;
using test::call_handler;
using test::error;
using test::ok;

namespace {

// 300 by 200, so this window's web view size differs from main's 800 by 600.
config::WindowSettings second_window(std::string label)
{
    config::WindowSettings settings;
    settings.label = std::move(label);
    settings.width = 300;
    settings.height = 200;
    return settings;
}

}

TEST(WebviewCommands, EveryWebViewIsListedWithItsWindow)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // The new window's web view is listed after main's, each paired with its window label.
    EXPECT_EQ(call(harness, "main", "webview", "get_all_webviews"), ok(R"([{"window_label":"main","label":"main"}])"));
    ASSERT_TRUE(harness.shell().create_window(second_window("other")).has_value());
    EXPECT_EQ(call(harness, "main", "webview", "get_all_webviews"), ok(R"([{"window_label":"main","label":"main"},{"window_label":"other","label":"other"}])"));
}

TEST(WebviewCommands, AWebViewFillsItsWindowAlsoAfterAResize)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(second_window("other")).has_value());

    struct Case {
        char const* payload;
        test::Reply position;
        test::Reply size;
    };
    // A missing or null label means the caller's own web view; labels match case-sensitively. For
    // a non-string label the error names the command, and column 11 points at the array's closing
    // bracket.
    Case const cases[] = {
        { R"({})", ok(R"({"x":0,"y":0})"), ok(R"({"width":800,"height":600})") },
        { R"({"label":null})", ok(R"({"x":0,"y":0})"), ok(R"({"width":800,"height":600})") },
        { R"({"label":"main"})", ok(R"({"x":0,"y":0})"), ok(R"({"width":800,"height":600})") },
        { R"({"label":"other"})", ok(R"({"x":0,"y":0})"), ok(R"({"width":300,"height":200})") },
        { R"({"label":"Main"})", error("webview not found"), error("webview not found") },
        { R"({"label":[]})", error("invalid args `label` for command `webview_position`: invalid type: sequence, expected a string at line 1 column 11"),
            error("invalid args `label` for command `webview_size`: invalid type: sequence, expected a string at line 1 column 11") },
    };
    for (auto const& [payload, position, size] : cases) {
        EXPECT_EQ(call(harness, "main", "webview", "webview_position", Json::parse(payload)), position) << payload;
        EXPECT_EQ(call(harness, "main", "webview", "webview_size", Json::parse(payload)), size) << payload;
    }

    // Sets the client area to 1031 by 517. After one pump the web view size must equal the
    // window's inner size, so the web view follows its window.
    harness.desktop().user_resize_client(harness.window_handle("main"), { 1031, 517 });
    harness.pump();
    auto const inner_size = call(harness, "main", "window", "inner_size");
    EXPECT_EQ(inner_size, ok(R"({"width":1031,"height":517})"));
    EXPECT_EQ(call(harness, "main", "webview", "webview_size"), inner_size);

    // Only equality with the window's inner size is checked, not a fixed maximized size.
    harness.desktop().show_window(harness.window_handle("main"), desktop::ShowCommand::Maximize);
    EXPECT_EQ(call(harness, "main", "webview", "webview_size"), call(harness, "main", "window", "inner_size"));
}

// With the engine's bounds query failing, the size query gives the runtime receive error. The
// position is still answered, because it is always the window's client origin.
TEST(WebviewCommands, AnEngineThatCannotReportTheBoundsLeavesTheQueryUnanswered)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    harness.page("main")->fail_bounds_queries("the controller is gone");
    EXPECT_EQ(call(harness, "main", "webview", "webview_size"), error("runtime error: failed to receive message from webview"));
    // The position of a web view that fills its window needs no engine.
    EXPECT_EQ(call(harness, "main", "webview", "webview_position"), ok(R"({"x":0,"y":0})"));
}

// internal_toggle_devtools has no handler. Each name in the list has a handler that only answers
// "not supported".
TEST(WebviewCommands, DeveloperToolsAreNotRegistered)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto const* set = harness.application().command_sets().find("webview");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->find("internal_toggle_devtools"), nullptr);
    for (char const* name : { "clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
             "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
             "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show" })
        EXPECT_EQ(call_handler(harness, "main", "webview", name), error("`" + std::string(name) + "` is not supported by this application")) << name;

    // Granted but not registered, and registered but not granted.
    EXPECT_EQ(call(harness, "main", "webview", "internal_toggle_devtools"), error("Command internal_toggle_devtools not found"));
    // Here call runs the permission check, which refuses webview_close although a handler exists.
    EXPECT_EQ(call(harness, "main", "webview", "webview_close"), error("Command plugin:webview|webview_close not allowed by ACL"));
}
